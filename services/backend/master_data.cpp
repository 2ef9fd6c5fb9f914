// Master data. Sections, in order: lookups; the strict reader; action validation; one reader per
// file; one check per file of what it names in the others; the table of files and checks; the
// loader that runs them.
#include "services/backend/master_data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "services/backend/clock.h"
#include "services/backend/crypto.h"

namespace svc::backend {

// ---- lookups ----------------------------------------------------------------------------

namespace {
// Linear scan that backs most of the Find methods below. The result points into the vector itself,
// so it stays valid only while that vector is neither changed nor destroyed. With duplicate names
// the first in file order wins, and an unknown or empty result is nullptr, which callers must
// test.
template <class T>
const T* FindByName(const std::vector<T>& list, const std::string& name) {
  for (const auto& e : list)
    if (e.name == name) return &e;
  return nullptr;
}
}  // namespace

bool ItemModel::HasTag(const std::string& t) const {
  return std::find(tags.begin(), tags.end(), t) != tags.end();
}
const ItemModel* InventoryModel::Find(const std::string& item) const {
  return FindByName(items, item);
}
// Display items are keyed by displayItemId rather than name, so the shared name lookup does not
// fit here. The pointer has the same lifetime rule: it lives as long as the showcase's own list.
const DisplayItem* ShowcaseModel::Find(const std::string& id) const {
  for (const auto& d : displayItems)
    if (d.displayItemId == id) return &d;
  return nullptr;
}
const TaskModel* MissionGroup::Find(const std::string& task) const {
  return FindByName(tasks, task);
}
const CounterModel* MissionNamespace::FindCounter(const std::string& n) const {
  return FindByName(counters, n);
}
const MissionGroup* MissionNamespace::FindGroup(const std::string& n) const {
  return FindByName(groups, n);
}
// Returns the first rule in list order whose name matches and whose namespace is either empty or
// equal to ns. An empty namespaceName is a wildcard, so a rule for one namespace has to stand
// before a wildcard rule of the same name, or the wildcard hides it.
const GrantRule* JobRules::Find(const std::vector<GrantRule>& list, const std::string& ns,
                                const std::string& name) const {
  for (const auto& r : list)
    if (r.name == name && (r.namespaceName.empty() || r.namespaceName == ns)) return &r;
  return nullptr;
}
const EventModel* MasterData::FindEvent(const std::string& n) const {
  return FindByName(events, n);
}
const InventoryModel* MasterData::FindInventory(const std::string& n) const {
  return FindByName(inventories, n);
}
const ShowcaseModel* MasterData::FindShowcase(const std::string& n) const {
  return FindByName(showcases, n);
}
const RateModel* MasterData::FindRate(const std::string& n) const { return FindByName(rates, n); }
const LotteryModel* MasterData::FindLottery(const std::string& n) const {
  return FindByName(lotteries, n);
}
const PrizeTable* MasterData::FindPrizeTable(const std::string& n) const {
  return FindByName(prizeTables, n);
}
const LimitModel* MasterData::FindLimit(const std::string& n) const {
  return FindByName(limits, n);
}
const MissionNamespace* MasterData::FindMission(const std::string& n) const {
  return FindByName(missions, n);
}
const ExperienceModel* MasterData::FindExperience(const std::string& n) const {
  return FindByName(experiences, n);
}
const RankingCategory* MasterData::FindRanking(const std::string& n) const {
  return FindByName(rankings, n);
}
const MoldModel* MasterData::FindMold(const std::string& n) const { return FindByName(molds, n); }

// An empty name means the caller is not tied to any event, so it counts as open. A name that
// resolves to no event counts as closed, so a mistyped name shuts a feature instead of opening it.
bool MasterData::EventInPeriod(const std::string& name, int64_t now) const {
  if (name.empty()) return true;
  const EventModel* e = FindEvent(name);
  return e && InPeriod(e->begin, e->end, now);
}

// Joins the parts with colons, so ("master", "script", "AddExpCounter") gives
// "bk:master:script:AddExpCounter". Validator::Check rebuilds script ids through this function and
// compares the whole string, so a change of format also changes which ids the data files may use.
std::string ResourceId(const std::string& ns, const std::string& kind, const std::string& name) {
  return "bk:" + ns + ":" + kind + ":" + name;
}

// The closed set of keys that may stand inside #{...}. Validator::Check refuses every other key at
// load time, and a new key added here still needs a branch in Check that accepts it for its field.
bool IsPlaceholderKey(const std::string& key) {
  return key == "slot" || key == "expiresAt" || key == "receipt" || key == "itemName";
}

std::optional<std::string> PlaceholderOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  // The minimum of four characters rules out "#{}", which would have an empty key. For "#{slot}"
  // the size is 7, so substr(2, 4) yields "slot". A string such as "#{slot}#{slot}" also passes
  // this test and yields "slot}#{slot", which IsPlaceholderKey then refuses.
  if (s.size() < 4 || s.compare(0, 2, "#{") != 0 || s.back() != '}') return std::nullopt;
  return s.substr(2, s.size() - 3);
}

std::optional<int64_t> ParseVersionText(const std::string& text) {
  int a = 0, b = 0, c = 0;
  char tail = 0;
  // Exactly three conversions must succeed. "1.0" gives two, and "1.0.0a" gives four because the
  // extra %c picks up the trailing character, so both are refused.
  if (std::sscanf(text.c_str(), "%d.%d.%d%c", &a, &b, &c, &tail) != 3) return std::nullopt;
  // Minor and patch each get two decimal digits in the packed number, so a value above 99 would
  // spill into its neighbour and break the ordering. With the cap, 1.2.3 becomes 10203 and 1.99.99
  // becomes 19999, which still sorts below 2.0.0 at 20000.
  if (a < 0 || b < 0 || c < 0 || b > 99 || c > 99) return std::nullopt;
  return int64_t(a) * 10000 + b * 100 + c;
}

std::optional<int64_t> ParseUtcTime(const std::string& text) {
  int y, mo, d, h, mi, s;
  char z = 0, tail = 0;
  // Seven conversions are wanted: six numbers and the zone letter. An eighth means text follows
  // the letter, and a letter other than Z means the time is not UTC; both give nothing. y to s are
  // read only after this test, since a failed scan leaves some of them unset.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &y, &mo, &d, &h, &mi, &s, &z,
                  &tail) != 7 ||
      z != 'Z')
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return MsFromCivil(y, mo, d, h, mi, s);
}

// ---- strict reader ----------------------------------------------------------------------

namespace {

// Error sink shared by every Reader and by the Validator during one load. An empty string stands
// for success, so a failure must always write some text, which Fail guarantees through its
// separators.
struct Ctx {
  std::string error;
  bool ok() const { return error.empty(); }
  void Fail(const std::string& file, const std::string& path, const std::string& what) {
    // Keeps the first error and drops the rest, so code may go on reading with default values
    // after a failure without hiding the real cause. An empty path means the whole file and prints
    // as "/", as in "store.json: /: not valid JSON".
    if (error.empty()) error = file + ": " + (path.empty() ? "/" : path) + ": " + what;
  }
};

// Wraps one JSON object and records each key that is asked for. When the reader goes out of scope,
// any key of the object that nobody asked for becomes an error, so a misspelled optional key
// cannot pass silently. Getters do not throw on a wrong type; they report to Ctx and return a
// default.
class Reader {
 public:
  // A value that is not an object is reported here, once. After that Get returns nullptr for every
  // key and Finish does nothing, so callers can run their usual code on it without a test of their
  // own.
  Reader(const Json& v, std::string file, std::string path, Ctx& ctx)
      : v_(v), file_(std::move(file)), path_(std::move(path)), ctx_(ctx) {
    if (!v_.is_object()) ctx_.Fail(file_, path_, "expected an object");
  }
  // The unknown-key check depends on this running, so a Reader must be destroyed before anyone
  // looks at ctx.ok(), and the Ctx must outlive it. Nested readers close first, which means errors
  // inside a child object are reported ahead of stray keys in its parent.
  ~Reader() { Finish(); }
  // A copy would carry its own list of seen keys and run its own Finish, reporting keys that were
  // read through the other object.
  Reader(const Reader&) = delete;

