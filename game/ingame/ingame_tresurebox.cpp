/*
 * Decides which of a stage's treasure boxes appear, and tracks their opening as a mission. Boxes
 * register themselves under an id, and the next LateUpdate draws the shown ones once and marks the
 * record calculated. StartRoutine_ waits for that draw before listing the mission, and finishing
 * the mission exchanges it for gifts. The record lives in the player's play status, or in this
 * object alone when onceTresure is set.
 */
#include "game/ingame/ingame_tresurebox.h"

#include <algorithm>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/math/random.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_exchange.h"
#include "game/core/date_string.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/product_item_obj.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(IngameTresurebox, "IngameTresurebox");

namespace {
// The pointer refers into the status's own list, so it must not be kept across a change to that
// list.
UserPlayStatus::SceneTresureData* StoredRecord(const std::string& sceneId) {
  UserPlayStatus* status = UserPlayStatus::instance();
  if (!status) return nullptr;
  for (auto& s : status->sceneTresureList)
    if (s.sceneId == sceneId) return &s;
  return nullptr;
}

// Every shown box has been opened.
bool IsAllReceived(const UserPlayStatus::SceneTresureData& r) {
  for (const auto& d : r.tresureboxList)
    if (d.displayed && !d.received) return false;
  return true;
}
}  // namespace

void IngameTresurebox::Awake() {
  ClientSingleton::Awake();
  if (UserPlayStatus* status = UserPlayStatus::instance()) status->RemoveTresureExpireds();
}

void IngameTresurebox::Start() { StartRoutine(StartRoutine_()); }

// Gives the stage's record, making an empty one if there is none. It returns null only when a
// stored record is wanted and there is no play status.
IngameTresurebox::SceneTresureData* IngameTresurebox::CreateAndFindSceneTresure() {
  if (onceTresure) {
    if (!_onceData) _onceData = SceneTresureData{sceneId, 0, false, {}};
    _tresureData = true;
    return &*_onceData;
  }
  if (SceneTresureData* found = StoredRecord(sceneId)) {
    _tresureData = true;
    return found;
  }
  UserPlayStatus* status = UserPlayStatus::instance();
  if (!status) return nullptr;
  // Expiry is in milliseconds: 60 seconds adds 60,000 to the server time. Widening to 64 bits
  // before multiplying keeps long periods from overflowing an int.
  status->sceneTresureList.push_back(
      {sceneId, DateString::NowServerTime() + static_cast<std::int64_t>(expiredSeconds) * 1000, false, {}});
  status->SetDirty();
  _tresureData = true;
  return &status->sceneTresureList.back();
}

// The read-only counterpart of CreateAndFindSceneTresure: it never creates, and gives null until
// that method has succeeded once. The stored record is searched for again on each call because the
// list may have moved.
const IngameTresurebox::SceneTresureData* IngameTresurebox::record() const {
  if (!_tresureData) return nullptr;
  if (onceTresure) return _onceData ? &*_onceData : nullptr;
  return StoredRecord(sceneId);
}

bool IngameTresurebox::IsCalculated() {
  SceneTresureData* r = CreateAndFindSceneTresure();
  return r && r->calculated;
}

IngameTresurebox::TresureboxData* IngameTresurebox::FindTresure(int tresureSyncId) {
  SceneTresureData* r = CreateAndFindSceneTresure();
  return r ? r->Find(tresureSyncId) : nullptr;
}

void IngameTresurebox::Registar(int tresureSyncId, const std::string& appearanceName) {
  SceneTresureData* r = CreateAndFindSceneTresure();
  // Boxes join only before the draw, and a repeated id is ignored, so a box registering again on a
  // later visit keeps its displayed and received state.
  if (r && !r->calculated && !r->Find(tresureSyncId)) {
    TresureboxData data;
    data.tresureSyncId = tresureSyncId;
    data.appearanceName = appearanceName;
    r->tresureboxList.push_back(data);
  }
  isRegistDirty = true;
}

bool IngameTresurebox::IsDisplayed(int tresureSyncId) {
  TresureboxData* d = FindTresure(tresureSyncId);
  return d && d->displayed;
}

