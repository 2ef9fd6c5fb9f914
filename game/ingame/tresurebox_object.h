#pragma once
// IngameObject::TresureboxObject: one treasure box of a park scene. Its look is drawn once per
// visit (and kept with the scene's treasure record); it opens by a punch on its switch or, for
// an advertisement box, through its access button, and is marked received once its console's
// lottery has come back.
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/actor/base_object.h"
#include "game/actor/target_point.h"

class AccessConsole;
class IAccessConsole;
class UICollection;
namespace engine {
class Renderer;
}
namespace Project::Networking {
class PhotonSyncId;
}

namespace IngameObject {

class SwitchObject;

class TresureboxObject : public BaseObject, public ITargetPoint {
 public:
  enum class OpenType : int { Punch = 0, AdPlay = 1 };

  struct Appearance {
    float weight = 0.5f;
    std::string name = "normal";
    std::string mesh;
    std::string material;
    std::string lotteryName;
    OpenType openType = OpenType::Punch;

    void VisitFields(engine::FieldVisitor& v) {
      v("weight", weight)("name", name)("mesh", mesh)("material", material)("lotteryName", lotteryName);
      v("openType", openType);
    }
  };

  std::vector<Appearance> appearanceList;
  engine::Ref<engine::Renderer> renderer;
  engine::Ref<UICollection> startSwitch;
  engine::Ref<AccessConsole> accessConsole;
  IAccessConsole* openCosole = nullptr;
  engine::Ref<SwitchObject> switchObject;
  engine::Ref<Project::Networking::PhotonSyncId> syncId;

  const Appearance& currentAppearance() const { return _currentAppearance; }
  bool hasAppearance() const { return _hasAppearance; }

  void SetAppearance(const std::string& name);
  void SwitchOpenType(bool useOpen);
  const Appearance* DrawAppearance() const;
  bool IsDisplayed();
  bool IsReceved();
  void SetRecieved();
  int tresureSyncId() const;

  // ---- ITargetPoint ----
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  bool GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint displayPoint,
                            engine::Vector3& position) const override;

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartRoutine_();
  engine::Routine ReceiveRoutine();
  void OnOpen();
  void Switch_onSwitchOn();

  Appearance _currentAppearance;
  bool _hasAppearance = false;
};

}  // namespace IngameObject

ENGINE_ENUM_NAMES(IngameObject::TresureboxObject::OpenType, {IngameObject::TresureboxObject::OpenType::Punch, "Punch"},
                  {IngameObject::TresureboxObject::OpenType::AdPlay, "AdPlay"});
