/*
 * Keeps the player's flags, named entries stored on the backend, in step with a local copy.
 * Initalize loads the full list when needed, and AddEntries sends only names not yet held, then
 * appends what the backend answers. Both mark the player record dirty. GsFlagSender sets one flag
 * from a component, saves, and then raises its event.
 */
#include "game/backend/core/gs_dictionary.h"

#include <algorithm>
#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/text/format.h"
#include "game/backend/core/custom_client.h"
#include "game/backend/core/gs_manager.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

ENGINE_REGISTER_COMPONENT(GsFlagSender, "GsFlagSender");

namespace {

// Elements that are not objects are skipped. A missing name becomes empty text and a missing time
// 0.
std::vector<GsDictionary::EntryData::Entry> ToEntries(const GsJson& list) {
  std::vector<GsDictionary::EntryData::Entry> out;
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    if (!e.is_object()) continue;
    out.push_back({e.value("Name", std::string()), e.value("AcquiredAt", std::int64_t(0))});
  }
  return out;
}

// Returns a reference into the result, so it is valid only while the result lives. The static
// empty array gives the fallback a lasting address.
const GsJson& Items(const GsJson& result) {
  static const GsJson none = GsJson::array();
  auto it = result.find("Items");
  return it != result.end() && it->is_array() ? *it : none;
}

}  // namespace

// Replaces the whole list, while AddEntries appends to it.
void GsDictionary::EntryData::Import(const GsJson& entries) { entrys = ToEntries(entries); }

engine::Routine GsDictionary::EntryData::AddEntry(std::string entryName) {
  std::vector<std::string> names(1, std::move(entryName));
  co_await AddEntries(std::move(names));
}

// With "a" already held, a request for "a" and "b" sends just "b". If nothing is left, no call is
// made.
engine::Routine GsDictionary::EntryData::AddEntries(std::vector<std::string> entryNames) {
  entryNames.erase(std::remove_if(entryNames.begin(), entryNames.end(),
                                  [this](const std::string& n) { return IsEntry(n); }),
                   entryNames.end());
  GsDictionary* dictionary = instance();
  if (entryNames.empty() || !dictionary) co_return;
  // The handler captures this object, which must therefore outlive the wait. Entries come from the
  // answer and not from the requested names, so after a failure the local copy is unchanged.
  co_await dictionary->AddEntries(
      [this](const GsJson& result) {
        for (auto& e : ToEntries(Items(result))) entrys.push_back(std::move(e));
        if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
      },
      std::move(entryNames));
}

GsDictionary* GsDictionary::instance() {
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? &m->dictionary : nullptr;
}

GsDictionary::EntryData* GsDictionary::masterFlags() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->masterFlags : nullptr;
}

engine::Routine GsDictionary::Initalize() {
  // A taken-over account starts on this installation with the saved versions of a new player,
  // but its flags were set on the old one: they are read, so they count here too.
  if (isDataDirty() && (!isNewUser() || isTakeover())) co_await UpdateMasterFlags();
}

// The import runs only on a successful answer, so a failed read leaves the earlier flags in place.
engine::Routine GsDictionary::UpdateMasterFlags() {
  engine::Log::Info("Gs2 フラグ取得");
  co_await ListEntries([](const GsJson& result) {
    if (EntryData* flags = masterFlags()) flags->Import(Items(result));
    if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
  });
}

engine::Routine GsDictionary::ListEntries(std::function<void(const GsJson&)> onResult) {
  co_await Send([](svc::backend::CallOptions o) {
    return gs2()->dictionary().listEntries({{"namespaceName", GsSetting::commonNamespaceName}}, std::move(o));
  }, true, std::move(onResult));
}

engine::Routine GsDictionary::AddEntries(std::function<void(const GsJson&)> onResult,
                                         std::vector<std::string> entryNames) {
  std::string names;
  // The joined text, such as "a,b", is only for the log; the call itself gets the list.
  for (const auto& n : entryNames) names += (names.empty() ? "" : ",") + n;
  engine::Log::Info(engine::text::Format("GsDictionary.AddEntries > {0}", names));
  busyCount(busyCount() + 1);
  // Captures the names by copy because a retry runs this again. The user id is read anew each
  // time.
  Starter start = [entryNames](svc::backend::CallOptions o) {
    return gs2Custom()->Dictionary.AddEntries(std::move(o), GsSetting::commonNamespaceName, userId(), entryNames);
  };
  co_await Send(start, true, std::move(onResult));
  if (!isError()) busyCount(busyCount() - 1);
}

// ---- GsFlagSender ---------------------------------------------------------------------------

bool GsFlagSender::IsComplated() const {
  const GsDictionary::EntryData* flags = GsDictionary::masterFlags();
  return flags && flags->IsEntry(entryName);
}

// A flag already held raises the event at once and returns an empty handle, with no backend call
// and no save.
engine::RoutineHandle GsFlagSender::SendEntry() {
  if (IsComplated()) {
    onComplated.Invoke();
    return {};
  }
  return StartRoutine(Record());
}

engine::Routine GsFlagSender::Record() {
  if (GsDictionary::EntryData* flags = GsDictionary::masterFlags()) co_await flags->AddEntry(entryName);
  // A failed request does not throw, so success is judged by the error state and by the flag now
  // being in the local copy.
  if (GsManager::IsError() || !IsComplated()) co_return;
  // Saved before the event, so listeners run after the save call.
  if (UserManager* m = UserManager::instance()) m->Save();
  onComplated.Invoke();
}

void GsFlagSender::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("entryName", entryName);
}
