/*
 * Fetches the version models, decides whether this build may go on, and stores the accepted answer
 * in versionData, from which settings() and displays() serve the rest of the game.
 * CheckServerVersion does the deciding in a fixed order: maintenance, refused build, outdated
 * build, then storing. CheckUpdateVersion repeats it once the stored data has expired and offers a
 * restart if UserGs2 then reports something dirty. The dialogs answer through callbacks, which the
 * check waits for before it reports.
 */
#include "game/backend/core/gs_version.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/date_string.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/presentation/message_dialog.h"
#include "game/playerdata/user_gs2.h"

namespace {

GsVersion* gInstance = nullptr;

const GsJson* Find(const GsJson& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// A missing key or a value of another kind leaves out as it was, which is how the defaults of the
// records survive incomplete metadata. A showcase of "3" written as text, for instance, keeps the
// old number.
template <class T>
void Read(const GsJson& j, const char* key, T& out) {
  const GsJson* v = Find(j, key);
  if (!v) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (v->is_string()) out = v->get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v->is_boolean()) out = v->get<bool>();
  } else {
    if (v->is_number_integer()) out = v->get<T>();
  }
}

// An empty array is a valid answer and clears the default list, while a missing key keeps it.
// Elements that aren't strings are skipped.
void ReadList(const GsJson& j, const char* key, std::vector<std::string>& out) {
  const GsJson* v = Find(j, key);
  if (!v || !v->is_array()) return;
  out.clear();
  for (const auto& e : *v)
    if (e.is_string()) out.push_back(e.get<std::string>());
}

