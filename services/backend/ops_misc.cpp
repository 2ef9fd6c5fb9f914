// Schedule, version, dictionary, formation and script operations.
#include "services/backend/dispatcher.h"
#include "services/backend/op_util.h"
#include "services/backend/service.h"

namespace svc::backend {
namespace {

// ---- schedule ---------------------------------------------------------------------------

Json DescribeEvents(OpContext& ctx) {
  // Lists every event without comparing it to the current time, so past and future ones are
  // included and the reader has to judge by begin and end.
  ctx.args.Done();
  Json items = Json::array();
  for (const auto& e : ctx.md.events) {
    Json meta = Json::object();
    meta["type"] = e.type;
    Json j = Json::object();
    j["Name"] = e.name;
    j["Metadata"] = Dump(meta);
    j["AbsoluteBegin"] = e.begin;
    j["AbsoluteEnd"] = e.end;
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

// ---- version ----------------------------------------------------------------------------

Json VersionRecord(int64_t n) {
  // Unpacks a version stored as one number with two decimal digits each for minor and micro. 10203
  // becomes 1.2.3 and 10100 becomes 1.1.0. A minor or micro of 100 or more would carry over into
  // the part above it.
  Json v = Json::object();
  v["Major"] = n / 10000;
  v["Minor"] = n / 100 % 100;
  v["Micro"] = n % 100;
  return v;
}

Json VersionModel(const std::string& name, const std::string& metadata, int64_t warning,
                  int64_t error, int64_t current) {
  Json j = Json::object();
  j["Name"] = name;
  j["Metadata"] = metadata;
  j["WarningVersion"] = VersionRecord(warning);
  j["ErrorVersion"] = VersionRecord(error);
  j["CurrentVersion"] = VersionRecord(current);
  return j;
}

// Besides the three versions, this is how clients get their settings: maintenance state, service
// versions, menu switches and access data are packed as JSON text into the Metadata of the
// MasterVersion entry. It can be called without a session, so ctx.userId may be empty.
Json ListVersionModels(OpContext& ctx) {
  ctx.args.Done();
  const BackendSettings& b = ctx.md.backend;
  bool maintenance = b.maintenance;
  // Works on a local copy, so an override changes this answer only and leaves the configured
  // setting as it was.
  ctx.svc.MaintenanceOverride(&maintenance);
  Json meta = Json::object();
  Json m = Json::object();
  m["enable"] = maintenance;
  Json msg = Json::object();
  msg["jp"] = b.maintenanceJp;
  msg["en"] = b.maintenanceEn;
  m["message"] = msg;
  meta["maintenance"] = m;
  Json v = Json::object();
  // The JSON key and the name passed to ServiceVersion are the same string, so renaming one here
  // changes what clients look up. photonRegion is set apart because its version comes from the
  // settings.
  for (const char* s : {"showcase", "lottery", "exchange", "schedule", "inbox", "inventory", "mission"})
    v[s] = ctx.svc.ServiceVersion(s);
  v["photonRegion"] = b.photonRegionVersion;
  meta["versions"] = v;
  Json d = Json::object();
  d["missionMenu"] = b.missionMenu;
  d["rankingMenu"] = b.rankingMenu;
  d["rouletteMenu"] = b.rouletteMenu;
  meta["displays"] = d;
  Json s = Json::object();
  s["currentAccessMode"] = b.currentAccessMode;
  s["globalAccessPoint"] = b.globalAccessPoint;
  // The game never holds the chat service key: it gets a ticket the relay accepts.
  s["gptApiKey"] = ctx.userId.empty() ? std::string() : ctx.svc.MakeChatTicket(ctx.userId);
  s["gptModelName"] = b.gptModelName;
  meta["settings"] = s;

  Json items = Json::array();
  int64_t mv = ctx.svc.MasterVersion();
  int64_t uv = ctx.svc.UserDataVersion();
  // The first two entries have warning and error thresholds of zero and carry only a current
  // version; the thresholds for BuildVersion come from the settings.
  items.push_back(VersionModel("MasterVersion", Dump(meta), 0, 0, mv));
  items.push_back(VersionModel("UserDataVersion", "", 0, 0, uv));
  items.push_back(VersionModel("BuildVersion", "", b.build.warning, b.build.error, b.build.current));
  return ListOf(std::move(items));
}

Json AcceptVersion(OpContext& ctx) {
  std::string name = ctx.args.Name("versionName");
  ctx.args.Done();
  // OR REPLACE acts on a unique key: with one over user_id and version_name, a second accept
  // renews accepted_at instead of adding another row.
  Stmt s = ctx.db.Prep(
      "INSERT OR REPLACE INTO version_accepts(user_id, version_name, accepted_at) VALUES(?, ?, ?)");
  s.Args(ctx.userId, name, ctx.now).Run();
  Json item = Json::object();
  item["UserId"] = ctx.userId;
  item["VersionName"] = name;
  return ItemOf(item);
}

// ---- dictionary -------------------------------------------------------------------------

Json EntryRecord(const std::string& user, const std::string& name, int64_t at) {
  Json j = Json::object();
  j["EntryId"] = ResourceId("master", "entry", name);
  j["UserId"] = user;
  j["Name"] = name;
  j["AcquiredAt"] = at;
  return j;
}

// The two paging arguments are read but their values are dropped, so the answer holds all of the
// user's entries in the order they were added.
Json ListEntries(OpContext& ctx) {
  ctx.args.OptStr("pageToken");
  ctx.args.OptInt("limit", 1, 1000);
  ctx.args.Done();
  Stmt s = ctx.db.Prep(
      "SELECT name, acquired_at FROM dictionary_entries WHERE user_id = ? ORDER BY seq");
  s.Args(ctx.userId);
  Json items = Json::array();
  while (s.Step()) items.push_back(EntryRecord(ctx.userId, s.Text(0), s.Int(1)));
  return ListOf(std::move(items));
}

// Adding an entry the user already has is not an error. It returns the original time, so a
// repeated call gives the same answer, and a name that appears twice in one call finds the row
// inserted a moment before. An empty list is valid and returns no items.
Json AddEntries(OpContext& ctx) {
  auto named = ctx.args.OptStr("userId");
  const Json* names = ctx.args.Raw("entryModelNames");
  ctx.args.Done();
  RequireSelf(ctx, named, "addEntries");
  if (!names || !names->is_array() || names->size() > 20) Fail(ErrorCode::badRequest, "names");
  Json items = Json::array();
  for (const auto& n : *names) {
    if (!n.is_string()) Fail(ErrorCode::badRequest, "name");
    std::string name = n.get<std::string>();
    // Only names listed in the master data are accepted, which also keeps arbitrary text out of
    // the table.
    bool known = false;
    for (const auto& e : ctx.md.dictionary) known |= e == name;
    if (!known) Fail(ErrorCode::notFound, "no such entry");
    Stmt s = ctx.db.Prep("SELECT acquired_at FROM dictionary_entries WHERE user_id = ? AND name = ?");
    s.Args(ctx.userId, name);
    // Starts as the current time for a new entry and is overwritten with the stored time if the
    // entry exists.
    int64_t at = ctx.now;
    if (s.Step()) {
      at = s.Int(0);
    } else {
      // The subquery gives each user a separate running number, which ListEntries sorts by. For
      // the first entry MAX is NULL, so COALESCE turns it into 0 and seq becomes 1; after a
      // highest value of 7 the next is 8.
      Stmt i = ctx.db.Prep(
          "INSERT INTO dictionary_entries(user_id, name, acquired_at, seq) VALUES(?1, ?2, ?3, "
          "(SELECT COALESCE(MAX(seq), 0) + 1 FROM dictionary_entries WHERE user_id = ?1))");
      i.Args(ctx.userId, name, ctx.now).Run();
    }
    items.push_back(EntryRecord(ctx.userId, name, at));
  }
  return ListOf(std::move(items));
}

// ---- formation --------------------------------------------------------------------------

const MoldModel& Mold(OpContext& ctx, const std::string& name) {
  const MoldModel* m = ctx.md.FindMold(name);
  if (!m) Fail(ErrorCode::notFound, "no such mold");
  return *m;
}

// Builds the answer for both GetForm and SetForm, so reading and saving return the same shape. The
// slots go out as they are given and must already have the stored key names. The form model
// appears twice, once inside MoldModel and once at the top level.
Json FormAnswer(OpContext& ctx, const MoldModel& mold, int64_t index, const Json& slots) {
  Json item = Json::object();
  item["Name"] = mold.name;
  item["Index"] = index;
  item["Slots"] = slots;
  Json moldRec = Json::object();
  moldRec["Name"] = mold.name;
  moldRec["UserId"] = ctx.userId;
  moldRec["Capacity"] = mold.capacity;
  Json formModel = Json::object();
  formModel["Name"] = mold.formName;
  formModel["Metadata"] = "";
  Json slotModels = Json::array();
  // Slot models describe which slots the mold has, in configured order, and do not depend on what
  // the user has filled in.
  for (const auto& n : mold.slotOrder) {
    Json sm = Json::object();
    sm["Name"] = n;
    sm["PropertyRegex"] = ".*";
    sm["Metadata"] = "";
    slotModels.push_back(sm);
  }
  formModel["Slots"] = slotModels;
  Json moldModel = Json::object();
  moldModel["Name"] = mold.name;
  moldModel["Metadata"] = "";
  moldModel["InitialMaxCapacity"] = mold.capacity;
  moldModel["MaxCapacity"] = mold.capacity;
  moldModel["FormModel"] = formModel;
  Json out = Json::object();
  out["Item"] = item;
  out["Mold"] = moldRec;
  out["MoldModel"] = moldModel;
  out["FormModel"] = formModel;
  return out;
}

// A form that was never saved is not an error: it comes back with an empty slot list.
Json GetForm(OpContext& ctx) {
  std::string moldName = ctx.args.Name("moldName");
  int64_t index = ctx.args.Int("index", 0, 1000);
  ctx.args.Done();
  const MoldModel& mold = Mold(ctx, moldName);
  Stmt s = ctx.db.Prep("SELECT slots FROM forms WHERE user_id = ? AND mold = ? AND idx = ?");
  s.Args(ctx.userId, mold.name, index);
  Json slots = Json::array();
  // Stored text that does not parse is treated like an empty form, so one bad row does not make
  // the call fail.
  if (s.Step()) slots = ParseJson(s.Text(0)).value_or(Json::array());
  return FormAnswer(ctx, mold, index, slots);
}

// Replaces the whole form; there is no merging with the slots saved before. All slots are checked
// before the single write at the end, so a rejected slot leaves the old form in place. Missing or
// null slots store an empty list, which clears the form.
Json SetForm(OpContext& ctx) {
  auto named = ctx.args.OptStr("userId");
  std::string moldName = ctx.args.Name("moldName");
  int64_t index = ctx.args.Int("index", 0, 1000);
  const Json* slots = ctx.args.Raw("slots");
  ctx.args.Done();
  RequireSelf(ctx, named, "setFormByUserId");
  const MoldModel& mold = Mold(ctx, moldName);
  // Indexes start at 0, so a mold with capacity 5 accepts 0 to 4.
  if (index >= mold.capacity) Fail(ErrorCode::badRequest, "form index");
  Json stored = Json::array();
  std::map<std::string, int64_t> counts;
  if (slots && !slots->is_null()) {
    if (!slots->is_array()) Fail(ErrorCode::badRequest, "slots");
    for (const auto& sl : *slots) {
      auto name = GetString(sl, "name");
      auto property = GetString(sl, "propertyId");
      auto metadata = GetString(sl, "metadata");
      // A slot has either exactly name and propertyId, or those two plus metadata as a string.
      // With three keys and no readable metadata, the third key is an unknown one or has the wrong
      // type.
      if (!name || !property || !sl.is_object() || sl.size() > 3 || (sl.size() == 3 && !metadata))
        Fail(ErrorCode::badRequest, "slot");
      auto limit = mold.slotLimits.find(*name);
      if (limit == mold.slotLimits.end()) Fail(ErrorCode::badRequest, "slot name");
      // The counter is raised before the comparison, so with a limit of 2 the third slot of the
      // same name is refused. Each name has its own limit.
      if (++counts[*name] > limit->second) Fail(ErrorCode::badRequest, "too many slots");
      std::string meta = metadata.value_or("");
      if (meta.size() > 4096 || property->size() > 128) Fail(ErrorCode::badRequest, "slot size");
      if (!meta.empty()) {
        // Parsed only to check that it is valid JSON; the text is stored exactly as the client
        // sent it.
        auto parsed = ParseJson(meta);
        if (!parsed) Fail(ErrorCode::badRequest, "slot metadata not JSON");
      }
      // The input uses lower-case keys and the stored record capitalised ones. That is the form
      // clients get back, so GetForm can return the stored array without converting it.
      Json rec = Json::object();
      rec["Name"] = *name;
      rec["PropertyId"] = *property;
      rec["Metadata"] = meta;
      stored.push_back(rec);
    }
  }
  Stmt s = ctx.db.Prep(
      "INSERT OR REPLACE INTO forms(user_id, mold, idx, slots, updated_at) VALUES(?, ?, ?, ?, ?)");
  s.Args(ctx.userId, mold.name, index, Dump(stored), ctx.now).Run();
  return FormAnswer(ctx, mold, index, stored);
}

// ---- script -----------------------------------------------------------------------------

Json DescribeScripts(OpContext& ctx) {
  ctx.args.Done();
  Json items = Json::array();
  // Has to match kPushable in ops_jobs.cpp: a name missing here could still be pushed, and an
  // extra one would be announced but refused at push.
  for (const char* name : {"AcquireItem", "ConsumeItems", "AddMissionCounter", "SetMissionCounter",
                           "AddExp", "DeleteLimitCounter", "DrawLottery", "DeleteAccount"}) {
    Json j = Json::object();
    j["ScriptId"] = ResourceId("master", "script", name);
    j["Name"] = name;
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

}  // namespace

// The three operations open to Either can answer without a user; the others read or write rows by
// ctx.userId and need a session. The boolean is true for accept, addEntries and setFormByUserId,
// whose handlers write to the database.
void RegisterMiscOps(OpRegistry& r) {
  r.Add({"schedule", "describeEvents", Access::Either, false, {"master"}, DescribeEvents});
  r.Add({"version", "listVersionModels", Access::Either, false, {"master"}, ListVersionModels});
  r.Add({"version", "accept", Access::Session, true, {"master"}, AcceptVersion});
  r.Add({"dictionary", "listEntries", Access::Session, false, {"master"}, ListEntries});
  r.Add({"dictionary", "addEntries", Access::Session, true, {"master"}, AddEntries});
  r.Add({"formation", "getForm", Access::Session, false, {"master"}, GetForm});
  r.Add({"formation", "setFormByUserId", Access::Session, true, {"master"}, SetForm});
  r.Add({"script", "describeScripts", Access::Either, false, {"master"}, DescribeScripts});
}

}  // namespace svc::backend
