#pragma once
// The face track of timelines: its clips (ActorTimelineFaceClip, each with an
// ActorTimelineFaceBehaviour naming a face) set the face of the bound ActorFace through the
// track's mixer, which shows the face of the heaviest clip and goes back to Normal when it
// pauses or stops. Registered as the custom track type "ActorTimelineFaceTrack".
#include "engine/core/ref.h"
#include "engine/timeline/playable.h"
#include "game/actor/actor_face.h"

class ActorTimelineFaceBehaviour : public engine::PlayableBehaviour {
 public:
  ActorFaceIdx faceIdx = ActorFaceIdx::Normal;
  void VisitFields(engine::FieldVisitor& v) override { v("faceIdx", faceIdx); }
};

// The clip asset: each clip's behaviour is a copy of its template.
class ActorTimelineFaceClip {
 public:
  ActorTimelineFaceBehaviour template_;
  ActorTimelineFaceBehaviour CreatePlayable() const { return template_; }
};

class ActorTimelineFaceMixerBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Ref<ActorFace> face;
  int defaultFaceIdx = 0;

  void Reset();
  void ProcessFrame(const engine::FrameData& info, engine::Object* binding) override;
  void OnBehaviourPlay(const engine::FrameData& info) override;
  void OnBehaviourPause(const engine::FrameData& info) override;
  void OnGraphStop(const engine::FrameData& info) override;
  void OnPlayableDestroy(const engine::FrameData& info) override;
};

// The track type: binds an ActorFace, holds face clips.
class ActorTimelineFaceTrack {
 public:
  static constexpr const char* typeName = "ActorTimelineFaceTrack";
};