  const Json* Get(const char* key) {
    // The key is marked before the lookup and whatever its type, so an absent or wrongly typed
    // member is not later called unknown as well. Asking for the same key twice is harmless. The
    // returned pointer refers into v_ and dies with the reader.
    seen_.insert(key);
    if (!v_.is_object()) return nullptr;
    auto it = v_.find(key);
    return it == v_.end() ? nullptr : &*it;
  }
  std::string Path(const char* key) const { return path_ + "/" + key; }
  const std::string& file() const { return file_; }
  Ctx& ctx() { return ctx_; }

  // A missing required key and a wrong type both record an error and still return def. An empty
  // string that is present is accepted here, even when required; callers that need content use
  // Name or check it themselves.
  std::string Str(const char* key, bool required = true, const std::string& def = "") {
    const Json* j = Get(key);
    if (!j) {
      if (required) ctx_.Fail(file_, Path(key), "missing");
      return def;
    }
    if (!j->is_string()) {
      ctx_.Fail(file_, Path(key), "expected a string");
      return def;
    }
    return j->get<std::string>();
  }
  std::string Name(const char* key, bool required = true) {
    std::string s = Str(key, required);
    // An optional name may be absent or empty, and both read as "". When a required name is
    // missing, Str has already recorded "missing", so the second failure here is dropped by Ctx
    // and the clearer message survives.
    if ((required || !s.empty()) && !IsValidName(s))
      ctx_.Fail(file_, Path(key), "not a valid name");
    return s;
  }
  int64_t Int(const char* key, int64_t def = 0, bool required = false) {
    const Json* j = Get(key);
    if (!j) {
      if (required) ctx_.Fail(file_, Path(key), "missing");
      return def;
    }
    // Tests the JSON type and not the value, so 1.0 and "1" are both refused where 1 is accepted.
    if (!j->is_number_integer()) {
      ctx_.Fail(file_, Path(key), "expected an integer");
      return def;
    }
    return j->get<int64_t>();
  }
  bool Bool(const char* key, bool def = false) {
    const Json* j = Get(key);
    if (!j) return def;
    if (!j->is_boolean()) {
      ctx_.Fail(file_, Path(key), "expected true or false");
      return def;
    }
    return j->get<bool>();
  }
  // Returns a copy, and an empty object when the key is absent. Wrapping that empty object in a
  // Reader makes its required members fail with their own full paths, so a missing section is
  // reported by its first missing member, for example "/settings/currentAccessMode: missing".
  Json Object(const char* key) {
    const Json* j = Get(key);
    if (!j) return Json::object();
    if (!j->is_object()) {
      ctx_.Fail(file_, Path(key), "expected an object");
      return Json::object();
    }
    return *j;
  }
  // Returns a reference into this reader's own copy, so the result must not be used after the
  // reader is gone. Absent and wrongly typed arrays give a shared empty one, which lets callers
  // loop without a null test.
  const Json& Array(const char* key, bool required = false) {
    // Static because the function returns a reference; a local array would be destroyed on return.
    static const Json kEmpty = Json::array();
    const Json* j = Get(key);
    if (!j) {
      if (required) ctx_.Fail(file_, Path(key), "missing");
      return kEmpty;
    }
    if (!j->is_array()) {
      ctx_.Fail(file_, Path(key), "expected an array");
      return kEmpty;
    }
    return *j;
  }
  // Elements that are not strings are reported with their index and left out, so after an error
  // the result can be shorter than the array in the file. An absent key gives an empty list
  // without an error.
  std::vector<std::string> Strings(const char* key) {
    std::vector<std::string> out;
    const Json& a = Array(key);
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!a[i].is_string())
        ctx_.Fail(file_, Path(key) + "/" + std::to_string(i), "expected a string");
      else
        out.push_back(a[i].get<std::string>());
    }
    return out;
  }
  // Zero stands for "not given": an absent or empty string returns it quietly, while unreadable
  // text returns it together with an error that makes the load fail.
  int64_t Time(const char* key) {
    std::string s = Str(key, false);
    if (s.empty()) return 0;
    auto t = ParseUtcTime(s);
    if (!t) ctx_.Fail(file_, Path(key), "expected a UTC time like 2024-01-31T00:00:00Z");
    return t.value_or(0);
  }
  void Finish() {
    // The flag keeps a second call, such as the destructor after an explicit Finish, from running
    // the check again.
    if (finished_ || !v_.is_object()) return;
    finished_ = true;
    for (auto it = v_.begin(); it != v_.end(); ++it)
      if (!seen_.count(it.key())) ctx_.Fail(file_, path_ + "/" + it.key(), "unknown key");
  }

 private:
  Json v_;  // owned: readers are often built over temporaries
  std::string file_, path_;
  Ctx& ctx_;
  std::set<std::string, std::less<>> seen_;
  bool finished_ = false;
};

// Appends an array index to an error path, so nested calls build paths like
// "/showcases/0/displayItems/3" that point at the exact element in the file.
std::string Idx(const std::string& base, std::size_t i) { return base + "/" + std::to_string(i); }

// Reads the reset keys from the same object as its owner, through the owner's reader. They must go
// through that reader so that they count as seen; a separate one would flag the owner's other keys
// as unknown. With no reset keys at all the rule is notReset.
ResetRule ReadReset(Reader& r) {
  ResetRule rule;
  rule.resetType = r.Str("resetType", false, "notReset");
  rule.resetDayOfMonth = int(r.Int("resetDayOfMonth", 0));
  rule.resetDayOfWeek = r.Str("resetDayOfWeek", false, "sunday");
  rule.resetHour = int(r.Int("resetHour", 0));
  const std::string& t = rule.resetType;
  if (t != "daily" && t != "weekly" && t != "monthly" && t != "notReset")
    r.ctx().Fail(r.file(), r.Path("resetType"), "expected daily, weekly, monthly or notReset");
  // The game's wrappers compute expiries that agree with the service only for these values.
  if (t == "weekly" && rule.resetDayOfWeek != "sunday")
    r.ctx().Fail(r.file(), r.Path("resetDayOfWeek"), "weekly resets must be on sunday");
  if (t == "monthly" && rule.resetDayOfMonth != 0)
    r.ctx().Fail(r.file(), r.Path("resetDayOfMonth"), "monthly resets must use offset 0");
  if (rule.resetHour < 0 || rule.resetHour > 23)
    r.ctx().Fail(r.file(), r.Path("resetHour"), "expected 0..23");
  return rule;
}

// Checks only the shape of each entry: an action string and a request object. Whether the action
// exists and its request makes sense is left to Validator::Check, since that needs data from files
// that may not have been read yet. An absent key gives an empty list.
std::vector<Action> ReadActions(Reader& r, const char* key) {
  std::vector<Action> out;
  const Json& a = r.Array(key);
  for (std::size_t i = 0; i < a.size(); ++i) {
    Reader ar(a[i], r.file(), Idx(r.Path(key), i), r.ctx());
    Action act;
    act.action = ar.Str("action");
    act.request = ar.Object("request");
    out.push_back(std::move(act));
  }
  return out;
}

