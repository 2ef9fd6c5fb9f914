#pragma once
// AutoAnimatorLOD: saves animation work on far objects. Near the main camera the animator runs
// every frame; further away it is advanced by hand a few times a second (down to farUpdateFps
// at farDistance), enabled only in the frames it steps. Chosen behaviours follow the animator's
// on and off (and, when marked, stay off while the camera is far); game code switches them
// through EnableBehaviour so the two wishes combine.
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class AutoAnimatorLOD : public engine::Behaviour {
 public:
  struct BehaviourHolder {
    std::string key;
    engine::Ref<engine::Behaviour> target;
    bool farDisable = false;

    bool enable() const { return enable_; }
    void enable(bool value) { enable_ = value; }
    bool visible() const { return visible_; }
    void visible(bool value) { visible_ = value; }
    // The target is on exactly when both wishes are.
    void Apply() const;
    void VisitFields(engine::FieldVisitor& v) { v("key", key)("target", target)("farDisable", farDisable); }

   private:
    bool enable_ = false;
    bool visible_ = true;
  };

  float nearDistance = 20.0f;
  float farDistance = 100.0f;
  float nearUpdateFps = 30.0f;
  float farUpdateFps = 1.0f;
  float updateInterval = 0.25f;
  engine::Ref<engine::Animator> _animator;
  float currentTimeToInterval = 0.0f;
  float animationUpdateInterval = 1.0f / 30.0f;
  float currentAnimationTimeToInterval = 0.0f;
  bool isManualUpdate = false;
  float lastAnimationTime = 0.0f;
  bool isFarCamera = false;
  float currentAnimatorFps = 30.0f;
  std::vector<BehaviourHolder> disableObjects;

  void EnableBehaviour(const std::string& key, bool enable);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void CheckDistance();
  void StepAnimator();
  void SetMode(bool manual, float fps);
  void SetAnimatorEnabled(bool enabled);
};
