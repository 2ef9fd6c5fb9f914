#pragma once
// The base of every catalogue entry: a designer-made record with a short id that the whole game
// names it by.
#include <string>

#include "game/core/localization_string.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/record_fields.h"

class ItemCollectionObject : public CatalogueObject {
 public:
  std::string id;
  int listIndex = 0;  // not saved: position among the present entries
  std::string group = "none";

  virtual std::string viewName() const { return name; }
  virtual std::string displayName() const { return name; }
  virtual std::string displaySprite() const { return {}; }
  virtual std::string displayDescription() const { return {}; }
  virtual std::string itemName() const { return name; }
  bool isEmpty() const { return id.empty(); }

  template <class V> void Fields(V& v) {
    v("name", name);
    v("id", id);
    v("group", group);
  }
  // Loads the designer fields of the most derived kind (strict: unknown fields are errors).
  // Every kind overrides it with the same line over its own Fields.
  virtual RecordJson::ReadResult LoadFields(const RecordJson::Json& j) { return LoadAs(*this, j); }

 protected:
  // Designers give text keys; each kind reads them from its own table. An entry without a key
  // shows `fallback` (the asset name, unless told otherwise).
  std::string Localized(LocalizeKey table, const std::string& key) const { return Localized(table, key, name); }
  static std::string Localized(LocalizeKey table, const std::string& key, const std::string& fallback) {
    return key.empty() ? fallback : LocalizationString::GetText(table, key);
  }
  static std::string UIText(const std::string& key) { return LocalizationString::GetUIText(key); }

  template <class Kind>
  static RecordJson::ReadResult LoadAs(Kind& entry, const RecordJson::Json& j) {
    return RecordJson::OverwriteWith(j, true, [&entry](auto& v) { entry.Fields(v); });
  }
};