// Reads and parses one file and records the hash of its contents. On failure the reason goes to
// ctx, false is returned, and neither out nor sha is touched.
bool ReadFile(const std::string& dir, const std::string& name, Json& out, Ctx& ctx,
              std::map<std::string, std::string>& sha) {
  // Binary mode keeps line endings as they are on disk, so the hash below covers the exact bytes
  // of the file on every platform.
  std::ifstream in(dir + "/" + name, std::ios::binary);
  if (!in) {
    ctx.Fail(name, "", "cannot read file");
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  auto parsed = ParseJson(text);
  if (!parsed) {
    ctx.Fail(name, "", "not valid JSON");
    return false;
  }
  out = std::move(*parsed);
  // The hash is filed under the part of the name before the first dot, so "store.json" is stored
  // as "store". It is taken from the raw text and not from the parsed value, so a change of
  // whitespace changes it too.
  std::string service = name.substr(0, name.find('.'));
  sha[service] = crypto::Sha256Hex(text);
  return true;
}

// ---- action validation ------------------------------------------------------------------

struct ActionSpec {
  // Compared by content against the action string of the data files, so it must match in full,
  // with the service prefix.
  const char* name;
  // True for actions that take something and belong in a consume list, false for those that give.
  // Check compares it with the kind of list the action was found in.
  bool consume;
  // Keys that must all be present in the request.
  std::vector<const char*> keys;
  // Keys that may be present; a request key in neither list is an error.
  std::vector<const char*> optional;
};

// The full set of actions the data files may use. Built once on first use and then kept for the
// life of the program, so the pointers handed out by FindSpec stay valid. An entry added here
// without its own branch in Validator::Check gets the key and placeholder checks but no check of
// its values.
const std::vector<ActionSpec>& Specs() {
  static const std::vector<ActionSpec> kSpecs = {
      {"Gs2Money:WithdrawByUserId", true, {"slot", "count", "paidOnly"}, {}},
      {"Gs2Money:RecordReceipt", true, {"contentsId", "receipt"}, {}},
      {"Gs2Inventory:ConsumeItemSetByUserId", true, {"inventoryName", "itemName", "consumeCount"}, {}},
      {"Gs2Limit:CountUpByUserId", true, {"limitName", "counterName", "countUpValue", "maxValue"}, {}},
      {"Gs2Mission:ReceiveByUserId", true, {"missionGroupName", "missionTaskName"}, {"namespaceName"}},
      {"Gs2Money:DepositByUserId", false, {"slot", "price", "count"}, {}},
      {"Gs2Inventory:AcquireItemSetByUserId", false,
       {"inventoryName", "itemName", "acquireCount", "expiresAt"}, {}},
      {"Gs2Mission:IncreaseCounterByUserId", false, {"counterName", "value"}, {"namespaceName"}},
      {"Gs2JobQueue:PushByUserId", false, {"jobs"}, {}},
      {"Gs2Lottery:DrawByUserId", false, {"lotteryName", "count"}, {}},
  };
  return kSpecs;
}

const ActionSpec* FindSpec(const std::string& name) {
  for (const auto& s : Specs())
    if (name == s.name) return &s;
  return nullptr;
}

// The place an action was found in, which decides what it may contain. Display, Rate and
// RateFirstAcquire allow placeholders, Display alone allows receipts, and RateFirstAcquire alone
// allows lottery draws. Mail, Task, Prize and Starter are treated alike.
enum class Where { Display, Rate, RateFirstAcquire, Mail, Task, Prize, Starter };

// Checks actions and event names against the fully read snapshot. It holds references only, so
// both the data and the Ctx must outlive it, and it must not be used before every file has been
// read, or names defined in later files would look unknown.
struct Validator {
  const MasterData& md;
  Ctx& ctx;

  void Fail(const std::string& file, const std::string& path, const std::string& what) {
    ctx.Fail(file, path, what);
  }

  // Accepts any integer or exactly the one placeholder named by allowed. The range of an integer
  // is left to the caller, and a different valid placeholder, such as "#{receipt}" where "slot" is
  // allowed, is refused.
  bool IntOrPlaceholder(const Json& v, const std::string& allowed) {
    if (v.is_number_integer()) return true;
    auto p = PlaceholderOf(v);
    return p && *p == allowed;
  }

  // An empty event name means no schedule applies and passes, in line with how
  // MasterData::EventInPeriod treats it.
  void EventKnown(const std::string& file, const std::string& path, const std::string& event) {
    if (!event.empty() && !md.FindEvent(event)) Fail(file, path, "unknown schedule event " + event);
  }
  void Typed(const std::string& file, const std::string& path, const Json& meta) {
    if (!GetString(meta, "type")) Fail(file, path + "/metadata/type", "missing");
  }

  // Runs from general to specific: the action is known, it fits the kind of list, its keys are
  // right, its placeholders are allowed, then its own values. It stops at the first problem. The
  // rate is passed only for exchange rates and is null elsewhere, which is what rules out
  // #{itemName} outside them.
  void Check(const Action& a, bool consume, Where where, const std::string& file,
             const std::string& path, const RateModel* rate) {
    const ActionSpec* spec = FindSpec(a.action);
    if (!spec) return Fail(file, path + "/action", "unknown action " + a.action);
    // Catches an action in the wrong list, for example a deposit placed among the consume actions,
    // where it would give coins as the price.
    if (spec->consume != consume)
      return Fail(file, path + "/action",
                  std::string(consume ? "not a consume action: " : "not an acquire action: ") +
                      a.action);
    // Keys: exactly the listed ones, plus the optional ones.
    for (const char* k : spec->keys)
      if (!a.request.contains(k)) return Fail(file, path + "/request/" + k, "missing");
    // The loop above proved that the required keys exist; this one proves there are no others. The
    // branches further down index the constant request with [], which the JSON library permits
    // only for keys that are present, so they depend on that first loop.
    for (auto it = a.request.begin(); it != a.request.end(); ++it) {
      bool known = false;
      for (const char* k : spec->keys) known |= it.key() == k;
      for (const char* k : spec->optional) known |= it.key() == k;
      if (!known) return Fail(file, path + "/request/" + it.key(), "unknown key");
      // Placeholders are whole strings of the client keys only.
      if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        // Three cases follow. "#{slot}" is a placeholder with a known key, "#{foo}" has an unknown
        // key, and "x#{slot}" is not a placeholder but contains the marker, so it is refused
        // instead of being kept as plain text.
        auto p = PlaceholderOf(*it);
        if (p && !IsPlaceholderKey(*p))
          return Fail(file, path + "/request/" + it.key(), "unknown placeholder #{" + *p + "}");
        if (!p && s.find("#{") != std::string::npos)
          return Fail(file, path + "/request/" + it.key(),
                      "placeholders must be the whole string");
        // Mail, tasks, prizes and starter grants must therefore spell out every value in the file;
        // a placeholder there is an error even when its key is known.
        if (p && (where != Where::Display && where != Where::Rate &&
                  where != Where::RateFirstAcquire))
          return Fail(file, path + "/request/" + it.key(),
                      "placeholders only in showcases and rates");
      }
    }
    const std::string rp = path + "/request/";
    const std::string& n = a.action;
    // The two wallet actions share the rules for slot and count. Either the literal 2 or "#{slot}"
    // is accepted for the slot, and the literal is tested on its own because IntOrPlaceholder lets
    // any integer through.
    if (n == "Gs2Money:WithdrawByUserId" || n == "Gs2Money:DepositByUserId") {
      if (!IntOrPlaceholder(a.request["slot"], "slot"))
        return Fail(file, rp + "slot", "expected 2 or #{slot}");
      if (a.request["slot"].is_number_integer() && a.request["slot"].get<int64_t>() != 2)
        return Fail(file, rp + "slot", "only wallet slot 2 exists");
      if (!a.request["count"].is_number_integer() || a.request["count"].get<int64_t>() < 1)
        return Fail(file, rp + "count", "expected a positive integer");
      // The action name is tested first because paidOnly exists only on withdrawals; indexing it
      // on a deposit would read a key that is not there. The price test below has the same shape
      // for the opposite reason.
      if (n == "Gs2Money:WithdrawByUserId" && !a.request["paidOnly"].is_boolean())
        return Fail(file, rp + "paidOnly", "expected true or false");
      if (n == "Gs2Money:DepositByUserId" &&
          (!a.request["price"].is_number_integer() || a.request["price"].get<int64_t>() < 0))
        return Fail(file, rp + "price", "expected an integer >= 0");
    } else if (n == "Gs2Money:RecordReceipt") {
      if (where != Where::Display) return Fail(file, path, "receipts only in showcases");
      // The product must be listed in store.json, so a showcase cannot sell a contentsId the store
      // list does not know.
      auto cid = GetString(a.request, "contentsId");
      if (!cid || std::find(md.storeProducts.begin(), md.storeProducts.end(), *cid) ==
                      md.storeProducts.end())
        return Fail(file, rp + "contentsId", "not a store product");
      // The receipt has to be the placeholder itself; a literal receipt text in the data file is
      // refused.
      auto p = PlaceholderOf(a.request["receipt"]);
      if (!p || *p != "receipt") return Fail(file, rp + "receipt", "expected #{receipt}");
    } else if (n == "Gs2Inventory:ConsumeItemSetByUserId" ||
               n == "Gs2Inventory:AcquireItemSetByUserId") {
      // Taking and giving items follow the same rules and differ only in the name of their count
      // key. The inventory is resolved first because the item is then looked up inside it.
      auto inv = GetString(a.request, "inventoryName");
      const InventoryModel* im = inv ? md.FindInventory(*inv) : nullptr;
      if (!im) return Fail(file, rp + "inventoryName", "unknown inventory");
      auto p = PlaceholderOf(a.request["itemName"]);
      if (p) {
        // The item can be left open only in a rate that declares an itemName scope, and the action
        // must use the same inventory as that scope. A rate scoped to one inventory thus cannot
        // take or give the chosen item in another.
        if (*p != "itemName" || !rate || !rate->itemName || rate->itemName->inventory != *inv)
          return Fail(file, rp + "itemName", "#{itemName} needs the rate's itemName scope");
      } else {
        auto item = GetString(a.request, "itemName");
        if (!item || !im->Find(*item)) return Fail(file, rp + "itemName", "unknown item");
      }
      const char* countKey =
          n == "Gs2Inventory:AcquireItemSetByUserId" ? "acquireCount" : "consumeCount";
      if (!a.request[countKey].is_number_integer() || a.request[countKey].get<int64_t>() < 1)
        return Fail(file, rp + countKey, "expected a positive integer");
    } else if (n == "Gs2Limit:CountUpByUserId") {
      auto lim = GetString(a.request, "limitName");
      const LimitModel* lm = lim ? md.FindLimit(*lim) : nullptr;
      if (!lm) return Fail(file, rp + "limitName", "unknown limit");
      // The counter must be listed by this particular limit; a counter of the same name under
      // another limit does not count.
      auto c = GetString(a.request, "counterName");
      if (!c || std::find(lm->counters.begin(), lm->counters.end(), *c) == lm->counters.end())
        return Fail(file, rp + "counterName", "not a counter of the limit");
      if (!a.request["countUpValue"].is_number_integer() ||
          a.request["countUpValue"].get<int64_t>() < 1)
        return Fail(file, rp + "countUpValue", "expected a positive integer");
      if (!a.request["maxValue"].is_number_integer() || a.request["maxValue"].get<int64_t>() < 1)
        return Fail(file, rp + "maxValue", "expected a positive integer");
    } else if (n == "Gs2Mission:ReceiveByUserId") {
      // The namespace is optional in the request and falls back to "master". The group is looked
      // up within that namespace and the task within that group, so a task name is valid only
      // together with its own group.
      std::string ns = GetString(a.request, "namespaceName").value_or("master");
      const MissionNamespace* mn = md.FindMission(ns);
      auto g = GetString(a.request, "missionGroupName");
      auto t = GetString(a.request, "missionTaskName");
      const MissionGroup* mg = (mn && g) ? mn->FindGroup(*g) : nullptr;
      if (!mg || !t || !mg->Find(*t)) return Fail(file, path, "unknown mission task");
    } else if (n == "Gs2Mission:IncreaseCounterByUserId") {
      // Uses the same fallback to "master" as the receive action, so both read a request without a
      // namespace in the same way.
      std::string ns = GetString(a.request, "namespaceName").value_or("master");
      const MissionNamespace* mn = md.FindMission(ns);
      auto c = GetString(a.request, "counterName");
      if (!mn || !c || !mn->FindCounter(*c)) return Fail(file, rp + "counterName", "unknown counter");
      if (!a.request["value"].is_number_integer() || a.request["value"].get<int64_t>() < 1)
        return Fail(file, rp + "value", "expected a positive integer");
    } else if (n == "Gs2JobQueue:PushByUserId") {
      // By now NormaliseJobPush has added two members to the args of each well-formed job, because
      // pushes in grant lists are read through ReadGrants. The size checks below count on that.
      const Json& jobs = a.request["jobs"];
      if (!jobs.is_array() || jobs.size() != 1)
        return Fail(file, rp + "jobs", "one granting job per push action");
      const Json& job = jobs[0];
      auto sid = GetString(job, "scriptId");
      // The order of the tests matters: job is known to be an object holding args before args is
      // indexed. Exactly two members are allowed, so extra settings on a job are refused.
      if (!job.is_object() || job.size() != 2 || !sid || !job.contains("args") ||
          !job["args"].is_object())
        return Fail(file, rp + "jobs/0", "expected {scriptId, args}");
      // Takes the text after the last colon. Without a colon, rfind returns npos and adding 1
      // wraps to 0, so the whole text is taken; the comparison with the full id below then fails,
      // as it should.
      std::string script = sid->substr(sid->rfind(':') + 1);
      if (*sid != ResourceId("master", "script", script))
        return Fail(file, rp + "jobs/0/scriptId", "script ids end with \":\" + name");
      const Json& args = job["args"];
      if (script == "MoneyDepositByUserId") {
        for (const char* k : {"slot", "price", "count"})
          if (!args.contains(k) || !args[k].is_number_integer())
            return Fail(file, rp + "jobs/0/args/" + k, "expected an integer");
        // Five is the three keys checked above plus namespaceName and userId from
        // NormaliseJobPush. With the three present and the two added, any further key makes the
        // size 6 and is refused.
        if (args.size() != 5) return Fail(file, rp + "jobs/0/args", "expected slot, price, count");
      } else if (script == "AddExpCounter") {
        auto e = GetString(args, "experienceName");
        // Four is experienceName and expValue plus the two members added by NormaliseJobPush. The
        // experience must exist in experience.json.
        if (!e || !md.FindExperience(*e) || !args.contains("expValue") ||
            !args["expValue"].is_number_integer() || args.size() != 4)
          return Fail(file, rp + "jobs/0/args", "expected experienceName, expValue");
      } else {
        return Fail(file, rp + "jobs/0/scriptId", "only internal scripts in push actions");
      }
    } else if (n == "Gs2Lottery:DrawByUserId") {
      // CheckExchange passes RateFirstAcquire for index 0 of a rate's acquire list alone, so a
      // draw in second place, in a showcase or in a prize fails here. A prize can therefore not
      // trigger another draw directly.
      if (where != Where::RateFirstAcquire)
        return Fail(file, path, "draws only as a rate's first acquire action");
      auto l = GetString(a.request, "lotteryName");
      if (!l || !md.FindLottery(*l)) return Fail(file, rp + "lotteryName", "unknown lottery");
      if (!a.request["count"].is_number_integer() || a.request["count"].get<int64_t>() < 1)
        return Fail(file, rp + "count", "expected a positive integer");
    }
  }
};

