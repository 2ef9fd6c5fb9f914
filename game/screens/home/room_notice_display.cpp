/*
 * Keeps a row for each recruiting room it shows and passes taps on through onRoomClick. Start
 * finds the list and the row template under systemUI, clears leftovers and subscribes to the room
 * checker, whose events then drive the rows. A listing goes to UpdateRoomList, which reuses,
 * clones or destroys the rows in cashedList. Instance_onCheck walks the same list to lock or
 * unlock tapping, and OnDestroy takes the subscriptions back.
 */
#include "game/screens/home/room_notice_display.h"

#include <algorithm>
#include <set>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "game/core/type_data.h"
#include "game/room_hub/room_checker.h"
#include "game/presentation/ui_button.h"

ENGINE_REGISTER_COMPONENT(RoomNoticeDisplay, "RoomNoticeDisplay");

IngameMode RoomNoticeDisplay::RoomMode(const svc::net::RoomListEntry& room) {
  // Rooms carry their mode by its name ("PointMatch"); a party room's "Party" names none.
  std::optional<std::string> value = room.properties.GetString(modeProperty);
  if (!value) return IngameMode::None;
  return TypeData<IngameMode>::ToType(*value, IngameMode::None);
}

void RoomNoticeDisplay::Awake() {
  SingletonBehaviour::Awake();
  // A collection assigned in the scene wins; the one on this object is the fallback. Start returns
  // early if neither exists.
  if (!systemUI) systemUI = GetComponent<UICollection>();
}

void RoomNoticeDisplay::Start() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  if (engine::SceneObject* list = ui->Find("roomList")) root = list->transform();
  if (engine::SceneObject* tpl = ui->Find("roomNotices")) {
    noticeUI = tpl->GetComponent<UICollection>();
    // The template stays hidden, which is why UpdateRoomList activates each clone.
    tpl->SetActive(false);
  }
  ui->SetActive("roomNoticesBusy", false);
  if (engine::Transform* parent = root.get()) {
    // Counting down keeps the remaining indices valid even if a destroyed child leaves its parent
    // at once.
    for (int i = parent->childCount() - 1; i >= 0; --i) {
      engine::SceneObject* child = parent->GetChild(i)->gameObject();
      // The template may itself sit in the list; destroying it would leave nothing to clone rows
      // from.
      if (noticeUI && child == noticeUI->gameObject()) continue;
      engine::Destroy(child);
    }
  }
  if (auto* checker = Project::Networking::RoomChecker::instance()) {
    checker->onRecruitingRoomList.Add(this, &RoomNoticeDisplay::UpdateRoomList);
    checker->onBusy.Add(this, &RoomNoticeDisplay::Instance_onBusy);
    checker->onCheck.Add(this, &RoomNoticeDisplay::Instance_onCheck);
    // Reads the current state, so rows created before the next onCheck already get the right tap
    // state.
    checkEnabled = checker->checkEnabled();
  }
}

void RoomNoticeDisplay::OnDestroy() {
  if (auto* checker = Project::Networking::RoomChecker::instance()) {
    checker->onRecruitingRoomList.RemoveAll(this);
    checker->onBusy.RemoveAll(this);
    checker->onCheck.RemoveAll(this);
  }
  SingletonBehaviour::OnDestroy();
}

UICollection* RoomNoticeDisplay::FindRow(const std::string& name) const {
  for (const auto& row : cashedList)
    if (row && row->gameObject()->name() == name) return row.get();
  return nullptr;
}

// Later rows move down one index, so a loop that calls this must run from the back.
void RoomNoticeDisplay::DestroyRow(std::size_t index) {
  if (UICollection* row = cashedList[index].get()) engine::Destroy(row->gameObject());
  cashedList.erase(cashedList.begin() + static_cast<std::ptrdiff_t>(index));
}

void RoomNoticeDisplay::UpdateRoomList(const std::vector<svc::net::RoomListEntry>& rooms) {
  // Only the rows placed in this update stay: a room listed beyond the first ten shown (or
  // no longer listed) loses its row, so at most ten rows show and every count is current.
  std::set<std::string> placed;
  for (const auto& room : rooms) {
    // Counts placed rooms, not entries read: of 12 entries, two without a mode take no slot and
    // the other ten can all show.
    if (static_cast<int>(placed.size()) >= maxDiplay) break;
    const IngameMode mode = RoomMode(room);
    if (mode == IngameMode::None || placed.count(room.name)) continue;
    UICollection* row = FindRow(room.name);
    if (!row) {
      if (!noticeUI || !root) {
        engine::Log::Warning("RoomNoticeDisplay.UpdateRoomList > no row template");
        return;
      }
      engine::SceneObject* o = engine::Instantiate(noticeUI->gameObject(), root.get());
      // The object's name is the key by which FindRow and the removal pass below recognise the
      // row.
      o->name(room.name);
      o->SetActive(true);
      row = o->GetComponent<UICollection>();
      if (!row) continue;
      row->SetTextKey("name", IngameConfig::GetGameModeNameKey(mode));
      if (auto* button = o->GetComponent<UIButton>()) {
        // The handler holds Refs and tests both, so a tap that comes after the list or the row is
        // gone does nothing.
        engine::Ref<RoomNoticeDisplay> self(this);
        engine::Ref<UICollection> rowRef(row);
        button->onClicked = [self, rowRef, mode] {
          if (self && rowRef) self->OnRoomClick(rowRef.get(), RoomStatus{mode});
        };
        button->interactable(checkEnabled);
      }
      cashedList.emplace_back(row);
    }
    row->SetText("nb", engine::text::Format("{0}/{1}", room.playerCount, room.maxPlayers));
    placed.insert(room.name);
  }
  // Runs backwards because DestroyRow erases. With rows A, B, C and only B placed, C goes from
  // index 2, B stays, then A goes from index 0.
  for (std::size_t i = cashedList.size(); i-- > 0;)
    if (!cashedList[i] || !placed.count(cashedList[i]->gameObject()->name())) DestroyRow(i);
}

void RoomNoticeDisplay::Instance_onBusy(bool busy) {
  if (systemUI) systemUI->SetActive("roomNoticesBusy", busy);
}

void RoomNoticeDisplay::Instance_onCheck(bool check) {
  // Remembered as well as applied, for rows cloned later.
  checkEnabled = check;
  for (const auto& row : cashedList)
    if (row)
      if (auto* button = row->GetComponent<UIButton>()) button->interactable(check);
}

void RoomNoticeDisplay::OnRoomClick(UICollection* row, RoomStatus status) {
  // Only the pressed look depends on the row and its button; the event below goes out without them
  // too.
  if (auto* button = row ? row->GetComponent<UIButton>() : nullptr) {
    button->isForcePressed = true;
    button->isForceInteractable = true;
    if (const engine::Sprite* sprite = row->FindSprite("frame_blue")) button->SetSprite(*sprite);
  }
  onRoomClick.Invoke(status);
}

void RoomNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("systemUI", systemUI);
}
