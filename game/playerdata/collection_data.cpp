/*
 * Fills the catalogue from JSON files in one folder and hands out its collections. The first call
 * of instance() runs LoadFrom on the content folder, and LoadFrom passes each file to one of three
 * readers: LoadItems for typed game entries, LoadObjects for assets sorted by a "kind" text, and
 * LoadTips for the tips. The readers share ReadJson, log what they reject and return false, and
 * LoadFrom joins their results into one. A reload replaces the contents of collections in place,
 * so a caller that kept an entry has to compare generation().
 */
#include "game/playerdata/collection_data.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/stage_obj.h"

namespace {

using Json = RecordJson::Json;

std::string ContentFolder() { return (engine::Resources::contentRoot() / "catalogue").string(); }

// Parses with exceptions turned off, so broken text comes back as a discarded value and is tested
// here instead of thrown. The root must be an object; a bare array is refused too.
std::optional<Json> ReadJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    engine::Log::Error("CollectionData.Load > missing " + path);
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = Json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    engine::Log::Error("CollectionData.Load > " + path + ": not a JSON object");
    return std::nullopt;
  }
  return j;
}

// T is the concrete entry type whose LoadFields reads one element. A file that cannot be read
// leaves the collection as it was. Once the file has parsed, the collection starts empty, and a
// bad element ends the load with the earlier entries kept and BakeIndex not run. Entries with an
// empty id are exempt from the duplicate check, which looks only within this one collection.
template <class T>
bool LoadItems(const std::string& folder, const char* file, ItemCollection& out) {
  const std::string path = folder + "/" + file;
  auto j = ReadJson(path);
  if (!j) return false;
  out = ItemCollection{};
  if (auto g = j->find("groups"); g != j->end() && g->is_array()) {
    // A "groups" array in the file replaces whatever groups a fresh collection starts with;
    // without one, those stay.
    out.groups.clear();
    for (const auto& e : *g)
      if (e.is_string()) out.groups.push_back(e.get<std::string>());
  }
  auto items = j->find("items");
  if (items == j->end() || !items->is_array()) {
    engine::Log::Error("CollectionData.Load > " + path + ": no items array");
    return false;
  }
  for (std::size_t i = 0; i < items->size(); ++i) {
    const Json& e = (*items)[i];
    if (e.is_null()) {
      // Keeping the slot keeps the positions of later entries: in [a, null, b], b stays at index
      // 2.
      out._items.push_back(nullptr);  // an empty slot, as a missing asset leaves
      continue;
    }
    auto entry = std::make_shared<T>();
    // r.error is appended right after "items[i].", so the log line reads as one path to the bad
    // field.
    auto r = entry->LoadFields(e);
    if (!r.ok) {
      engine::Log::Error("CollectionData.Load > " + path + ": items[" + std::to_string(i) + "]." + r.error);
      return false;
    }
    // The whole game names entries by id, so two entries must never share one.
    if (!entry->id.empty() && out.HasId(entry->id)) {
      engine::Log::Error("CollectionData.Load > " + path + ": items[" + std::to_string(i) + "].id: " + entry->id +
                         " is used twice");
      return false;
    }
    out._items.push_back(entry);
  }
  // Runs after the last push, so the index is built over the complete list.
  out.BakeIndex();
  return true;
}

// {"objects": [{"id", "kind", "name", ...}]}: kinds "image" (the default), "text" {"text"},
// "atlas" {"images": [names]}, "template" {"template": path} and "color" {"value"}.
bool LoadObjects(const std::string& folder, const char* file, ObjectCollection& out) {
  const std::string path = folder + "/" + file;
  auto j = ReadJson(path);
  if (!j) return false;
  out = ObjectCollection{};
  auto objects = j->find("objects");
  if (objects == j->end() || !objects->is_array()) {
    engine::Log::Error("CollectionData.Load > " + path + ": no objects array");
    return false;
  }
  for (std::size_t i = 0; i < objects->size(); ++i) {
    const Json& o = (*objects)[i];
    const std::string at = path + ": objects[" + std::to_string(i) + "]";
    // An absent key counts as success and leaves the caller's default in place; only a value of
    // another type fails. This is how "kind" stays "image" when the file does not give it.
    auto text = [&](const char* key, std::string& value) {
      auto it = o.find(key);
      if (it == o.end()) return true;
      if (!it->is_string()) return false;
      value = it->get<std::string>();
      return true;
    };
    std::string id, kind = "image", name, single;
    // The is_object test has to come first, because the later tests look up keys in o. The id must
    // be present and not empty, while kind and name may be left out.
    if (!o.is_object() || !o.contains("id") || !text("id", id) || id.empty() || !text("kind", kind) ||
        !text("name", name)) {
      engine::Log::Error("CollectionData.Load > " + at + ": needs a text id (and text kind and name)");
      return false;
    }
    std::shared_ptr<CatalogueObject> obj;
    // The keys this entry may carry. Each kind adds its own below, and the loop after the branches
    // refuses the rest, so a misspelt key, or a "value" on an image, stops the load with a log
    // line.
    std::vector<std::string> allowed{"id", "kind", "name"};
    if (kind == "image") {
      obj = std::make_shared<ImageAsset>();
    } else if (kind == "text") {
      auto t = std::make_shared<TextAsset>();
      // The comma expression logs first and then yields false as the return value; the same form
      // is used in the branches below.
      if (!text("text", t->text)) return engine::Log::Error("CollectionData.Load > " + at + ".text: expected a string"), false;
      allowed.push_back("text");
      obj = t;
    } else if (kind == "atlas") {
      auto a = std::make_shared<ImageAtlas>();
      auto imgs = o.find("images");
      if (imgs != o.end()) {
        if (!imgs->is_array()) return engine::Log::Error("CollectionData.Load > " + at + ".images: expected an array"), false;
        for (const auto& n : *imgs) {
          if (!n.is_string()) return engine::Log::Error("CollectionData.Load > " + at + ".images: expected names"), false;
          // Each name becomes a new ImageAsset of its own; it is not looked up among the other
          // objects of the collection. An atlas without "images" is accepted and stays empty.
          auto img = std::make_shared<ImageAsset>();
          img->name = n.get<std::string>();
          a->images.push_back(img);
        }
      }
      allowed.push_back("images");
      obj = a;
    } else if (kind == "template") {
      auto t = std::make_shared<TemplateAsset>();
      // An absent key passes text() with the path still empty, so the second test catches both a
      // missing and an empty template.
      if (!text("template", t->path) || t->path.empty())
        return engine::Log::Error("CollectionData.Load > " + at + ".template: expected a template path"), false;
      allowed.push_back("template");
      obj = t;
    } else if (kind == "color") {
      auto c = std::make_shared<ColorAsset>();
      if (!text("value", c->value)) return engine::Log::Error("CollectionData.Load > " + at + ".value: expected a string"), false;
      allowed.push_back("value");
      obj = c;
    } else {
      engine::Log::Error("CollectionData.Load > " + at + ".kind: unknown kind '" + kind + "'");
      return false;
    }
    for (auto it = o.begin(); it != o.end(); ++it)
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
        engine::Log::Error("CollectionData.Load > " + at + "." + it.key() + ": unknown field");
        return false;
      }
    // The id stands in for a missing or empty name, so the object always has a name here.
    obj->name = name.empty() ? id : name;
    out.objects.push_back({id, obj});
  }
  return true;
}