// The stored push request carries the job args as JSON text with a userId the service fills
// in per user; the file form writes args as an object without it.
void NormaliseJobPush(Action& a) {
  // Other actions pass through untouched. For a push without a jobs member, the [] below adds a
  // null one, so Check later reports it as not being a single granting job rather than as a
  // missing key.
  if (a.action != "Gs2JobQueue:PushByUserId") return;
  Json& jobs = a.request["jobs"];
  if (!jobs.is_array()) return;
  for (Json& job : jobs) {
    // A malformed job is left as it is, without an error; Check refuses it later with a path to
    // the job.
    if (!job.is_object() || !job.contains("args") || !job["args"].is_object()) continue;
    // Key order is kept by this JSON type, so building a new object puts namespaceName and userId
    // ahead of the file's own args. For file args {experienceName, expValue} the result is
    // {namespaceName, userId, experienceName, expValue}. The userId stays empty in the shared
    // snapshot because it belongs to no single user.
    Json args = Json::object();
    args["namespaceName"] = "master";
    args["userId"] = "";
    for (auto it = job["args"].begin(); it != job["args"].end(); ++it) args[it.key()] = it.value();
    job["args"] = args;  // still an object here; turned into text when a user's copy is made
  }
}

// Actions that grant something, with their job pushes in the stored form.
std::vector<Action> ReadGrants(Reader& r, const char* key) {
  std::vector<Action> out = ReadActions(r, key);
  for (auto& a : out) NormaliseJobPush(a);
  return out;
}

// ---- one reader per file ----------------------------------------------------------------
// Each fills its part of the snapshot from the file's root object; nothing here looks at
// another file, so the readers run in any order.

