#pragma once
// The action components a DoAnimation lists. Each adds its step to the animation's sequence
// when the sequence is built: DoActionBase kinds add callbacks or waits; DoActionMoveBase kinds
// add a tween with the action's easing, "from" setting and placement (appended after the steps
// so far, or joined to the previous one).
//
// First-action rule: a zero-length tweening action at the very start of a non-looping
// animation applies its end value at once, while the sequence is built, and adds no step.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/designer_event.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/tween.h"
#include "game/core/range_float.h"
#include "game/presentation/pool_audio_depot.h"
#include "game/presentation/sound.h"

class DoAnimation;
class UIColorChanger;

namespace DoActions {

class DoActionBase : public engine::Behaviour {
 public:
  bool initalized() const { return initalized_; }

  // Adds this action's step to the sequence (nothing in the base).
  virtual void Action(DoAnimation& owner, engine::Sequence& seq);
  virtual void OnReset() { initalized_ = false; }
  virtual void OnInitalize() { initalized_ = true; }

  void Reset() { OnReset(); }
  void Initalize() {
    if (!initalized_) OnInitalize();
  }
  static bool IsFirstAction(float duration, const DoAnimation& owner);

 protected:
  bool initalized_ = false;
};

class DoActionMoveBase : public DoActionBase {
 public:
  enum class SeqType { append = 0, join = 1 };

  SeqType seqType = SeqType::append;
  // 0 keeps the tween's default, 1..36 the standard set, 37 the curve _customEase.
  int easeType = 0;
  engine::AnimationCurve _customEase;
  bool isFrom = false;
  engine::Ref<engine::Transform> target;
  float duration = 0.0f;

  void Action(DoAnimation& owner, engine::Sequence& seq) override;
  void OnInitalize() override;
  // The kind's tween, or none when it applied its value at once or has nothing to do.
  virtual std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) = 0;

  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  void SetTargetDefault();
  // Easing and "from" as the action says.
  void Shape(engine::Tween& tween) const;
};

// An object exposing one float to tween (a screen transition's effect factor, say).
class IDoActionAdapter {
 public:
  virtual ~IDoActionAdapter() = default;
  // Prepares and calls onDone when ready, possibly frames later.
  virtual void OnInitalize(std::function<void()> onDone) = 0;
  virtual float GetValue() = 0;
  virtual void SetValue(float value) = 0;
};

class DoActionAudio : public DoActionBase {
 public:
  AudioType audioType = AudioType::SFX;
  std::string uiSound;
  std::string sfxSound;
  std::string trackSound;
  bool use3d = false;
  SoundRef sound;

