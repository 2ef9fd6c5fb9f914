// Inventory and wallet operations.
#include <algorithm>

#include "services/backend/dispatcher.h"
#include "services/backend/grants.h"
#include "services/backend/op_util.h"
#include "services/backend/service.h"

namespace svc::backend {
namespace {

// The returned reference points into ctx.md, so callers can use it for the rest of the request
// without copying. An unknown name ends the operation through Fail, so no caller has to test for
// null.
const InventoryModel& Inventory(OpContext& ctx, const std::string& name) {
  const InventoryModel* inv = ctx.md.FindInventory(name);
  if (!inv) Fail(ErrorCode::notFound, "no such inventory");
  return *inv;
}

// Sorts pointers rather than models, so the result is only usable while inv.items stays unchanged.
// The stable sort keeps models with equal sortValue in their configured order, which gives
// ListItemSets the same sequence from one page request to the next.
std::vector<const ItemModel*> BySortValue(const InventoryModel& inv) {
  std::vector<const ItemModel*> models;
  for (const auto& m : inv.items) models.push_back(&m);
  std::stable_sort(models.begin(), models.end(),
                   [](const ItemModel* a, const ItemModel* b) { return a->sortValue < b->sortValue; });
  return models;
}

Json ListItemModels(OpContext& ctx) {
  std::string name = ctx.args.Name("inventoryName");
  ctx.args.Done();
  const InventoryModel& inv = Inventory(ctx, name);
  Json items = Json::array();
  for (const ItemModel* m : BySortValue(inv)) {
    Json meta = Json::object();
    meta["id"] = m->catalogueId;
    Json j = Json::object();
    j["Name"] = m->name;
    j["Metadata"] = Dump(meta);
    j["StackingLimit"] = m->stackingLimit;
    j["AllowMultipleStacks"] = m->allowMultipleStacks;
    j["SortValue"] = m->sortValue;
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

Json ItemSetRecord(const InventoryModel& inv, const ItemModel& m, const grants::ItemState& st) {
  Json j = Json::object();
  j["ItemSetId"] = st.itemSetId;
  j["InventoryName"] = inv.name;
  j["ItemName"] = m.name;
  j["Count"] = st.count;
  j["SortValue"] = m.sortValue;
  j["ExpiresAt"] = st.expiresAt;
  return j;
}

// Looks up the state of each model in the inventory, keeps those with a count of at least 1, and
// only then cuts out the page. The offset therefore counts owned sets, not models: if an item on
// an earlier page drops to zero between two calls, everything after it moves up by one.
Json ListItemSets(OpContext& ctx) {
  std::string name = ctx.args.Name("inventoryName");
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(100);
  ctx.args.Done();
  const InventoryModel& inv = Inventory(ctx, name);
  std::vector<Json> owned;
  for (const ItemModel* m : BySortValue(inv)) {
    grants::ItemState st = grants::GetItem(ctx, ctx.userId, inv.name, m->name);
    if (st.count >= 1) owned.push_back(ItemSetRecord(inv, *m, st));
  }
  return PageOf(owned, offset, limit);
}

Json ConsumeItemSet(OpContext& ctx) {
  std::string name = ctx.args.Name("inventoryName");
  std::string item = ctx.args.Name("itemName");
  int64_t count = ctx.args.Int("consumeCount", 1, grants::kItemMax);
  ctx.args.Done();
  const InventoryModel& inv = Inventory(ctx, name);
  const ItemModel* m = inv.Find(item);
  if (!m) Fail(ErrorCode::notFound, "no such item");
  grants::ItemState st = grants::ConsumeItem(ctx, ctx.userId, inv, *m, count, "inventory.consume");
  Json items = Json::array({ItemSetRecord(inv, *m, st)});
  Json out = ListOf(std::move(items));
  return out;
}

Json GetWallet(OpContext& ctx) {
  int64_t slot = ctx.args.Int("slot", 0, 1000);
  ctx.args.Done();
  // Int accepts 0 to 1000, but a slot other than 2 gets badRequest here, so the constants below
  // can be fixed.
  if (slot != 2) Fail(ErrorCode::badRequest, "only slot 2");
  grants::Wallet w = grants::GetWallet(ctx, ctx.userId, 2);
  Json item = Json::object();
  item["Slot"] = 2;
  item["Paid"] = w.paid;
  item["Free"] = w.free;
  item["UpdatedAt"] = w.updatedAt;
  return ItemOf(item);
}

}  // namespace

// The handlers that read ctx.userId are registered with Access::Session; listItemModels reads only
// master data and takes Either. The boolean is true just for consumeItemSet, the one that spends
// items.
void RegisterItemOps(OpRegistry& r) {
  r.Add({"inventory", "listItemModels", Access::Either, false, {"master"}, ListItemModels});
  r.Add({"inventory", "listItemSets", Access::Session, false, {"master"}, ListItemSets});
  r.Add({"inventory", "consumeItemSet", Access::Session, true, {"master"}, ConsumeItemSet});
  r.Add({"money", "getWallet", Access::Session, false, {"master"}, GetWallet});
}

}  // namespace svc::backend
