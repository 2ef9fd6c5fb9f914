/*
 * Moves skin equipment and single-play progress between the local player data and two backend
 * forms. On the way in, Initalize calls GetForm for each mold, SlotsOf turns the answer into
 * slots, and the data object imports them before its record is marked dirty. On the way out, the
 * two Send routines export the local object and hand the slots to SetForm. The local objects
 * belong to UserItems and UserGs2, so the accessors give null while those do not exist.
 */
#include "game/backend/core/gs_formation.h"

#include "engine/core/log.h"
#include "game/backend/core/custom_client.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_items.h"

GsFormation* GsFormation::instance() {
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? &m->formation : nullptr;
}

SkinEquipData* GsFormation::skinEquips() {
  UserItems* items = UserItems::instance();
  return items ? &items->skinEquips : nullptr;
}

SingleLevelData* GsFormation::singleClearData() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->singleClearData : nullptr;
}

// Any missing or wrongly shaped level of the answer yields an empty list rather than an error.
// Entries that are not objects are skipped, and absent fields become empty strings.
std::vector<Gs2Formation::Slot> GsFormation::SlotsOf(const GsJson& form) {
  std::vector<Gs2Formation::Slot> out;
  auto item = form.find("Item");
  if (item == form.end() || !item->is_object()) return out;
  auto slots = item->find("Slots");
  if (slots == item->end() || !slots->is_array()) return out;
  for (const auto& s : *slots) {
    if (!s.is_object()) continue;
    out.push_back({s.value("Name", std::string()), s.value("PropertyId", std::string()), s.value("Metadata", std::string())});
  }
  return out;
}

engine::Routine GsFormation::Initalize() {
  // Stored forms are read only when the backend reports changed player data; a new user keeps the
  // local defaults.
  if (!isDataDirty() || isNewUser()) co_return;
  engine::Log::Info("GsFormation 装備情報の読み込み");
  std::function<void(const std::vector<Gs2Formation::Slot>&)> equips = [](const std::vector<Gs2Formation::Slot>& slots) {
    if (SkinEquipData* e = skinEquips()) e->Import(slots);
    if (UserItems* items = UserItems::instance()) items->SetDirty();
  };
  co_await GetForm(equips, moldEquips, 0);
  // A failure on the first form ends the routine, so the stages are not requested after an error.
  if (isError()) co_return;
  engine::Log::Info("GsFormation ステージ情報の読み込み");
  std::function<void(const std::vector<Gs2Formation::Slot>&)> stages = [](const std::vector<Gs2Formation::Slot>& slots) {
    if (SingleLevelData* d = singleClearData()) d->Import(slots);
    if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
  };
  co_await GetForm(stages, moldStages, 0);
}

// The callback receives an empty list for a form that was never stored, but is not called at all
// for "duplicate". An importer must therefore accept an empty list.
engine::Routine GsFormation::GetForm(std::function<void(const std::vector<Gs2Formation::Slot>&)> onResult,
                                     std::string moldName, int index) {
  Starter start = [moldName, index](svc::backend::CallOptions o) {
    return gs2()->formation().getForm(
        {{"namespaceName", GsSetting::commonNamespaceName}, {"moldName", moldName}, {"index", index}}, std::move(o));
  };
  std::function<void(const GsJson&)> onForm = [onResult](const GsJson& form) {
    if (onResult) onResult(SlotsOf(form));
  };
  // "duplicate" on a read is ignored: the local record stays as it was. A form that was never
  // written is empty, whichever way the backend says so: restarting would only meet it again.
  std::function<bool(const GsError&)> onFailure = [onResult](const GsError& e) {
    if (IsErrorWith(e, "notFound")) {
      engine::Log::Info("GsFormation.GetForm > no stored form; read as empty");
      if (onResult) onResult({});
      return true;
    }
    // Error codes other than the two handled here return false and are left to Send.
    return IsErrorWith(e, "duplicate");
  };
  co_await Send(start, true, onForm, onFailure);
}

engine::Routine GsFormation::SetForm(std::function<void(const GsJson&)> onResult, std::string moldName, int index,
                                     std::optional<std::vector<Gs2Formation::Slot>> slots) {
  // Raised before the request and lowered only if it ends without an error, so a failed write
  // leaves the count raised.
  busyCount(busyCount() + 1);
  Starter start = [moldName, index, slots](svc::backend::CallOptions o) {
    return gs2Custom()->Formation.SetForm(std::move(o), GsSetting::commonNamespaceName, userId(), moldName, index, slots);
  };
  co_await Send(start, true, std::move(onResult));
  if (!isError()) busyCount(busyCount() - 1);
}

engine::Routine GsFormation::SendSkinEquips() {
  SkinEquipData* e = skinEquips();
  if (!e) co_return;
  // The slots are exported before the request starts, so changes made to the equipment while it
  // runs are not part of this write.
  std::optional<std::vector<Gs2Formation::Slot>> slots = e->Export();
  std::function<void(const GsJson&)> ignore;
  co_await SetForm(ignore, moldEquips, 0, slots);
}

engine::Routine GsFormation::SendSingleClearData() {
  // Without user data there is nothing to export, and the stored form is left untouched.
  SingleLevelData* d = singleClearData();
  if (!d) co_return;
  std::optional<std::vector<Gs2Formation::Slot>> slots = d->Export();
  std::function<void(const GsJson&)> ignore;
  co_await SetForm(ignore, moldStages, 0, slots);
}
