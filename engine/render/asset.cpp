/*
 * Gives assets their process-wide ids and keeps a table from id to weak reference. Writing an
 * asset records it there, so a later read of the same id gets the living object back instead of
 * building a second one. The key check reports unknown fields of inline asset objects through the
 * visitor.
 */
#include "engine/render/asset.h"

#include <algorithm>
#include <map>

namespace engine {
namespace {

int64_t NextId() {
  static int64_t next = 0;
  return ++next;
}

struct LiveTable {
  std::map<int64_t, std::weak_ptr<Asset>> items;
  // Size that triggers the next sweep of expired entries. After a sweep it is twice what survived,
  // at least 64: 100 survivors put the next one at 200.
  std::size_t pruneAt = 64;
};

// Never freed, so the table still exists while other statics are destroyed.
LiveTable& Live() {
  static LiveTable* table = new LiveTable();
  return *table;
}

}  // namespace

Asset::Asset() : id_(NextId()) {}
Asset::Asset(std::string name) : name_(std::move(name)), id_(NextId()) {}
Asset::Asset(const Asset& other) : name_(other.name_), id_(NextId()) {}
Asset& Asset::operator=(const Asset& other) {
  name_ = other.name_;  // the id stays: it names this object, not its contents
  return *this;
}

namespace detail {

void RememberAsset(const std::shared_ptr<Asset>& asset) {
  if (!asset) return;
  auto& t = Live();
  t.items[asset->assetId()] = asset;
  if (t.items.size() >= t.pruneAt) {
    for (auto it = t.items.begin(); it != t.items.end();) {
      if (it->second.expired()) it = t.items.erase(it);
      else ++it;
    }
    t.pruneAt = std::max<std::size_t>(64, t.items.size() * 2);
  }
}

std::shared_ptr<Asset> FindLiveAsset(int64_t id) {
  auto& t = Live();
  auto it = t.items.find(id);
  return it == t.items.end() ? nullptr : it->second.lock();
}

bool CheckAssetKeys(FieldVisitor& v, const Json& j, std::initializer_list<std::string_view> allowed) {
  if (!j.is_object()) return true;
  bool good = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "$asset") continue;
    bool known = false;
    for (std::string_view a : allowed) known = known || a == it.key();
    if (!known) {
      v.Error("unknown field '" + it.key() + "'");
      good = false;
    }
  }
  return good;
}

}  // namespace detail
}  // namespace engine
