/*
 * Picks one face per frame for the bound ActorFace from the weighted clips of a track, without
 * blending. The first frame with a binding stores the face shown until then, which fills the gaps
 * between clips; pausing, stopping or destroying the mixer shows Normal instead.
 */
#include "game/actor/actor_timeline_face.h"

ENGINE_REGISTER_TIMELINE_TRACK(ActorTimelineFaceTrack::typeName, ActorTimelineFaceMixerBehaviour,
                               ActorTimelineFaceBehaviour);

void ActorTimelineFaceMixerBehaviour::Reset() {
  if (ActorFace* f = face.get()) f->SetFace(ActorFaceIdx::Normal);
}

void ActorTimelineFaceMixerBehaviour::ProcessFrame(const engine::FrameData& info, engine::Object* binding) {
  if (!face) {
    face = engine::BindingAs<ActorFace>(binding);
    if (!face) return;
    // Must be read before a clip changes the face, or the gaps would show a clip's face.
    defaultFaceIdx = face->currentFaceIdx;
  }
  // The heaviest clip wins; the first of equals.
  int show = defaultFaceIdx;
  // Starting at 0 keeps clips without weight out. With weights 0.3, 0.7 and 0.7 the second clip's
  // face is shown.
  float best = 0.0f;
  for (const engine::ClipInput& in : info.inputs()) {
    if (in.weight <= best) continue;
    if (auto* clip = in.As<ActorTimelineFaceBehaviour>()) {
      best = in.weight;
      show = static_cast<int>(clip->faceIdx);
    }
  }
  if (ActorFace* f = face.get(); f && show != f->currentFaceIdx) f->SetIndex(show);
}

void ActorTimelineFaceMixerBehaviour::OnBehaviourPlay(const engine::FrameData&) {
  // On the first play nothing is bound yet, and ProcessFrame stores the default instead.
  if (ActorFace* f = face.get()) defaultFaceIdx = f->currentFaceIdx;
}

void ActorTimelineFaceMixerBehaviour::OnBehaviourPause(const engine::FrameData&) { Reset(); }
void ActorTimelineFaceMixerBehaviour::OnGraphStop(const engine::FrameData&) { Reset(); }
void ActorTimelineFaceMixerBehaviour::OnPlayableDestroy(const engine::FrameData&) { Reset(); }
