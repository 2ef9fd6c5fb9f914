#pragma once
// MissionDisplay: the in-game list of missions (a treasure hunt, say). One row per mission, made
// from a hidden template, shows its name, icon and done mark; the first time a row finds its
// mission done it plays its done effect and tells the mission once. The rows hide themselves
// (their own animation); a button then brings them back. The in-game world adds its missions
// (IMission) through IMissionDisplay (game/ingame/ingame_displays.h).
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/core/singleton_behaviour.h"
#include "game/ingame/ingame_displays.h"

class UICollection;
namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

class MissionDisplay : public SingletonBehaviour<MissionDisplay>, public IMissionDisplay {
 public:
  struct MissionData {
    IMission* mission = nullptr;
    // "name", the image "icon", "done" and the animation "doneFire"; none without a template.
    engine::Ref<UICollection> ui;
    bool isDone = false;  // the done effect has played
    void UpdateDisplay();
  };

  engine::Ref<engine::Transform> contentRoot;
  engine::Ref<UICollection> contentUI;
  engine::Ref<engine::SceneObject> missionBtn;
  std::vector<MissionData> missionList;

  void Add(IMission* mission) override;
  void Remove(IMission* mission);
  const MissionData* Find(const IMission* mission) const;
  // The bring-back button: every row shows again.
  void OnMissionClick();

  void Awake() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