void ReadBackend(Reader& r, MasterData& md) {
  const std::string& file = r.file();
  const Json& clients = r.Array("clients", true);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    Reader c(clients[i], file, Idx("/clients", i), r.ctx());
    // Braces evaluate their arguments from left to right, so a missing clientId is reported ahead
    // of a missing secretSha256.
    ClientInfo ci{c.Name("clientId"), c.Str("secretSha256")};
    if (ci.secretSha256.size() != 64)
      r.ctx().Fail(file, Idx("/clients", i) + "/secretSha256", "expected 64 hex digits");
    md.backend.clients.push_back(ci);
  }
  md.backend.accountNamespace = r.Name("accountNamespace");
  md.backend.accountKeyIds = r.Strings("accountKeyIds");
  md.backend.stampKeyId = r.Str("stampKeyId");
  {
    // The inner blocks end each section's reader before the next begins, so a stray key in
    // settings is reported ahead of any error in displays.
    Reader s(r.Object("settings"), file, "/settings", r.ctx());
    md.backend.currentAccessMode = s.Str("currentAccessMode");
    md.backend.globalAccessPoint = s.Str("globalAccessPoint");
    md.backend.gptModelName = s.Str("gptModelName");
  }
  {
    Reader d(r.Object("displays"), file, "/displays", r.ctx());
    md.backend.missionMenu = d.Strings("missionMenu");
    md.backend.rankingMenu = d.Strings("rankingMenu");
    md.backend.rouletteMenu = d.Strings("rouletteMenu");
  }
  {
    // The whole section may be left out: enable then reads as false and both messages as empty.
    Reader m(r.Object("maintenance"), file, "/maintenance", r.ctx());
    md.backend.maintenance = m.Bool("enable");
    Reader msg(m.Object("message"), file, "/maintenance/message", r.ctx());
    md.backend.maintenanceJp = msg.Str("jp", false);
    md.backend.maintenanceEn = msg.Str("en", false);
  }
  md.backend.photonRegionVersion = r.Int("photonRegionVersion", 1);
}

void ReadVersions(Reader& r, MasterData& md) {
  Reader b(r.Object("build"), r.file(), "/build", r.ctx());
  // Reports under the key's own path. If the key is missing, Str has already recorded that, and
  // the version error for the empty text is dropped by Ctx. The zero returned on failure never
  // reaches a finished snapshot, because the load fails.
  auto v = [&](const char* key) {
    std::string t = b.Str(key);
    auto n = ParseVersionText(t);
    if (!n) r.ctx().Fail(r.file(), std::string("/build/") + key, "expected a version like 1.0.0");
    return n.value_or(0);
  };
  md.backend.build.current = v("current");
  md.backend.build.warning = v("warning");
  md.backend.build.error = v("error");
  md.backend.userDataVersion = r.Int("userDataVersion", 1);
}

void ReadSchedule(Reader& r, MasterData& md) {
  const Json& evs = r.Array("events", true);
  for (std::size_t i = 0; i < evs.size(); ++i) {
    Reader e(evs[i], r.file(), Idx("/events", i), r.ctx());
    EventModel ev;
    ev.name = e.Name("name");
    ev.type = e.Str("type");
    if (ev.type != "season" && ev.type != "roulette" && ev.type != "limited")
      r.ctx().Fail(r.file(), Idx("/events", i) + "/type", "expected season, roulette or limited");
    // Either end may be left out and is then stored as 0, as Reader::Time does for absent times.
    ev.begin = e.Time("begin");
    ev.end = e.Time("end");
    md.events.push_back(ev);
  }
}

void ReadInventory(Reader& r, MasterData& md) {
  const std::string& file = r.file();
  const Json& invs = r.Array("inventories", true);
  for (std::size_t i = 0; i < invs.size(); ++i) {
    std::string p = Idx("/inventories", i);
    Reader ir(invs[i], file, p, r.ctx());
    InventoryModel inv;
    inv.name = ir.Name("name");
    const Json& items = ir.Array("items", true);
    if (items.size() > 100) r.ctx().Fail(file, p + "/items", "at most 100 models per inventory");
    // Declared inside the loop, so catalogue ids must be unique within one inventory but may
    // repeat across inventories.
    std::set<std::string> ids;
    for (std::size_t k = 0; k < items.size(); ++k) {
      Reader it(items[k], file, Idx(p + "/items", k), r.ctx());
      ItemModel m;
      m.name = it.Name("name");
      m.catalogueId = it.Str("catalogueId");
      m.stackingLimit = it.Int("stackingLimit", 1, true);
      m.allowMultipleStacks = it.Bool("allowMultipleStacks");
      m.sortValue = int(it.Int("sortValue", 0));
      m.expiresInSeconds = it.Int("expiresInSeconds", 0);
      m.tags = it.Strings("tags");
      if (m.stackingLimit < 1) r.ctx().Fail(file, Idx(p + "/items", k) + "/stackingLimit", "expected >= 1");
      // insert reports false in second when the id was already there, so the error points at the
      // later of the two models.
      if (!ids.insert(m.catalogueId).second)
        r.ctx().Fail(file, Idx(p + "/items", k) + "/catalogueId", "one model per catalogue entry");
      inv.items.push_back(m);
    }
    md.inventories.push_back(std::move(inv));
  }
}

void ReadStore(Reader& r, MasterData& md) {
  md.storeProducts = r.Strings("products");
  const Json& keys = r.Array("publicKeys", true);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Reader k(keys[i], r.file(), Idx("/publicKeys", i), r.ctx());
    StoreKey sk;
    sk.keyId = k.Name("keyId");
    auto raw = crypto::B64Decode(k.Str("publicKey"));
    // The length is checked on the decoded bytes, since an Ed25519 public key is 32 bytes long.
    // Text that is not base64 and a key of the wrong length give the same error.
    if (!raw || raw->size() != 32)
      r.ctx().Fail(r.file(), Idx("/publicKeys", i) + "/publicKey", "expected a base64 Ed25519 public key");
    sk.publicKey = raw.value_or("");
    md.storeKeys.push_back(sk);
  }
}

void ReadLimit(Reader& r, MasterData& md) {
  const Json& ls = r.Array("limits", true);
  for (std::size_t i = 0; i < ls.size(); ++i) {
    Reader l(ls[i], r.file(), Idx("/limits", i), r.ctx());
    LimitModel m;
    m.name = l.Name("name");
    m.metadata = l.Object("metadata");
    // Passes the limit's own reader on, so the reset keys sit next to name and counters in the
    // file and not in an object of their own.
    m.reset = ReadReset(l);
    m.counters = l.Strings("counters");
    md.limits.push_back(m);
  }
}

void ReadExperience(Reader& r, MasterData& md) {
  const Json& es = r.Array("experiences", true);
  for (std::size_t i = 0; i < es.size(); ++i) {
    Reader e(es[i], r.file(), Idx("/experiences", i), r.ctx());
    ExperienceModel m;
    m.name = e.Name("name");
    m.metadata = e.Object("metadata");
    m.defaultExperience = e.Int("defaultExperience", 0);
    m.defaultRankCap = e.Int("defaultRankCap", 1, true);
    m.maxRankCap = e.Int("maxRankCap", 1, true);
    const Json& t = e.Array("rankThresholds", true);
    for (const auto& v : t) {
      // A bad threshold is reported against the whole array and skipped, so the positions of later
      // ones would shift; that has no effect, since the load then fails.
      if (!v.is_number_integer()) r.ctx().Fail(r.file(), Idx("/experiences", i) + "/rankThresholds", "expected integers");
      else m.thresholds.push_back(v.get<int64_t>());
    }
    md.experiences.push_back(m);
  }
}

void ReadLottery(Reader& r, MasterData& md) {
  const std::string& file = r.file();
  const Json& ls = r.Array("lotteries", true);
  for (std::size_t i = 0; i < ls.size(); ++i) {
    Reader l(ls[i], file, Idx("/lotteries", i), r.ctx());
    LotteryModel m;
    m.name = l.Name("name");
    // Kept as a name and not resolved here, because the prize tables are read further down;
    // CheckLottery matches the two.
    m.prizeTable = l.Name("prizeTable");
    m.pickupPrizes = l.Strings("pickupPrizes");
    m.jobDrawable = l.Bool("jobDrawable");
    md.lotteries.push_back(m);
  }
  const Json& ts = r.Array("prizeTables", true);
  for (std::size_t i = 0; i < ts.size(); ++i) {
    std::string p = Idx("/prizeTables", i);
    Reader t(ts[i], file, p, r.ctx());
    PrizeTable pt;
    pt.name = t.Name("name");
    const Json& prizes = t.Array("prizes", true);
    for (std::size_t k = 0; k < prizes.size(); ++k) {
      Reader pr(prizes[k], file, Idx(p + "/prizes", k), r.ctx());
      Prize prize;
      prize.prizeId = pr.Name("prizeId");
      prize.weight = pr.Int("weight", 0, true);
      // Each weight must be at least 1, so a prize that could not be drawn by weight cannot be
      // listed. To retire a prize, remove it from the table.
      if (prize.weight < 1) r.ctx().Fail(file, Idx(p + "/prizes", k) + "/weight", "expected >= 1");
      prize.acquireActions = ReadGrants(pr, "acquireActions");
      // Kept in step with the list as prizes are added: weights 70, 25 and 5 raise the total by
      // 100. Code that changes the prizes after loading would have to change this sum too.
      pt.totalWeight += prize.weight;
      pt.prizes.push_back(std::move(prize));
    }
    md.prizeTables.push_back(std::move(pt));
  }
}

