// Showcase, exchange and lottery operations. Buys and exchanges only issue a signed sheet;
// nothing changes until the sheet runs (distributor.runStampSheet).
#include <map>

#include "services/backend/dispatcher.h"
#include "services/backend/grants.h"
#include "services/backend/op_util.h"
#include "services/backend/receipt.h"
#include "services/backend/service.h"
#include "services/backend/stamp_sheet.h"

namespace svc::backend {
namespace {

using Config = std::map<std::string, std::string>;

// Reads the optional list of key and value pairs that fills placeholders. A missing or null config
// is empty, not an error. If a key occurs twice, the later value wins.
Config ReadConfig(OpContext& ctx) {
  Config config;
  const Json* raw = ctx.args.Raw("config");
  if (!raw || raw->is_null()) return config;
  if (!raw->is_array() || raw->size() > 20) Fail(ErrorCode::badRequest, "config");
  for (const auto& e : *raw) {
    auto key = GetString(e, "key");
    auto value = GetString(e, "value");
    // Both fields must be strings and nothing else may be present, so an entry with a third field
    // is refused.
    if (!key || !value || e.size() != 2) Fail(ErrorCode::badRequest, "config entry");
    if (!IsPlaceholderKey(*key)) Fail(ErrorCode::badRequest, "unknown config key");
    config[*key] = *value;
  }
  // A slot may be left out, but if given it must be "2", the wallet that PreCheck reads. The count
  // test comes first because operator[] would insert an empty slot.
  if (config.count("slot") && config["slot"] != "2") Fail(ErrorCode::badRequest, "slot");
  return config;
}

// Structural substitution: a value that is exactly "#{key}" becomes the config value.
Json Fill(const Json& request, const Config& config, bool blankReceipt) {
  // Works on a copy, so the master data stays untouched, and looks at top-level values only. With
  // itemName set to "potion", "#{itemName}" becomes "potion", while literal counts and prices pass
  // unchanged. A filled value is not scanned again, so config text that looks like a placeholder
  // stays plain text.
  Json out = request;
  for (auto it = out.begin(); it != out.end(); ++it) {
    auto p = PlaceholderOf(it.value());
    if (!p) continue;
    auto c = config.find(*p);
    // A key absent from the config ends the request, except expiresAt, which falls back to "0". No
    // sheet can therefore carry an unfilled top-level placeholder.
    if (c != config.end()) it.value() = c->second;
    else if (*p == "expiresAt") it.value() = "0";
    else Fail(ErrorCode::badRequest, "missing config " + *p);
    if (blankReceipt && it.key() == "receipt") it.value() = "";
  }
  return out;
}

// Tells whether any action refers to the given placeholder. Exchange uses it to notice a missing
// itemName before filling.
bool Uses(const std::vector<Action>& actions, const char* key) {
  for (const auto& a : actions)
    for (auto it = a.request.begin(); it != a.request.end(); ++it)
      if (auto p = PlaceholderOf(it.value()); p && *p == key) return true;
  return false;
}

// Turns master data actions into sheet actions for one user: UserRequest first, then the config.
// The counts stay per unit; the quantity goes to PreCheck and to the sheet separately.
std::vector<SheetAction> Filled(const std::vector<Action>& actions, const Config& config,
                                const std::string& user) {
  std::vector<SheetAction> out;
  for (const auto& a : actions) out.push_back({a.action, Fill(grants::UserRequest(a, user), config, false)});
  return out;
}

// What a sheet will need, checked before it is issued (the run checks again, exactly).
void PreCheck(OpContext& ctx, const std::vector<SheetAction>& consume,
              const std::vector<SheetAction>& acquire, int64_t units) {
  // Coin and item needs are summed first and compared later, so two actions on the same item are
  // judged together: 3 and 2 per unit at 4 units need 20. Limits and missions are tested at once
  // in the loop. Action kinds not named here pass without a check.
  std::map<std::string, int64_t> coins, items, counters;
  bool paidOnly = false;
  for (const auto& a : consume) {
    const Json& r = a.request;
    if (a.action == "Gs2Money:WithdrawByUserId") {
      coins["2"] += grants::ReqInt(r, "count").value_or(0) * units;
      // One paidOnly withdrawal is enough to measure the whole coin total against the paid balance
      // alone.
      paidOnly |= GetBool(r, "paidOnly").value_or(false);
    } else if (a.action == "Gs2Inventory:ConsumeItemSetByUserId") {
      items[r.value("inventoryName", "") + ":" + r.value("itemName", "")] +=
          grants::ReqInt(r, "consumeCount").value_or(0) * units;
    } else if (a.action == "Gs2Limit:CountUpByUserId") {
      auto lm = ctx.md.FindLimit(r.value("limitName", ""));
      if (!lm) Fail(ErrorCode::notFound, "limit");
      std::string c = r.value("counterName", "");
      // The count after the purchase must not exceed maxValue. With 3 used, 1 per unit and a
      // maximum of 5, two units reach 5 and pass, three reach 6 and fail. A missing maxValue
      // counts as 0.
      int64_t need = grants::LimitCount(ctx, ctx.userId, *lm, c) +
                     grants::ReqInt(r, "countUpValue").value_or(0) * units;
      if (need > grants::ReqInt(r, "maxValue").value_or(0))
        Fail(ErrorCode::limitExceeded, "limit reached");
    } else if (a.action == "Gs2Mission:ReceiveByUserId") {
      // A missing namespace name means "master". The units play no part, as a task reward is
      // received once and not in quantities.
      const MissionNamespace* mn = ctx.md.FindMission(r.value("namespaceName", "master"));
      const MissionGroup* mg = mn ? mn->FindGroup(r.value("missionGroupName", "")) : nullptr;
      const TaskModel* tm = mg ? mg->Find(r.value("missionTaskName", "")) : nullptr;
      if (!tm) Fail(ErrorCode::notFound, "mission task");
      grants::CheckReceivable(ctx, ctx.userId, *mn, *mg, *tm);
    }
  }
  for (const auto& [slot, need] : coins) {
    grants::Wallet w = grants::GetWallet(ctx, ctx.userId, 2);
    if (need > (paidOnly ? w.paid : w.paid + w.free)) Fail(ErrorCode::insufficient, "coins");
  }
  for (const auto& [key, need] : items) {
    // Splits the key built above at its first colon, so an inventory name must not contain one.
    auto colon = key.find(':');
    grants::ItemState st =
        grants::GetItem(ctx, ctx.userId, key.substr(0, colon), key.substr(colon + 1));
    if (st.count < need) Fail(ErrorCode::insufficient, "items");
  }
  for (const auto& a : acquire) {
    const Json& r = a.request;
    if (a.action == "Gs2Inventory:AcquireItemSetByUserId") {
      const InventoryModel* inv = ctx.md.FindInventory(r.value("inventoryName", ""));
      const ItemModel* m = inv ? inv->Find(r.value("itemName", "")) : nullptr;
      if (!m) Fail(ErrorCode::notFound, "item");
      grants::ItemState st = grants::GetItem(ctx, ctx.userId, inv->name, m->name);
      // Reaching the stacking limit exactly is allowed. Holding 95 with a limit of 99, two units
      // of 2 fit and three units would make 101.
      if (st.count + grants::ReqInt(r, "acquireCount").value_or(0) * units > m->stackingLimit)
        Fail(ErrorCode::limitExceeded, "stacking limit");
    } else if (a.action == "Gs2Money:DepositByUserId") {
      grants::Wallet w = grants::GetWallet(ctx, ctx.userId, 2);
      // The price decides which balance is tested: a deposit with a price above 0 counts as paid
      // coins, any other as free coins. Each balance is held against kWalletMax separately.
      bool paid = grants::ReqInt(r, "price").value_or(0) > 0;
      if ((paid ? w.paid : w.free) + grants::ReqInt(r, "count").value_or(0) * units >
          grants::kWalletMax)
        Fail(ErrorCode::limitExceeded, "wallet full");
    }
  }
}

// A null list shows the actions as they stand in the master data, placeholders included; a given
// list shows the filled ones. Listings pass null, Buy passes its own lists. The filled requests
// hold the amounts for one unit.
Json SalesItemRecord(const SalesItem& item, const std::vector<SheetAction>* consume,
                     const std::vector<SheetAction>* acquire) {
  Json j = Json::object();
  j["Name"] = item.name;
  j["Metadata"] = Dump(item.metadata);
  if (consume) {
    Json c = Json::array();
    for (const auto& a : *consume) c.push_back(grants::ActionRecord(a.action, a.request));
    j["ConsumeActions"] = c;
  } else {
    j["ConsumeActions"] = ActionsRecord(item.consumeActions);
  }
  if (acquire) {
    Json c = Json::array();
    for (const auto& a : *acquire) c.push_back(grants::ActionRecord(a.action, a.request));
    j["AcquireActions"] = c;
  } else {
    j["AcquireActions"] = ActionsRecord(item.acquireActions);
  }
  return j;
}

// ---- showcase ---------------------------------------------------------------------------

Json DescribeShowcases(OpContext& ctx) {
  ctx.args.Done();
  Json items = Json::array();
  for (const auto& s : ctx.md.showcases) {
    Json sc = Json::object();
    sc["Name"] = s.name;
    sc["Metadata"] = Dump(s.metadata);
    // Showcases and items outside their period are listed too, with the event ids for the client
    // to judge by. Buy is where the period is enforced.
    sc["SalesPeriodEventId"] = EventId(s.salesPeriodEvent);
    Json dis = Json::array();
    for (const auto& d : s.displayItems) {
      Json di = Json::object();
      di["DisplayItemId"] = d.displayItemId;
      di["SalesItem"] = SalesItemRecord(d.salesItem, nullptr, nullptr);
      di["SalesPeriodEventId"] = EventId(d.salesPeriodEvent);
      dis.push_back(di);
    }
    sc["DisplayItems"] = dis;
    items.push_back(sc);
  }
  return ListOf(std::move(items));
}

// Checks a purchase and answers with a sheet; the grant itself is left to the run. The order
// matters: the actions are filled before the receipt check, which reads the filled request, and a
// receipt already recorded is answered before PreCheck, so a full wallet or a used-up limit cannot
// turn a redelivery into an error.
Json Buy(OpContext& ctx) {
  std::string showcase = ctx.args.Name("showcaseName");
  std::string displayItemId = ctx.args.Name("displayItemId");
  int64_t quantity = ctx.args.Int("quantity", 1, 99);
  Config config = ReadConfig(ctx);
  ctx.args.Done();
  const ShowcaseModel* sm = ctx.md.FindShowcase(showcase);
  const DisplayItem* di = sm ? sm->Find(displayItemId) : nullptr;
  if (!di) Fail(ErrorCode::notFound, "no such display item");
  // Both the showcase and the display item must be in their period; an open item in a closed
  // showcase is not for sale.
  if (!ctx.md.EventInPeriod(sm->salesPeriodEvent, ctx.now) ||
      !ctx.md.EventInPeriod(di->salesPeriodEvent, ctx.now))
    Fail(ErrorCode::unavailable, "out of the sales period");
  if (config.count("itemName")) Fail(ErrorCode::badRequest, "itemName is for rates");
  const SalesItem& item = di->salesItem;
  bool cash = false;
  // An item counts as a cash item if any of its consume actions records a receipt.
  for (const auto& a : item.consumeActions) cash |= a.action == "Gs2Money:RecordReceipt";
  if (config.count("receipt") && !cash) Fail(ErrorCode::badRequest, "receipt without a cash item");
  // A receipt stands for one transaction, so a larger quantity would multiply the grant for a
  // single payment.
  if (cash && quantity != 1) Fail(ErrorCode::badRequest, "cash items are bought one at a time");

  std::vector<SheetAction> consume = Filled(item.consumeActions, config, ctx.userId);
  std::vector<SheetAction> acquire = Filled(item.acquireActions, config, ctx.userId);
  Json out = Json::object();
  if (cash) {
    for (const auto& a : consume) {
      if (a.action != "Gs2Money:RecordReceipt") continue;
      // The product in the receipt must match the item's contentsId; otherwise a valid receipt for
      // one product could pay for another. The null test comes first, as the later terms
      // dereference r.
      auto r = ParseReceipt(a.request.value("receipt", ""));
      if (!r || !VerifyReceipt(*r, ctx.md) || r->productId != a.request.value("contentsId", ""))
        Fail(ErrorCode::invalidReceipt, "receipt check");
      Stmt s = ctx.db.Prep("SELECT user_id FROM receipts WHERE transaction_id = ?");
      s.Args(r->transactionId);
      // A transaction id found in the table has been used already. What follows depends on the
      // owner: another user's receipt is audited and refused, the caller's own gets a successful
      // answer without a sheet.
      if (s.Step()) {
        if (s.Text(0) != ctx.userId) {
          ctx.Audit("receipt", "transaction recorded by another user");
          Fail(ErrorCode::forbidden, "another user's receipt");
        }
        // Redelivered before the game confirmed: nothing to grant again, nothing to mirror.
        Json record = SalesItemRecord(item, &consume, nullptr);
        for (auto& c : record["ConsumeActions"]) {
          // In a finished record the request is text, so it must be parsed, blanked and written
          // back to keep the receipt out of the answer.
          auto req = ParseJson(c["Request"].get<std::string>()).value_or(Json::object());
          if (req.contains("receipt")) req["receipt"] = "";
          c["Request"] = Dump(req);
        }
        // The empty action list, empty sheet and true flag together say that the purchase is
        // settled and nothing is granted this time.
        record["AcquireActions"] = Json::array();
        out["Item"] = record;
        out["StampSheet"] = "";
        out["AutoRunStampSheet"] = true;
        return out;
      }
    }
  }
  PreCheck(ctx, consume, acquire, quantity);
  Json ref = Json::object();
  ref["showcaseName"] = sm->name;
  ref["displayItemId"] = di->displayItemId;
  // The sheet gets the consume list with the receipt still in it, since the run needs it. Blanking
  // is done afterwards on a copy.
  std::string sheet = IssueStampSheet(ctx, "showcase.buy", quantity, consume, acquire, ref);
  // The answer never echoes the receipt.
  std::vector<SheetAction> shown = consume;
  for (auto& a : shown)
    if (a.request.contains("receipt")) a.request["receipt"] = "";
  out["Item"] = SalesItemRecord(item, &shown, &acquire);
  out["StampSheet"] = sheet;
  out["AutoRunStampSheet"] = false;
  return out;
}

// ---- exchange ---------------------------------------------------------------------------

Json RateRecord(const RateModel& r) {
  Json j = Json::object();
  j["Name"] = r.name;
  j["Metadata"] = Dump(r.metadata);
  j["ConsumeActions"] = ActionsRecord(r.consumeActions);
  j["AcquireActions"] = ActionsRecord(r.acquireActions);
  return j;
}

Json ListRateModels(OpContext& ctx) {
  ctx.args.Done();
  Json items = Json::array();
  for (const auto& r : ctx.md.rates) items.push_back(RateRecord(r));
  return ListOf(std::move(items));
}

// Like Buy, checks first and then issues a sheet, with count as its multiplier. The difference is
// itemName: a rate may let the client choose the item, within the scope the rate sets.
Json Exchange(OpContext& ctx) {
  std::string rateName = ctx.args.Name("rateName");
  int64_t count = ctx.args.Int("count", 1, 100);
  Config config = ReadConfig(ctx);
  ctx.args.Done();
  const RateModel* rate = ctx.md.FindRate(rateName);
  if (!rate) Fail(ErrorCode::notFound, "no such rate");
  if (config.count("receipt")) Fail(ErrorCode::badRequest, "receipts are for showcases");
  if (config.count("itemName")) {
    if (!rate->itemName) Fail(ErrorCode::badRequest, "rate takes no itemName");
    const InventoryModel* inv = ctx.md.FindInventory(rate->itemName->inventory);
    // The chosen item must exist in the rate's inventory and, if the rate names a tag, carry it;
    // an empty tag admits the whole inventory. Without this test the client could name any item in
    // the filled actions.
    const ItemModel* m = inv ? inv->Find(config["itemName"]) : nullptr;
    if (!m || (!rate->itemName->tag.empty() && !m->HasTag(rate->itemName->tag)))
      Fail(ErrorCode::badRequest, "itemName outside the rate's scope");
  } else if (Uses(rate->consumeActions, "itemName") || Uses(rate->acquireActions, "itemName")) {
    // Either side of the rate may need the name, so both are searched. Fill would refuse the gap
    // as well, but only while building the lists.
    Fail(ErrorCode::badRequest, "itemName missing");
  }
  std::vector<SheetAction> consume = Filled(rate->consumeActions, config, ctx.userId);
  std::vector<SheetAction> acquire = Filled(rate->acquireActions, config, ctx.userId);
  PreCheck(ctx, consume, acquire, count);
  Json ref = Json::object();
  ref["rateName"] = rate->name;
  Json out = Json::object();
  // Shows the rate as in the master data, with its placeholders, unlike Buy, which answers with
  // the filled actions.
  out["Item"] = RateRecord(*rate);
  out["StampSheet"] = IssueStampSheet(ctx, "exchange.exchange", count, consume, acquire, ref);
  out["AutoRunStampSheet"] = false;
  return out;
}

// ---- lottery ----------------------------------------------------------------------------

Json ListLotteryModels(OpContext& ctx) {
  ctx.args.Done();
  Json items = Json::array();
  for (const auto& l : ctx.md.lotteries) {
    // The metadata is built here from the pickup prizes alone; it is not copied from a metadata
    // field as in the other listings.
    Json meta = Json::object();
    meta["pickupPrizes"] = l.pickupPrizes;
    Json j = Json::object();
    j["Name"] = l.name;
    j["Metadata"] = Dump(meta);
    j["PrizeTableName"] = l.prizeTable;
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

Json ListProbabilities(OpContext& ctx) {
  std::string name = ctx.args.Name("lotteryName");
  ctx.args.Done();
  const LotteryModel* l = ctx.md.FindLottery(name);
  // An unknown lottery and one whose prize table is missing both leave t null and give the same
  // notFound.
  const PrizeTable* t = l ? ctx.md.FindPrizeTable(l->prizeTable) : nullptr;
  if (!t) Fail(ErrorCode::notFound, "no such lottery");
  Json items = Json::array();
  for (const auto& p : t->prizes) {
    Json prize = Json::object();
    prize["PrizeId"] = p.prizeId;
    prize["Type"] = "action";
    prize["AcquireActions"] = ActionsRecord(p.acquireActions);
    prize["Weight"] = p.weight;
    Json j = Json::object();
    j["Prize"] = prize;
    // A fraction of 1, not a percentage: weights 1 and 3 with a total of 4 give 0.25 and 0.75.
    // Without the casts an integer division would turn these into 0.
    j["Rate"] = double(p.weight) / double(t->totalWeight);
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

}  // namespace

// The two operations that issue sheets need a session and carry the true flag; the listings use
// master data alone and are open to either kind of access.
void RegisterShopOps(OpRegistry& r) {
  r.Add({"showcase", "describeShowcases", Access::Either, false, {"master"}, DescribeShowcases});
  r.Add({"showcase", "buy", Access::Session, true, {"master"}, Buy});
  r.Add({"exchange", "listRateModels", Access::Either, false, {"master"}, ListRateModels});
  r.Add({"exchange", "exchange", Access::Session, true, {"master"}, Exchange});
  r.Add({"lottery", "listLotteryModels", Access::Either, false, {"master"}, ListLotteryModels});
  r.Add({"lottery", "listProbabilities", Access::Either, false, {"master"}, ListProbabilities});
}

}  // namespace svc::backend
