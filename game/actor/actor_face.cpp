/*
 * Shows a facial expression by sliding the face material's texture offset to one cell of an atlas,
 * and blinks with a coroutine that swaps the normal and blink cells. Awake finds the material and
 * the cell size first, because SetIndex drops requests while there is no material. Animator states
 * use the same path from outside and stop the blinking while they show another face.
 */
#include "game/actor/actor_face.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(ActorFace, "ActorFace");
ENGINE_REGISTER_STATE_BEHAVIOUR(AnimatorStateActorFace, "AnimatorStateActorFace");

void ActorFace::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("splitCount", splitCount)("matIdx", matIdx)("startBlink", startBlink)("blinkWaitTime", blinkWaitTime)(
      "blinkBusyTime", blinkBusyTime)("currentFaceIdx", currentFaceIdx)("locked", locked);
}

void ActorFace::Awake() {
  Reload();
  ComputeSplitSize();
}

// The size is computed once, in Awake, so a later change of splitCount needs another call. For
// example, 4 columns and 2 rows give 0.25 and 0.5.
void ActorFace::ComputeSplitSize() {
  // An atlas without columns or rows shows no cells (SetIndex refuses it); keep the size finite.
  splitSize.x = splitCount.x >= 1 ? 1.0f / static_cast<float>(splitCount.x) : 1.0f;
  splitSize.y = splitCount.y >= 1 ? 1.0f / static_cast<float>(splitCount.y) : 1.0f;
}

void ActorFace::Start() {
  if (startBlink) SetBlinkMode(true);
  isInit = true;
}

void ActorFace::OnEnable() {
  // isInit leaves the first start of blinking to Start; later enables restart the loop that
  // OnDisable stopped.
  if (isInit && startBlink) SetBlinkMode(true);
}

void ActorFace::OnDisable() {
  if (isInit && startBlink) SetBlinkMode(false);
}

void ActorFace::Reload() {
  mat = nullptr;
  render = gameObject()->GetComponentInChildren<engine::Renderer>(true);
  engine::Renderer* r = render.get();
  // With matIdx 1, a renderer with a single material leaves mat null, and SetIndex then ignores
  // requests.
  if (r && r->materialCount() > matIdx && matIdx >= 0) mat = r->materials()[static_cast<std::size_t>(matIdx)];
}

void ActorFace::SetIndex(int index) {
  if (locked || !mat || index == currentFaceIdx || splitCount.y < 1) return;
  if (splitCount.x < 1) {
    engine::Log::Warning("ActorFace.SetIndex > the face atlas has no columns: " + gameObject()->name());
    return;
  }
  if (index < 0) return;
  int column = index / splitCount.x;
  int row = index % splitCount.y;
  mat->mainTextureOffset({splitSize.x * static_cast<float>(column), -splitSize.y * static_cast<float>(row)});
  // Stored before the event so that a listener reading currentFaceIdx sees the new face.
  currentFaceIdx = index;
  onChangeIndex.Invoke(index);
}

void ActorFace::SetBlinkMode(bool enable) {
  if (locked) return;
  if (enable) {
    if (!_blinkRoutine.running() && gameObject()->activeInHierarchy()) _blinkRoutine = StartRoutine(BlinkLoop());
  } else {
    StopRoutine(_blinkRoutine);
  }
}

engine::Routine ActorFace::BlinkLoop() {
  while (true) {
    co_await engine::Seconds{blinkWaitTime.RandomRange()};
    // Blinks only over the normal face; an angry or crying face set meanwhile stays as it is.
    if (currentFaceIdx == static_cast<int>(ActorFaceIdx::Normal)) SetFace(ActorFaceIdx::Blink);
    co_await engine::Seconds{blinkBusyTime};
    if (currentFaceIdx == static_cast<int>(ActorFaceIdx::Blink)) SetFace(ActorFaceIdx::Normal);
  }
}

// ---- AnimatorStateActorFace ---------------------------------------------------------------------

void AnimatorStateActorFace::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  ActorFace* face = animator.GetComponentInParent<ActorFace>(true);
  if (!face) return;
  face->SetFace(faceIdx);
  if (faceIdx != ActorFaceIdx::Normal) face->SetBlinkMode(false);
}

void AnimatorStateActorFace::OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  ActorFace* face = animator.GetComponentInParent<ActorFace>(true);
  if (!face) return;
  face->SetFace(ActorFaceIdx::Normal);
  face->SetBlinkMode(true);
}