void ReadMission(Reader& r, MasterData& md) {
  const std::string& file = r.file();
  const Json& ns = r.Array("namespaces", true);
  for (std::size_t i = 0; i < ns.size(); ++i) {
    std::string p = Idx("/namespaces", i);
    Reader n(ns[i], file, p, r.ctx());
    MissionNamespace mn;
    mn.name = n.Name("name");
    const Json& cs = n.Array("counters", true);
    // The limit counts per namespace, so counters beyond 30 have to go into another one, and
    // whatever refers to them must then name that namespace.
    if (cs.size() > 30) r.ctx().Fail(file, p + "/counters", "at most 30 counters per namespace");
    for (std::size_t k = 0; k < cs.size(); ++k) {
      Reader c(cs[k], file, Idx(p + "/counters", k), r.ctx());
      CounterModel cm;
      cm.name = c.Name("name");
      cm.metadata = c.Object("metadata");
      cm.reset = ReadReset(c);
      cm.challengePeriodEvent = c.Name("challengePeriodEvent", false);
      mn.counters.push_back(cm);
    }
    const Json& gs = n.Array("groups", true);
    for (std::size_t k = 0; k < gs.size(); ++k) {
      std::string gp = Idx(p + "/groups", k);
      Reader g(gs[k], file, gp, r.ctx());
      MissionGroup mg;
      mg.name = g.Name("name");
      mg.metadata = g.Object("metadata");
      mg.reset = ReadReset(g);
      const Json& ts = g.Array("tasks", true);
      for (std::size_t t = 0; t < ts.size(); ++t) {
        Reader tr(ts[t], file, Idx(gp + "/tasks", t), r.ctx());
        TaskModel tm;
        tm.name = tr.Name("name");
        tm.metadata = tr.Object("metadata");
        tm.counterName = tr.Name("counterName");
        tm.targetValue = tr.Int("targetValue", 0, true);
        // Read as grants, not plain actions, so that job pushes are already in the stored form
        // when CheckMission validates them.
        tm.completeAcquireActions = ReadGrants(tr, "completeAcquireActions");
        tm.challengePeriodEvent = tr.Name("challengePeriodEvent", false);
        tm.premiseTask = tr.Name("premiseTask", false);
        mg.tasks.push_back(std::move(tm));
      }
      mn.groups.push_back(std::move(mg));
    }
    md.missions.push_back(std::move(mn));
  }
}

void ReadShowcase(Reader& r, MasterData& md) {
  const std::string& file = r.file();
  const Json& ss = r.Array("showcases", true);
  for (std::size_t i = 0; i < ss.size(); ++i) {
    std::string p = Idx("/showcases", i);
    Reader s(ss[i], file, p, r.ctx());
    ShowcaseModel sm;
    sm.name = s.Name("name");
    sm.metadata = s.Object("metadata");
    sm.salesPeriodEvent = s.Name("salesPeriodEvent", false);
    const Json& ds = s.Array("displayItems", true);
    for (std::size_t k = 0; k < ds.size(); ++k) {
      std::string dp = Idx(p + "/displayItems", k);
      Reader d(ds[k], file, dp, r.ctx());
      DisplayItem di;
      di.displayItemId = d.Name("displayItemId");
      di.salesPeriodEvent = d.Name("salesPeriodEvent", false);
      // The sales item gets its own reader with its own path. If salesItem is missing, the reader
      // wraps an empty object and its required name fails, so the item cannot be left out.
      Reader si(d.Object("salesItem"), file, dp + "/salesItem", r.ctx());
      di.salesItem.name = si.Name("name");
      di.salesItem.metadata = si.Object("metadata");
      // Prices are read as plain actions because a job push is not a consume action, and Check
      // refuses it in this list; the grants below do need their pushes normalised.
      di.salesItem.consumeActions = ReadActions(si, "consumeActions");
      di.salesItem.acquireActions = ReadGrants(si, "acquireActions");
      sm.displayItems.push_back(std::move(di));
    }
    md.showcases.push_back(std::move(sm));
  }
}

void ReadExchange(Reader& r, MasterData& md) {
  const std::string& file = r.file();
  const Json& rs = r.Array("rates", true);
  for (std::size_t i = 0; i < rs.size(); ++i) {
    Reader e(rs[i], file, Idx("/rates", i), r.ctx());
    RateModel rm;
    rm.name = e.Name("name");
    rm.metadata = e.Object("metadata");
    if (!GetString(rm.metadata, "type")) r.ctx().Fail(file, Idx("/rates", i) + "/metadata/type", "rates carry a type");
    // The scope is optional. Without it rm.itemName stays unset, and Check then refuses
    // "#{itemName}" anywhere in this rate. Asking for the key also marks it as seen, so an absent
    // scope costs nothing.
    if (e.Get("itemName")) {
      Reader ph(*e.Get("itemName"), file, Idx("/rates", i) + "/itemName", r.ctx());
      rm.itemName = PlaceholderScope{ph.Name("inventory"), ph.Str("tag", false)};
    }
    rm.consumeActions = ReadActions(e, "consumeActions");
    rm.acquireActions = ReadGrants(e, "acquireActions");
    md.rates.push_back(std::move(rm));
  }
}

void ReadDictionary(Reader& r, MasterData& md) {
  md.dictionary = r.Strings("entries");
  for (std::size_t i = 0; i < md.dictionary.size(); ++i)
    if (!IsValidName(md.dictionary[i])) r.ctx().Fail(r.file(), Idx("/entries", i), "not a valid name");
}

void ReadFormation(Reader& r, MasterData& md) {
  const Json& ms = r.Array("molds", true);
  for (std::size_t i = 0; i < ms.size(); ++i) {
    std::string p = Idx("/molds", i);
    Reader m(ms[i], r.file(), p, r.ctx());
    MoldModel mm;
    mm.name = m.Name("name");
    mm.capacity = m.Int("capacity", 1);
    mm.formName = m.Name("formName");
    const Json& slots = m.Array("slots", true);
    for (std::size_t k = 0; k < slots.size(); ++k) {
      Reader sl(slots[k], r.file(), Idx(p + "/slots", k), r.ctx());
      std::string name = sl.Name("name");
      // The map gives the limit for a slot name but loses the order of the file, so slotOrder
      // keeps the names in sequence beside it. Both must be filled together.
      mm.slotLimits[name] = sl.Int("maxCount", 1, true);
      mm.slotOrder.push_back(name);
    }
    md.molds.push_back(std::move(mm));
  }
}

// Operator mail.
void ReadInbox(Reader& r, MasterData& md) {
  const Json& gs = r.Array("globalMessages", true);
  for (std::size_t i = 0; i < gs.size(); ++i) {
    Reader g(gs[i], r.file(), Idx("/globalMessages", i), r.ctx());
    GlobalMessage gm;
    gm.name = g.Name("name");
    gm.metadata = g.Object("metadata");
    gm.readAcquireActions = ReadGrants(g, "readAcquireActions");
    gm.begin = g.Time("begin");
    gm.end = g.Time("end");
    gm.expiresInSeconds = g.Int("expiresInSeconds", 0);
    md.globalMessages.push_back(std::move(gm));
  }
}

void ReadStarter(Reader& r, MasterData& md) {
  // Plain actions are enough here because CheckStarter allows item and deposit actions alone, so
  // no job push can remain that would need normalising. Both grants and mails may be left out.
  md.starterGrants = ReadActions(r, "grants");
  const Json& ms = r.Array("mails");
  for (std::size_t i = 0; i < ms.size(); ++i) {
    Reader m(ms[i], r.file(), Idx("/mails", i), r.ctx());
    StarterMail sm;
    sm.metadata = m.Object("metadata");
    sm.readAcquireActions = ReadGrants(m, "readAcquireActions");
    sm.expiresInSeconds = m.Int("expiresInSeconds", 0);
    md.starterMails.push_back(std::move(sm));
  }
}