  void Action(DoAnimation& owner, engine::Sequence& seq) override;
  void PlaySound();
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionDestroy : public DoActionBase {
 public:
  enum class DestroyMethod { Destroy = 0, Disable = 1 };
  engine::Ref<engine::SceneObject> target;
  DestroyMethod destroyMethod = DestroyMethod::Destroy;

  void Action(DoAnimation& owner, engine::Sequence& seq) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

// Calls its events at its place in the sequence (designer-wired calls first, then code's).
class DoActionEventCall : public DoActionBase {
 public:
  engine::DesignerEvent<> callEvents;
  void Action(DoAnimation& owner, engine::Sequence& seq) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionInterval : public DoActionBase {
 public:
  enum class ValueType { Constant = 0, Random = 1 };
  ValueType intervalType = ValueType::Constant;
  float interval = 0.0f;
  RangeFloat randomInterval;

  // The interval (a new pick for Random).
  float intervalValue() const;
  void Action(DoAnimation& owner, engine::Sequence& seq) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionLocalMove : public DoActionMoveBase {
 public:
  enum class EndType { Value = 0, Object = 1, StartPoint = 2 };
  EndType endType = EndType::Value;
  engine::Vector3 endValue;
  engine::Ref<engine::Transform> endPointObject;
  engine::Vector3 startPoint;
  bool addition = false;

  void OnInitalize() override;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
  engine::Vector3 EndPoint() const;
};

class DoActionLocalRotate : public DoActionMoveBase {
 public:
  engine::Vector3 endValue;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionMove : public DoActionMoveBase {
 public:
  engine::Vector3 endValue;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionRotate : public DoActionMoveBase {
 public:
  engine::Vector3 endValue;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionScale : public DoActionMoveBase {
 public:
  engine::Vector3 endValue{1.0f, 1.0f, 1.0f};
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionPunchScale : public DoActionMoveBase {
 public:
  engine::Vector3 punch;
  int vibrato = 10;
  float elasticity = 1.0f;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionShakeScale : public DoActionMoveBase {
 public:
  float strength = 1.0f;
  int vibrato = 10;
  float randomness = 90.0f;
  bool fadeOut = true;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionMoveTexture : public DoActionMoveBase {
 public:
  enum class TransType { Offset = 0, Scale = 1 };
  std::string propertyName = "_BaseMap";
  engine::Vector2 endUV;
  TransType transType = TransType::Offset;
  std::shared_ptr<engine::Material> material;
  int propertyId = 0;

  void OnInitalize() override;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Vector2 Get() const;
  void Set(engine::Vector2 uv) const;
};

class DoActionToAdapter : public DoActionMoveBase {
 public:
  float endValue = 0.0f;
  engine::Ref<IDoActionAdapter> adapter;

  void OnInitalize() override;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionToColor : public DoActionMoveBase {
 public:
  engine::Color endValue = engine::Color::white();
  engine::Ref<UIColorChanger> colorChanger;

  void OnInitalize() override;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionToFade : public DoActionMoveBase {
 public:
  float endValue = 0.0f;
  engine::Ref<UIColorChanger> colorChanger;

  void OnInitalize() override;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DoActionToMaterialFade : public DoActionMoveBase {
 public:
  float endValue = 0.0f;
  std::string propertyName = "_Color";
  std::vector<engine::Ref<engine::Renderer>> renderers;
  int propertyId = 0;

  void OnInitalize() override;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation& owner) override;
  void VisitFields(engine::FieldVisitor& v) override;
  float GetAlpha() const;
  void SetAlpha(float alpha) const;
};

class DoActionTransform : public DoActionMoveBase {
 public:
  engine::Ref<engine::Transform> endTransform;
  bool applyPosition = true;
  bool applyRotation = true;
  bool applyScale = true;

  void Action(DoAnimation& owner, engine::Sequence& seq) override;
  std::shared_ptr<engine::Tween> OnAction(DoAnimation&) override { return nullptr; }
  void VisitFields(engine::FieldVisitor& v) override;
};

}  // namespace DoActions

ENGINE_ENUM_NAMES(DoActions::DoActionMoveBase::SeqType, {DoActions::DoActionMoveBase::SeqType::append, "append"},
                  {DoActions::DoActionMoveBase::SeqType::join, "join"});
ENGINE_ENUM_NAMES(DoActions::DoActionDestroy::DestroyMethod,
                  {DoActions::DoActionDestroy::DestroyMethod::Destroy, "Destroy"},
                  {DoActions::DoActionDestroy::DestroyMethod::Disable, "Disable"});
ENGINE_ENUM_NAMES(DoActions::DoActionInterval::ValueType, {DoActions::DoActionInterval::ValueType::Constant, "Constant"},
                  {DoActions::DoActionInterval::ValueType::Random, "Random"});
ENGINE_ENUM_NAMES(DoActions::DoActionLocalMove::EndType, {DoActions::DoActionLocalMove::EndType::Value, "Value"},
                  {DoActions::DoActionLocalMove::EndType::Object, "Object"},
                  {DoActions::DoActionLocalMove::EndType::StartPoint, "StartPoint"});
ENGINE_ENUM_NAMES(DoActions::DoActionMoveTexture::TransType, {DoActions::DoActionMoveTexture::TransType::Offset, "Offset"},
                  {DoActions::DoActionMoveTexture::TransType::Scale, "Scale"});