// Unlike the other readers, this one accepts a file without an items array and leaves the
// collection empty.
bool LoadTips(const std::string& folder, PresetCollection& out) {
  const std::string path = folder + "/tips.json";
  auto j = ReadJson(path);
  if (!j) return false;
  out = PresetCollection{};
  auto items = j->find("items");
  if (items == j->end() || !items->is_array()) return true;
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto tip = std::make_shared<TipsObj>();
    // The lambda hands the record reader's visitor to the tip, whose Fields names the members to
    // fill.
    auto r = RecordJson::OverwriteWith((*items)[i], true, [&](auto& v) { tip->Fields(v); });
    if (!r.ok) {
      engine::Log::Error("CollectionData.Load > " + path + ": items[" + std::to_string(i) + "]." + r.error);
      return false;
    }
    out.items.push_back(tip);
  }
  return true;
}

}  // namespace

CollectionData& CollectionData::instance() {
  // The static's initialiser runs once, even with several threads calling. The object is never
  // deleted, so references to it stay valid through program exit. Code reached from the load must
  // not call instance() itself, since re-entering a static's initialiser is undefined. A partly
  // failed load still yields the catalogue with what could be read.
  static CollectionData* data = [] {
    auto* d = new CollectionData();
    if (!d->LoadFrom(ContentFolder())) engine::Log::Error("CollectionData.instance > the catalogue did not load fully");
    return d;
  }();
  return *data;
}

bool CollectionData::LoadFrom(const std::string& folder) {
  // Counted before reading, so a load that fails also tells holders of cached entries to look them
  // up again.
  ++generation_;
  bool ok = true;
  // The &= operator does not short-circuit, unlike &&, so a failure in one file still lets the
  // others load and log their own errors.
  ok &= LoadObjects(folder, "actions.json", actionCollection);
  ok &= LoadItems<ActorObj>(folder, "skins.json", actorCollection);
  ok &= LoadItems<AttachmentObj>(folder, "accessories.json", attachmentCollection);
  ok &= LoadItems<ToyObj>(folder, "toys.json", toyCollection);
  ok &= LoadItems<ItemObj>(folder, "items.json", itemCollection);
  ok &= LoadObjects(folder, "colors.json", colorCollection);
  ok &= LoadObjects(folder, "connects.json", connectCollection);
  ok &= LoadItems<EmoteObj>(folder, "emotes.json", emoteCollection);
  ok &= LoadItems<StageObj>(folder, "stages.json", stageCollection);
  ok &= LoadObjects(folder, "data.json", dataCollection);
  ok &= LoadItems<ToyObj>(folder, "field_items.json", fieldItemCollection);
  ok &= LoadItems<TresureItemObj>(folder, "tresure_items.json", tresureItemCollection);
  ok &= LoadTips(folder, tipsCollection);
  // Flags have no file here; a reload empties the table, and it must be built again afterwards.
  flagCollection = ObjectCollection{};
  return ok;
}

// Returns the address of a member, owned by the catalogue and unchanged by a reload. Unknown, Tips
// and values outside the enum give null. The typed getters in the header cast this result, so
// asking GetItemCollection for Color also gives null.
CollectionBase* CollectionData::GetCollection(CollectType type) {
  switch (type) {
    case CollectType::Action: return &actionCollection;
    case CollectType::Actor: return &actorCollection;
    case CollectType::Attachment: return &attachmentCollection;
    case CollectType::Toy: return &toyCollection;
    case CollectType::Color: return &colorCollection;
    case CollectType::Connect: return &connectCollection;
    case CollectType::Item: return &itemCollection;
    case CollectType::Emote: return &emoteCollection;
    case CollectType::Stage: return &stageCollection;
    case CollectType::Data: return &dataCollection;
    case CollectType::FieldItem: return &fieldItemCollection;
    case CollectType::TresureItem: return &tresureItemCollection;
    default: return nullptr;
  }
}