void ReadRanking(Reader& r, MasterData& md) {
  const Json& cs = r.Array("categories", true);
  for (std::size_t i = 0; i < cs.size(); ++i) {
    std::string p = Idx("/categories", i);
    Reader c(cs[i], r.file(), p, r.ctx());
    RankingCategory rc;
    rc.name = c.Name("name");
    rc.event = c.Name("event", false);
    rc.maxScore = c.Int("maxScore", 0, true);
    rc.maxIncrease = c.Int("maxIncrease", 0);
    rc.maxIncreasePerMinute = c.Int("maxIncreasePerMinute", 0);
    const Json& npcs = c.Array("npcs");
    for (std::size_t k = 0; k < npcs.size(); ++k) {
      Reader n(npcs[k], r.file(), Idx(p + "/npcs", k), r.ctx());
      NpcScore ns;
      ns.userId = n.Name("userId");
      ns.score = n.Int("score", 0, true);
      ns.metadata = n.Object("metadata");
      rc.npcs.push_back(std::move(ns));
    }
    md.rankings.push_back(std::move(rc));
  }
}

void ReadJobs(Reader& r, MasterData& md) {
  // Reads one rule list into out. All four lists accept the same set of keys, whether or not a
  // list uses them all, so a key such as mode is not reported as unknown on an item rule. Each
  // list must be present, though it may be empty.
  auto rules = [&](const char* key, std::vector<GrantRule>& out) {
    const Json& a = r.Array(key, true);
    for (std::size_t i = 0; i < a.size(); ++i) {
      Reader g(a[i], r.file(), Idx(std::string("/") + key, i), r.ctx());
      GrantRule gr;
      gr.namespaceName = g.Str("namespaceName", false);
      gr.name = g.Name("name");
      gr.maxPerJob = g.Int("maxPerJob", 0);
      gr.perDay = g.Int("perDay", 0);
      gr.perPeriod = g.Int("perPeriod", 0);
      gr.debugMaxPerJob = g.Int("debugMaxPerJob", 0);
      gr.mode = g.Str("mode", false);
      gr.max = g.Int("max", 0);
      gr.starsOf = g.Str("starsOf", false);
      out.push_back(gr);
    }
  };
  rules("acquireItem", md.jobs.acquireItem);
  rules("addMissionCounter", md.jobs.addMissionCounter);
  rules("setMissionCounter", md.jobs.setMissionCounter);
  rules("drawLottery", md.jobs.drawLottery);
  md.jobs.consumeInventories = r.Strings("consumeInventories");
  Reader e(r.Object("addExp"), r.file(), "/addExp", r.ctx());
  md.jobs.expName = e.Name("experienceName");
  md.jobs.expMaxPerJob = e.Int("maxPerJob", 1000);
  md.jobs.expPerDay = e.Int("perDay", 0);
  // The file gives seconds and the snapshot keeps milliseconds: the default of 600 becomes 600000.
  md.jobs.expGraceMs = e.Int("graceSeconds", 600) * 1000;
}

// ---- one check per file of what it names in the others ---------------------------------
// These run once every file has been read.

void CheckShowcase(const MasterData& md, Validator& v) {
  const std::string file = "showcase.json";
  for (std::size_t i = 0; i < md.showcases.size(); ++i) {
    const auto& s = md.showcases[i];
    std::string p = Idx("/showcases", i);
    v.Typed(file, p, s.metadata);
    v.EventKnown(file, p + "/salesPeriodEvent", s.salesPeriodEvent);
    for (std::size_t k = 0; k < s.displayItems.size(); ++k) {
      const auto& d = s.displayItems[k];
      std::string dp = Idx(p + "/displayItems", k) + "/salesItem";
      v.EventKnown(file, Idx(p + "/displayItems", k) + "/salesPeriodEvent", d.salesPeriodEvent);
      // An empty or absent consume list would make the item free, so at least one consume action
      // is required. Exchange rates have no such rule.
      if (d.salesItem.consumeActions.empty()) v.Fail(file, dp + "/consumeActions", "a display item has a price");
      for (std::size_t a = 0; a < d.salesItem.consumeActions.size(); ++a)
        v.Check(d.salesItem.consumeActions[a], true, Where::Display, file, Idx(dp + "/consumeActions", a), nullptr);
      for (std::size_t a = 0; a < d.salesItem.acquireActions.size(); ++a)
        v.Check(d.salesItem.acquireActions[a], false, Where::Display, file, Idx(dp + "/acquireActions", a), nullptr);
    }
  }
}

void CheckExchange(const MasterData& md, Validator& v) {
  const std::string file = "exchange.json";
  for (std::size_t i = 0; i < md.rates.size(); ++i) {
    const auto& rt = md.rates[i];
    std::string p = Idx("/rates", i);
    // Tested apart from the actions because a rate may declare a scope without using #{itemName};
    // the bad inventory would otherwise go unnoticed.
    if (rt.itemName && !md.FindInventory(rt.itemName->inventory))
      v.Fail(file, p + "/itemName/inventory", "unknown inventory");
    for (std::size_t a = 0; a < rt.consumeActions.size(); ++a)
      v.Check(rt.consumeActions[a], true, Where::Rate, file, Idx(p + "/consumeActions", a), &rt);
    // The position matters: index 0 is checked as RateFirstAcquire, so moving a draw behind
    // another acquire action turns a valid rate into an error. The rate itself is passed along so
    // that Check can compare its itemName scope.
    for (std::size_t a = 0; a < rt.acquireActions.size(); ++a)
      v.Check(rt.acquireActions[a], false, a == 0 ? Where::RateFirstAcquire : Where::Rate, file,
              Idx(p + "/acquireActions", a), &rt);
  }
}

void CheckLottery(const MasterData& md, Validator& v) {
  const std::string file = "lottery.json";
  for (std::size_t i = 0; i < md.lotteries.size(); ++i)
    if (!md.FindPrizeTable(md.lotteries[i].prizeTable))
      v.Fail(file, Idx("/lotteries", i) + "/prizeTable", "unknown prize table");
  // Walks the prize tables directly and not through the lotteries, so a table no lottery uses is
  // still checked.
  for (std::size_t i = 0; i < md.prizeTables.size(); ++i)
    for (std::size_t k = 0; k < md.prizeTables[i].prizes.size(); ++k)
      for (std::size_t a = 0; a < md.prizeTables[i].prizes[k].acquireActions.size(); ++a)
        v.Check(md.prizeTables[i].prizes[k].acquireActions[a], false, Where::Prize, file,
                Idx(Idx(Idx("/prizeTables", i) + "/prizes", k) + "/acquireActions", a), nullptr);
}

void CheckMission(const MasterData& md, Validator& v) {
  const std::string file = "mission.json";
  for (std::size_t i = 0; i < md.missions.size(); ++i) {
    const auto& mn = md.missions[i];
    std::string p = Idx("/namespaces", i);
    for (std::size_t k = 0; k < mn.counters.size(); ++k)
      v.EventKnown(file, Idx(p + "/counters", k) + "/challengePeriodEvent", mn.counters[k].challengePeriodEvent);
    for (std::size_t g = 0; g < mn.groups.size(); ++g) {
      const auto& mg = mn.groups[g];
      for (std::size_t t = 0; t < mg.tasks.size(); ++t) {
        const auto& tm = mg.tasks[t];
        std::string tp = Idx(Idx(p + "/groups", g) + "/tasks", t);
        // Task counters are looked up in the namespace that holds the group, so a task cannot
        // follow a counter from another namespace.
        if (!mn.FindCounter(tm.counterName)) v.Fail(file, tp + "/counterName", "unknown counter");
        // The premise must be a task of the same group. An empty name means the task has none.
        if (!tm.premiseTask.empty() && !mg.Find(tm.premiseTask)) v.Fail(file, tp + "/premiseTask", "unknown task");
        v.EventKnown(file, tp + "/challengePeriodEvent", tm.challengePeriodEvent);
        for (std::size_t a = 0; a < tm.completeAcquireActions.size(); ++a)
          v.Check(tm.completeAcquireActions[a], false, Where::Task, file, Idx(tp + "/completeAcquireActions", a),
                  nullptr);
      }
    }
  }
}