void IngameTresurebox::SaveRecord() {
  if (onceTresure) return;
  if (UserPlayStatus* status = UserPlayStatus::instance()) status->SetDirty();
  if (UserManager* user = UserManager::instance()) user->Save();
}

void IngameTresurebox::SetRecieved(int tresureSyncId) {
  TresureboxData* d = FindTresure(tresureSyncId);
  if (!d) return;
  d->received = true;
  // A one-time record is neither saved nor listed as a mission.
  if (onceTresure) return;
  SaveRecord();
  if (IMissionDisplay* display = engine::FindObjectOfType<IMissionDisplay>()) display->Add(this);
}

void IngameTresurebox::LateUpdate() {
  // Waiting until LateUpdate lets the boxes that registered earlier in the frame take part in one
  // draw.
  if (!isRegistDirty) return;
  Calculate();
  isRegistDirty = false;
}

void IngameTresurebox::Calculate() {
  SceneTresureData* r = CreateAndFindSceneTresure();
  if (!r || r->calculated) return;
  const float n = NbTreasureChests.RandomRange();
  // A fresh random key per record, then the first n (rounded up) are shown.
  std::vector<std::pair<float, TresureboxData*>> order;
  for (TresureboxData& d : r->tresureboxList) order.emplace_back(engine::Random::value(), &d);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // With n = 2.5 the indices 0, 1 and 2 are below n, so three boxes are shown. An n of 0 shows
  // none, and one above the list size shows all.
  for (size_t i = 0; i < order.size(); ++i) order[i].second->displayed = n > static_cast<float>(i);
  r->calculated = true;
  SaveRecord();
}

// Waits for the backend, then the scene load, then the draw. A stored record already drawn on an
// earlier visit passes the last wait at once.
engine::Routine IngameTresurebox::StartRoutine_() {
  while (!GsManager::IsReady()) co_await engine::NextFrame{};
  while (SceneLoadingManager::isLoading()) co_await engine::NextFrame{};
  while (!IsCalculated()) co_await engine::NextFrame{};
  if (onceTresure) co_return;
  const SceneTresureData* r = record();
  const bool anyShown =
      r && std::any_of(r->tresureboxList.begin(), r->tresureboxList.end(), [](const auto& d) { return d.displayed; });
  // With no box shown, IsAllReceived would be true straight away, so the mission is not listed at
  // all.
  if (!anyShown) co_return;
  if (IMissionDisplay* display = engine::FindObjectOfType<IMissionDisplay>()) display->Add(this);
}

// Only shown boxes count: five registered, three shown and one of those opened reads 1/3.
std::string IngameTresurebox::displayName() const {
  int total = 0, count = 0;
  if (const SceneTresureData* r = record())
    for (const auto& d : r->tresureboxList)
      if (d.displayed) {
        ++total;
        if (d.received) ++count;
      }
  LocalizationString label = missionText;
  return engine::text::Format("{0} {1}/{2}", label.text(), count, total);
}

bool IngameTresurebox::IsDoneMission() const {
  const SceneTresureData* r = record();
  return r && IsAllReceived(*r);
}

void IngameTresurebox::OnDoneMission() { StartRoutine(RewardRoutine()); }

engine::Routine IngameTresurebox::RewardRoutine() {
  GsExchange::GiftList gifts;
  // Capturing by reference works because gifts lives in the coroutine's frame, which lasts across
  // the co_await below.
  auto onResult = [&gifts](const GsExchange::GiftList& result) { gifts = result; };
  co_await GsExchange::instance().Exchange(onResult, "collected_treasure_exchange", 1, std::nullopt);
  // A failed exchange ends here, with nothing saved or displayed.
  if (GsManager::IsError()) co_return;
  if (UserManager* user = UserManager::instance()) user->Save();
  if (IAcquisitionDisplay* display = engine::FindObjectOfType<IAcquisitionDisplay>())
    for (const auto& gift : gifts) display->ShowItem(gift.GetProductObj(), gift.count, "get");
}

void IngameTresurebox::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("sceneId", sceneId)("tresureIcon", tresureIcon)("missionText", missionText)("NbTreasureChests", NbTreasureChests);
  v("onceTresure", onceTresure);
}