// The pointer leads into models, which must outlive it.
const GsJson* FirstModel(const GsJson& models, const std::string& name) {
  const GsJson* items = Find(models, "Items");
  if (!items || !items->is_array()) return nullptr;
  for (const auto& m : *items)
    if (m.is_object() && m.value("Name", std::string()) == name) return &m;
  return nullptr;
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------

std::string GsVersion::VersionMetadata::Maintenance::localizedMessage() const {
  return LocalizationString::currentLangage() == LocalizationService::Language::Japanese ? jp : en;
}

// Each section is optional and falls back to its defaults; only text that isn't a JSON object
// fails as a whole.
std::optional<GsVersion::VersionMetadata> GsVersion::VersionMetadata::Parse(const std::string& json) {
  auto j = GsJson::parse(json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  VersionMetadata m;
  if (const GsJson* mt = Find(j, "maintenance"); mt && mt->is_object()) {
    Read(*mt, "enable", m.maintenance.enable);
    if (const GsJson* msg = Find(*mt, "message"); msg && msg->is_object()) {
      Read(*msg, "jp", m.maintenance.jp);
      Read(*msg, "en", m.maintenance.en);
    }
  }
  if (const GsJson* v = Find(j, "versions"); v && v->is_object()) {
    Versions& o = m.versions;
    Read(*v, "showcase", o.showcase);
    Read(*v, "lottery", o.lottery);
    Read(*v, "exchange", o.exchange);
    Read(*v, "schedule", o.schedule);
    Read(*v, "inbox", o.inbox);
    Read(*v, "inventory", o.inventory);
    Read(*v, "mission", o.mission);
    Read(*v, "photonRegion", o.photonRegion);
  }
  if (const GsJson* d = Find(j, "displays"); d && d->is_object()) {
    ReadList(*d, "missionMenu", m.displays.missionMenu);
    ReadList(*d, "rankingMenu", m.displays.rankingMenu);
    ReadList(*d, "rouletteMenu", m.displays.rouletteMenu);
  }
  if (const GsJson* s = Find(j, "settings"); s && s->is_object()) {
    Read(*s, "currentAccessMode", m.settings.currentAccessMode);
    Read(*s, "globalAccessPoint", m.settings.globalAccessPoint);
    Read(*s, "gptApiKey", m.settings.gptApiKey);
    Read(*s, "gptModelName", m.settings.gptModelName);
  }
  return m;
}

// updateDate is in milliseconds, so the 3600 seconds become 3,600,000. It moves only when a check
// passes, so after a refused or failed check the data stays expired and the next
// CheckUpdateVersion asks again.
bool GsVersion::VersionData::IsExpired() const {
  return DateString::IsExpired(updateDate + expiredSeconds * 1000);
}

// Reads the flags of UserGs2 at the moment of the call, not anything kept in this result, so it
// makes sense only after the check has stored the new versions.
bool GsVersion::VersionResult::isUpdated() const {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 && (gs2->isMasterDirty() || gs2->isDataDirty() || gs2->isVersionsDirty());
}

// A version set through SetInstance wins over the manager's; setting null goes back to the
// manager's.
GsVersion* GsVersion::instance() {
  if (gInstance) return gInstance;
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? &m->version : nullptr;
}
void GsVersion::SetInstance(GsVersion* version) { gInstance = version; }

// The reference points into versionData, whose contents the next passed check overwrites, so copy
// a value that must stay the same.
const GsVersion::Settings& GsVersion::settings() {
  static const Settings none;
  GsVersion* v = instance();
  return v ? v->versionData.settings : none;
}

const GsVersion::Displays& GsVersion::displays() {
  static const Displays none;
  GsVersion* v = instance();
  return v ? v->versionData.displays : none;
}

// Must use the same formula as GsSetting::Version::ToLong, since the two numbers are compared.
// 1.4.12 gives 10000 + 400 + 12 = 10412. The order holds only while Minor and Micro stay below
// 100: 1.0.100 and 1.1.0 both give 10100.
std::int64_t GsVersion::VersionToLong(const GsJson* record) {
  if (!record || !record->is_object()) return 0;
  std::int64_t major = 0, minor = 0, micro = 0;
  Read(*record, "Major", major);
  Read(*record, "Minor", minor);
  Read(*record, "Micro", micro);
  return major * 10000 + minor * 100 + micro;
}

// ---- operations -------------------------------------------------------------------------------

engine::Routine GsVersion::ListVersionModels(std::function<void(const GsJson&)> onResult) {
  co_await Send([](svc::backend::CallOptions o) {
    return gs2()->version().listVersionModels({{"namespaceName", GsSetting::commonNamespaceName}}, std::move(o));
  }, true, std::move(onResult));
}

// Reports true when the build may go on and false when maintenance, a refused build or the
// player's answer stops it. A backend error or incomplete models end the routine with no report at
// all, and CheckUpdateVersion relies on that difference.
engine::Routine GsVersion::CheckServerVersion(std::function<void(const VersionResult&)> onVersionPassed,
                                              bool checkWarningBuildVer) {
  auto report = [onVersionPassed](bool passed) {
    if (onVersionPassed) onVersionPassed(VersionResult{passed});
  };
  engine::Log::Info("GsVersion.CheckServerVersion");
  // Shared so that the callback can fill it; this routine's own hold keeps the model pointers
  // below valid across the waits for a dialog.
  auto models = std::make_shared<GsJson>();
  std::function<void(const GsJson&)> keep = [models](const GsJson& r) { *models = r; };
  co_await ListVersionModels(keep);
  if (isError()) co_return;

  const GsJson* master = FirstModel(*models, "MasterVersion");
  const GsJson* user = FirstModel(*models, "UserDataVersion");
  const GsJson* build = FirstModel(*models, "BuildVersion");
  std::optional<VersionMetadata> meta =
      master ? VersionMetadata::Parse(master->value("Metadata", std::string())) : std::nullopt;
  if (!master || !user || !build || !meta) {
    // The check needs all three models and readable metadata; without them the game cannot
    // tell whether it may run, so it says so and goes back to the title.
    OnAssertError("GsVersion.CheckServerVersion > version models incomplete");
    co_return;
  }

  // The maintenance stop is passed over only when both debug conditions hold.
  if (meta->maintenance.enable && !(DebugObject::IsDebugVer() && DebugObject::IsNoMaintenanceMessage())) {
    if (GsManager* m = manager()) m->OnErrorMessage(meta->maintenance.localizedMessage(), std::nullopt, GsErrorAction::Restart, {});
    report(false);
    co_return;
  }

  const std::int64_t buildVersion = setting().buildVersionToLong();
  auto answer = std::make_shared<std::optional<std::string>>();
  // The limit itself is refused too: with an ErrorVersion of 1.2.0, build 10200 stops here and
  // 10201 goes on. A model without an ErrorVersion counts as 0, which lets through any build above
  // 0.
  if (buildVersion <= VersionToLong(Find(*build, "ErrorVersion"))) {
    NewAppErrorMessage([answer](const std::string& a) { *answer = a; });
    engine::Until answered{[answer] { return answer->has_value(); }};
    co_await answered;
    report(false);
    co_return;
  }
  if (checkWarningBuildVer && buildVersion <= VersionToLong(Find(*build, "WarningVersion"))) {
    NewAppWarningMessage([answer](const std::string& a) { *answer = a; });
    engine::Until answered{[answer] { return answer->has_value(); }};
    co_await answered;
    // Any answer but "skip" means the player chose the store and the game is quitting.
    if (**answer != "skip") {
      report(false);
      co_return;
    }
  }

  // Stored only after every gate has passed, so a refused check leaves the earlier data in use.
  versionData.updateDate = DateString::NowServerTime();
  versionData.versions = meta->versions;
  versionData.displays = meta->displays;
  versionData.settings = meta->settings;
  versionData.masterVersion = VersionToLong(Find(*master, "CurrentVersion"));
  versionData.userDataVersion = VersionToLong(Find(*user, "CurrentVersion"));
  report(true);
}

engine::Routine GsVersion::CheckUpdateVersion(std::function<void()> onUpdated) {
  if (!versionData.IsExpired()) co_return;
  auto result = std::make_shared<std::optional<VersionResult>>();
  std::function<void(const VersionResult&)> keep = [result](const VersionResult& r) { *result = r; };
  // The false leaves out the warning dialog during play; maintenance and a refused build still
  // stop the game.
  co_await CheckServerVersion(keep, false);
  if (!result->has_value()) co_return;
  if ((*result)->versionPassed) {
    if (!(*result)->isUpdated()) co_return;
    UpdateVersionMessage();
  }
  // Also reached when the check was refused, so onUpdated means that the current flow is
  // interrupted, not that new data has arrived.
  if (onUpdated) onUpdated();
}

engine::Routine GsVersion::Accept(std::string versionName) {
  Starter start = [versionName](svc::backend::CallOptions o) {
    return gs2()->version().accept({{"namespaceName", GsSetting::commonNamespaceName}, {"versionName", versionName}},
                                   std::move(o));
  };
  co_await Send(start, true, kIgnoreResult);
}

void GsVersion::OpenStorePage() {
  GsManager::OpenURL(storePageUrl + "?id=" + GsManager::EscapeUriData(setting().product_androidPackageId));
}

namespace {
// The new-version dialog: the message, then "yes" to the store and "no" to cancel; every answer
// closes it. False when there is no dialog.
bool ShowNewVersionDialog(GsManager* m, const char* messageKey, std::function<void(const std::string&)> onAnswer) {
  MessageDialog* dlg = m ? m->messageDlg.get() : nullptr;
  if (!dlg) return false;
  dlg->message(LocalizationString::GetUIText(messageKey));
  dlg->SetActiveButtons({"yes", "no"});
  dlg->SetButtonTextKey("yes", "toStore");
  dlg->SetButtonTextKey("no", "cancel");
  // m can't be null here, because a null manager has already led to the return above.
  dlg->Display([m, onAnswer](const std::string& button) {
    m->ResetErrorButtons();
    onAnswer(button);
  });
  return true;
}
}  // namespace

// Either button quits; "yes" opens the store first. onFinish therefore gets "quit" in each case,
// which ends the wait in CheckServerVersion even when no dialog could be shown.
void GsVersion::NewAppErrorMessage(std::function<void(const std::string&)> onFinish) {
  GsManager* m = manager();
  auto answer = [this, m, onFinish](const std::string& button) {
    if (button == "yes") OpenStorePage();
    if (m) m->Quit();
    if (onFinish) onFinish("quit");
  };
  if (!ShowNewVersionDialog(m, "newVersion_errorMsg", answer)) {
    engine::Log::Error("GsVersion.NewAppErrorMessage > no dialog; quitting");
    answer("no");
  }
}

// Unlike the error message, a missing dialog counts as "no" and yields "skip", so an outdated but
// permitted build isn't locked out.
void GsVersion::NewAppWarningMessage(std::function<void(const std::string&)> onFinish) {
  GsManager* m = manager();
  auto answer = [this, m, onFinish](const std::string& button) {
    if (button == "yes") {
      OpenStorePage();
      if (m) m->Quit();
      if (onFinish) onFinish("quit");
      return;
    }
    if (onFinish) onFinish("skip");
  };
  if (!ShowNewVersionDialog(m, "newVersion_warningMsg", answer)) answer("no");
}

namespace {
// Without a dialog the restart happens at once, so the caller can't count on the player having
// seen the message.
void RestartMessage(GsManager* m, const char* key) {
  MessageDialog* dlg = m ? m->messageDlg.get() : nullptr;
  if (!dlg) {
    if (m) m->Restart(false);
    return;
  }
  dlg->message(LocalizationString::GetUIText(key));
  dlg->SetActiveButtons({"ok"});
  dlg->Display([m](const std::string&) { m->Restart(false); });
}
}  // namespace

void GsVersion::UpdateVersionMessage() { RestartMessage(manager(), "updateVersion_msg"); }
void GsVersion::DateChangeMessage() { RestartMessage(manager(), "dateChangeMsg"); }