void CheckInbox(const MasterData& md, Validator& v) {
  for (std::size_t i = 0; i < md.globalMessages.size(); ++i)
    for (std::size_t a = 0; a < md.globalMessages[i].readAcquireActions.size(); ++a)
      v.Check(md.globalMessages[i].readAcquireActions[a], false, Where::Mail, "inbox.json",
              Idx(Idx("/globalMessages", i) + "/readAcquireActions", a), nullptr);
}

void CheckStarter(const MasterData& md, Validator& v) {
  const std::string file = "starter.json";
  for (std::size_t i = 0; i < md.starterMails.size(); ++i)
    for (std::size_t a = 0; a < md.starterMails[i].readAcquireActions.size(); ++a)
      v.Check(md.starterMails[i].readAcquireActions[a], false, Where::Mail, file,
              Idx(Idx("/mails", i) + "/readAcquireActions", a), nullptr);
  for (std::size_t a = 0; a < md.starterGrants.size(); ++a) {
    const auto& g = md.starterGrants[a];
    // Refuses other actions even if they are valid grants elsewhere, such as counter increases or
    // job pushes. Starter mails above have no such restriction and can carry those instead.
    if (g.action != "Gs2Inventory:AcquireItemSetByUserId" && g.action != "Gs2Money:DepositByUserId")
      v.Fail(file, Idx("/grants", a) + "/action", "starter grants give items or coins");
    else
      v.Check(g, false, Where::Starter, file, Idx("/grants", a), nullptr);
  }
}

void CheckRanking(const MasterData& md, Validator& v) {
  const std::string file = "ranking.json";
  for (std::size_t i = 0; i < md.rankings.size(); ++i) {
    v.EventKnown(file, Idx("/categories", i) + "/event", md.rankings[i].event);
    for (std::size_t k = 0; k < md.rankings[i].npcs.size(); ++k) {
      const Json& meta = md.rankings[i].npcs[k].metadata;
      static const char* kKeys[] = {"playerName", "flag", "skinId", "acces", "matchCount", "firstCount"};
      // The size test comes first because it bounds the loop: with exactly six members, n cannot
      // run past the end of kKeys.
      bool ok = meta.size() == 6;
      std::size_t n = 0;
      // Compares keys by position, which works because this JSON type keeps the order of the file.
      // The same six keys in another order fail, since key order is part of the format. The loop
      // stops at the first mismatch.
      for (auto it = meta.begin(); it != meta.end() && ok; ++it, ++n) ok = it.key() == kKeys[n];
      if (!ok)
        v.Fail(file, Idx(Idx("/categories", i) + "/npcs", k) + "/metadata",
               "NPC metadata has playerName, flag, skinId, acces, matchCount, firstCount in order");
    }
  }
}

// Job rules name real models.
void CheckJobs(const MasterData& md, Validator& v) {
  const std::string file = "jobs.json";
  for (std::size_t i = 0; i < md.jobs.acquireItem.size(); ++i) {
    // The inventory is fixed: acquire rules name items of "Item", and the rule's namespaceName
    // plays no part in this check.
    const InventoryModel* inv = md.FindInventory("Item");
    if (!inv || !inv->Find(md.jobs.acquireItem[i].name))
      v.Fail(file, Idx("/acquireItem", i) + "/name", "not an \"Item\" model");
  }
  // Both counter lists share the lookup; the address of the list tells which one is in hand, for
  // the error path and for the mode rule. An empty namespaceName does not fall back to "master"
  // here, unlike in mission actions.
  for (auto* list : {&md.jobs.addMissionCounter, &md.jobs.setMissionCounter}) {
    const char* key = list == &md.jobs.addMissionCounter ? "/addMissionCounter" : "/setMissionCounter";
    for (std::size_t i = 0; i < list->size(); ++i) {
      const auto& gr = (*list)[i];
      const MissionNamespace* mn = md.FindMission(gr.namespaceName);
      if (!mn || !mn->FindCounter(gr.name)) v.Fail(file, Idx(key, i) + "/name", "unknown counter");
      // Only set rules need a mode; an add rule may leave it empty and is not tested.
      if (list == &md.jobs.setMissionCounter && gr.mode != "bits" && gr.mode != "max")
        v.Fail(file, Idx(key, i) + "/mode", "expected bits or max");
    }
  }
  for (std::size_t i = 0; i < md.jobs.drawLottery.size(); ++i) {
    // Existing is not enough: the lottery must also set jobDrawable, which defaults to false. A
    // lottery is thus closed to jobs until its entry in lottery.json opts in.
    const LotteryModel* l = md.FindLottery(md.jobs.drawLottery[i].name);
    if (!l || !l->jobDrawable) v.Fail(file, Idx("/drawLottery", i) + "/name", "not a job-drawable lottery");
  }
  for (const auto& inv : md.jobs.consumeInventories)
    if (!md.FindInventory(inv)) v.Fail(file, "/consumeInventories", "unknown inventory " + inv);
  if (!md.FindExperience(md.jobs.expName)) v.Fail(file, "/addExp/experienceName", "unknown experience");
}

// The reader insists that the slots key is present but accepts an empty array; this catches the
// empty one.
void CheckFormation(const MasterData& md, Validator& v) {
  for (std::size_t i = 0; i < md.molds.size(); ++i)
    if (md.molds[i].slotLimits.empty()) v.Fail("formation.json", Idx("/molds", i) + "/slots", "no slots");
}

// Covers what the reader lets through: a stampKeyId that is present but empty, and an
// accountKeyIds list that is absent or empty. Both are reported under the stampKeyId path.
void CheckBackend(const MasterData& md, Validator& v) {
  if (md.backend.stampKeyId.empty() || md.backend.accountKeyIds.empty())
    v.Fail("backend.json", "/stampKeyId", "key ids are required");
}

// ---- the files ------------------------------------------------------------------------

struct MasterFile {
  const char* name;
  void (*read)(Reader&, MasterData&);
};

// Every file of the folder, read in this order (the first error found is the one reported).
constexpr MasterFile kFiles[] = {
    {"backend.json", ReadBackend},     {"versions.json", ReadVersions},     {"schedule.json", ReadSchedule},
    {"inventory.json", ReadInventory}, {"store.json", ReadStore},           {"limit.json", ReadLimit},
    {"experience.json", ReadExperience}, {"lottery.json", ReadLottery},     {"mission.json", ReadMission},
    {"showcase.json", ReadShowcase},   {"exchange.json", ReadExchange},     {"dictionary.json", ReadDictionary},
    {"formation.json", ReadFormation}, {"inbox.json", ReadInbox},           {"starter.json", ReadStarter},
    {"ranking.json", ReadRanking},     {"jobs.json", ReadJobs},
};

// What the files name in one another, checked in this order once all are read.
constexpr void (*kChecks[])(const MasterData&, Validator&) = {
    CheckShowcase, CheckExchange, CheckLottery, CheckMission, CheckInbox,     CheckStarter,
    CheckRanking,  CheckJobs,     CheckFormation, CheckBackend,
};

}  // namespace

// ---- loader -----------------------------------------------------------------------------

std::shared_ptr<const MasterData> LoadMasterData(const std::string& dir, std::string* error) {
  auto md = std::make_shared<MasterData>();
  Ctx ctx;
  for (const MasterFile& f : kFiles) {
    Json j;
    // A file that cannot be read or parsed is skipped and the loop goes on, but the load has
    // already failed at this point; later files cannot change the reported error.
    if (!ReadFile(dir, f.name, j, ctx, md->contentSha)) continue;
    // Lives for one turn of the loop. Its destructor reports unknown top-level keys of this file
    // before the next file is opened, and for the last file before ctx.ok() is tested below.
    Reader r(j, f.name, "", ctx);
    f.read(r, *md);
  }
  // The cross-file checks run only on cleanly read data. After a read error some lists may be
  // incomplete, and names missing from them would look unknown although the files are right.
  if (ctx.ok()) {
    Validator v{*md, ctx};
    for (auto check : kChecks) check(*md, v);
  }
  if (!ctx.ok()) {
    if (error) *error = ctx.error;
    return nullptr;
  }
  // Turns into a pointer to const, so holders of the snapshot can share it without changing it.
  // Pointers from the Find methods stay valid as long as one of these shared pointers is kept.
  return md;
}

}  // namespace svc::backend
