/*
 * Keeps one entry per mission pointer and redraws it from the mission's current state. Add finds
 * or creates the entry, then hands over to UpdateDisplay, which fills the row and handles the
 * moment of completion. Update checks the rows on each call and shows the button only while the
 * list has entries and every row is hidden. A click on the button runs UpdateDisplay over the
 * whole list, which turns the rows on again.
 */
#include "game/screens/match_hud/mission_display.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(MissionDisplay, "MissionDisplay");

void MissionDisplay::Awake() {
  SingletonBehaviour::Awake();
  if (!isThisInstanced()) return;
  if (contentUI) contentUI->gameObject()->SetActive(false);
  if (engine::SceneObject* button = missionBtn.get()) {
    if (auto* b = button->GetComponentInChildren<engine::Button>(true)) b->onClick.Add(this, &MissionDisplay::OnMissionClick);
    button->SetActive(false);
  }
}

void MissionDisplay::Add(IMission* mission) {
  if (!mission) return;
  // Missions are matched by pointer, so adding the same one again refreshes its row instead of
  // making a second.
  auto it = std::find_if(missionList.begin(), missionList.end(), [mission](const MissionData& m) { return m.mission == mission; });
  if (it == missionList.end()) {
    // A mission already done when first shown was done on an earlier visit: not shown again.
    if (mission->IsDoneMission()) return;
    MissionData row{mission, {}, false};
    if (contentUI && contentRoot)
      row.ui = engine::Instantiate(contentUI->gameObject(), contentRoot.get())->GetComponent<UICollection>();
    missionList.push_back(row);
    it = missionList.end() - 1;
  }
  it->UpdateDisplay();
}

void MissionDisplay::MissionData::UpdateDisplay() {
  const bool done = mission->IsDoneMission();
  if (UICollection* row = ui.get()) {
    row->SetText("name", mission->displayName());
    const std::string icon = mission->displayIcon();
    if (auto* image = row->Find<engine::Image>("icon")) image->sprite(engine::Sprite(icon));
    row->SetActive("icon", !icon.empty());
    row->gameObject()->SetActive(true);
  }
  // Runs once per entry: the first call that finds the mission done plays the effect and sets
  // isDone, and later calls take the other branch and only set the mark. isDone is set before the
  // mission is told, so a nested call from OnDoneMission would not repeat this step.
  if (!isDone && done) {
    if (UICollection* row = ui.get())
      if (DoAnimation* fire = DoAnimation::FindAnimation(row->gameObject(), "doneFire")) fire->Play();
    isDone = true;
    mission->OnDoneMission();
  } else if (UICollection* row = ui.get()) {
    row->SetActive("done", done);
  }
}

void MissionDisplay::Update() {
  engine::SceneObject* button = missionBtn.get();
  if (!button) return;
  // An entry without a row counts as shown, so it keeps the button off. With three rows of which
  // two are hidden, the button also stays off.
  const bool anyShown = std::any_of(missionList.begin(), missionList.end(),
                                    [](const MissionData& m) { return !m.ui || m.ui->gameObject()->activeSelf(); });
  const bool show = !missionList.empty() && !anyShown;
  if (button->activeSelf() != show) button->SetActive(show);
}

void MissionDisplay::OnMissionClick() {
  if (missionBtn) missionBtn->SetActive(false);
  for (MissionData& m : missionList) m.UpdateDisplay();
}

void MissionDisplay::Remove(IMission* mission) {
  // The row objects are destroyed first, because erasing the entry drops the reference that leads
  // to them.
  for (const MissionData& m : missionList)
    if (m.mission == mission && m.ui) engine::Destroy(m.ui->gameObject());
  std::erase_if(missionList, [mission](const MissionData& m) { return m.mission == mission; });
}

// The result points into missionList, so it holds only until the next Add or Remove.
const MissionDisplay::MissionData* MissionDisplay::Find(const IMission* mission) const {
  for (const MissionData& m : missionList)
    if (m.mission == mission) return &m;
  return nullptr;
}

void MissionDisplay::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("contentRoot", contentRoot)("contentUI", contentUI)("missionBtn", missionBtn);
}
