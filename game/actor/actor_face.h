/*
 * Declares the atlas face component and the animator state script that drives it through SetFace
 * and SetBlinkMode. The component caches the renderer, one of its materials and the size of a
 * cell, and remembers the shown index so that a repeated request does no work. The coroutine
 * handle tells whether blinking runs and keeps a second loop from starting.
 */
#pragma once
// ActorFace: shows one cell of the face atlas on the skin's face material and blinks.
// AnimatorStateActorFace: an animator state script that shows a face while its state plays.
#include <array>

#include "engine/anim/state_machine_behaviour.h"
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/math/vector2.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/time/routine.h"
#include "game/core/range_float.h"

// The numbers are the cell indices SetFace hands to SetIndex, so changing one changes the picture
// shown.
enum class ActorFaceIdx : int { Normal = 0, Blink = 1, Angry = 2, Pain = 3, Happy = 4, Cry = 5 };

// Columns and rows of the atlas.
struct ActorFaceSplit {
  int x = 1;
  int y = 1;
  void VisitFields(engine::FieldVisitor& v) { v("x", x)("y", y); }
};

class ActorFace : public engine::Behaviour {
 public:
  engine::Event<int> onChangeIndex;
  ActorFaceSplit splitCount;
  int matIdx = 1;
  bool startBlink = true;
  // Seconds between two blinks, drawn anew for each one; blinkBusyTime is how long the blink cell
  // stays.
  RangeFloat blinkWaitTime{5.0f, 8.0f};
  float blinkBusyTime = 0.2f;
  int currentFaceIdx = 0;
  // While set, SetIndex and SetBlinkMode both return at once, so the current face stays.
  bool locked = false;
  std::shared_ptr<engine::Material> mat;
  engine::Ref<engine::Renderer> render;
  engine::Vector2 splitSize{1.0f, 1.0f};
  bool isInit = false;

  void SetIndex(int index);
  void SetFace(ActorFaceIdx face) { SetIndex(static_cast<int>(face)); }
  void SetBlinkMode(bool enable);
  bool isBlinking() const { return _blinkRoutine.running(); }
  void Reload();

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Routine BlinkLoop();
  void ComputeSplitSize();
  engine::RoutineHandle _blinkRoutine;
};

class AnimatorStateActorFace : public engine::StateMachineBehaviour {
 public:
  ActorFaceIdx faceIdx = ActorFaceIdx::Normal;
  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void VisitFields(engine::FieldVisitor& v) override { v("faceIdx", faceIdx); }
};

ENGINE_ENUM_NAMES(ActorFaceIdx, {ActorFaceIdx::Normal, "Normal"}, {ActorFaceIdx::Blink, "Blink"},
                  {ActorFaceIdx::Angry, "Angry"}, {ActorFaceIdx::Pain, "Pain"}, {ActorFaceIdx::Happy, "Happy"},
                  {ActorFaceIdx::Cry, "Cry"});
