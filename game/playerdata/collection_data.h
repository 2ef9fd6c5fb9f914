#pragma once
// The catalogue of everything the game names by id, loaded once from content/catalogue/ and
// kept for the whole run. Collections are read-only after loading, except the list numbering,
// the flag table built at run time and the entries' backend binding.
#include <cstdint>
#include <string>

#include "game/playerdata/collect_type.h"
#include "game/playerdata/item_collection.h"

class CollectionData {
 public:
  ObjectCollection actionCollection;
  ItemCollection actorCollection;
  ItemCollection attachmentCollection;
  ItemCollection toyCollection;
  ItemCollection itemCollection;
  ObjectCollection colorCollection;
  ObjectCollection connectCollection;
  ItemCollection emoteCollection;
  ItemCollection stageCollection;
  ObjectCollection dataCollection;
  ObjectCollection flagCollection;
  ItemCollection fieldItemCollection;
  ItemCollection tresureItemCollection;
  PresetCollection tipsCollection;

  // The catalogue, loaded on first access from the content folder.
  static CollectionData& instance();
  // Loads from another folder (tests); false with a log line naming file and path on any error.
  bool LoadFrom(const std::string& folder);
  // Counts loads, so that whoever caches an entry can tell a reload (tests reload) from its own.
  static std::uint64_t generation() { return generation_; }

  CollectionBase* GetCollection(CollectType type);
  ItemCollection* GetItemCollection(CollectType type) { return dynamic_cast<ItemCollection*>(GetCollection(type)); }
  ObjectCollection* GetObjectCollection(CollectType type) { return dynamic_cast<ObjectCollection*>(GetCollection(type)); }

 private:
  static inline std::uint64_t generation_ = 0;
};
