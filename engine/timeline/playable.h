#pragma once
// Playables: the script side of timelines. A custom track type is registered by name with a mixer
// behaviour (one per track while a director plays) and a clip behaviour (one per clip, made from
// the clip's "behaviour" fields in the timeline file):
//
//   class FaceMixer : public engine::PlayableBehaviour {
//     void ProcessFrame(const engine::FrameData& f, engine::Object* binding) override {
//       for (const engine::ClipInput& in : f.inputs()) { ... in.weight, in.As<FaceClip>() ... }
//     }
//   };
//   ENGINE_REGISTER_TIMELINE_TRACK("ActorTimelineFaceTrack", FaceMixer, FaceClip);
//
// Control clips call ITimeControl on their source object; audio clips call ITimelineAudioOutput
// on the bound object (an audio source implements it).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

namespace engine {

class Director;
struct TimelineClip;
struct TrackAsset;
class PlayableBehaviour;

// One clip of a track as its mixer sees it this frame (weight 0 when the clip is not playing).
struct ClipInput {
  const TimelineClip* clip = nullptr;
  PlayableBehaviour* behaviour = nullptr;
  float weight = 0.0f;
  double localTime = 0.0;  // seconds into the clip (its clipIn and time scale applied)
  double duration = 0.0;
  template <class T>
  T* As() const {
    return dynamic_cast<T*>(behaviour);
  }
};

struct FrameData {
  Director* director = nullptr;
  const TrackAsset* track = nullptr;
  double time = 0.0;        // timeline time
  float deltaTime = 0.0f;   // timeline seconds since the last evaluation
  bool playing = false;     // false when evaluated without playing (Evaluate, scrubbing)
  // Clip behaviours: their own weight and local time.
  float weight = 1.0f;
  double localTime = 0.0;
  // Mixers: every clip of the track, in track order.
  const std::vector<ClipInput>* inputList = nullptr;
  const std::vector<ClipInput>& inputs() const {
    static const std::vector<ClipInput> none;
    return inputList ? *inputList : none;
  }
  int inputCount() const { return static_cast<int>(inputs().size()); }
};

class PlayableBehaviour {
 public:
  virtual ~PlayableBehaviour() = default;
  // Designer fields of a clip behaviour, read from the clip's "behaviour" object.
  virtual void VisitFields(FieldVisitor& v) { (void)v; }

  // The director built its graph (Play or Evaluate) / tore it down (Stop, destruction).
  virtual void OnGraphStart(const FrameData& info) { (void)info; }
  virtual void OnGraphStop(const FrameData& info) { (void)info; }
  // Mixers: the director plays / pauses or stops. Clips: the clip starts / ends playing.
  virtual void OnBehaviourPlay(const FrameData& info) { (void)info; }
  virtual void OnBehaviourPause(const FrameData& info) { (void)info; }
  // Every evaluation: mixers always, clips while playing. `binding` is the track's bound object.
  virtual void ProcessFrame(const FrameData& info, Object* binding) { (void)info, (void)binding; }
  virtual void OnPlayableDestroy(const FrameData& info) { (void)info; }
};

// Called by control clips on the components of their source object (and its children).
class ITimeControl {
 public:
  virtual ~ITimeControl() = default;
  virtual void OnControlTimeStart() = 0;
  virtual void OnControlTimeStop() = 0;
  virtual void SetTime(double time) = 0;  // the clip's local time, every evaluation it is playing
};

// What an audio clip asks of the bound sound source.
struct TimelineAudioCue {
  std::string clip;
  double startTime = 0.0;  // local time to start from (the clip may begin mid-way)
  float volume = 1.0f;
  bool loop = false;
};

class ITimelineAudioOutput {
 public:
  virtual ~ITimelineAudioOutput() = default;
  virtual void OnTimelineAudioStart(const TimelineAudioCue& cue) = 0;
  virtual void OnTimelineAudioStop(const TimelineAudioCue& cue) = 0;
};

// The T behind a binding: the object itself, a component of a bound scene object, or a sibling
// component of a bound component.
template <class T>
T* BindingAs(Object* binding) {
  if (!binding) return nullptr;
  if (T* t = dynamic_cast<T*>(binding)) return t;
  if (auto* so = dynamic_cast<SceneObject*>(binding)) return so->GetComponent<T>();
  if (auto* c = dynamic_cast<Component*>(binding)) return c->gameObject() ? c->gameObject()->GetComponent<T>() : nullptr;
  return nullptr;
}
// The scene object behind a binding.
SceneObject* BindingObject(Object* binding);

class TimelineTrackRegistry {
 public:
  using Factory = std::function<std::unique_ptr<PlayableBehaviour>()>;
  struct TrackType {
    std::string name;
    Factory mixer;  // may be empty: the track has no mixer
    Factory clip;   // may be empty: clips carry no behaviour
  };
  template <class Mixer, class Clip>
  static bool Register(std::string name) {
    return Add({std::move(name), [] { return std::unique_ptr<PlayableBehaviour>(new Mixer()); },
                [] { return std::unique_ptr<PlayableBehaviour>(new Clip()); }});
  }
  static bool Add(TrackType type);
  static const TrackType* Find(std::string_view name);
  static std::vector<std::string> Names();
};

}  // namespace engine

#define ENGINE_TL_CONCAT2(a, b) a##b
#define ENGINE_TL_CONCAT(a, b) ENGINE_TL_CONCAT2(a, b)
#define ENGINE_REGISTER_TIMELINE_TRACK(Name, Mixer, Clip)                                      \
  namespace {                                                                                  \
  [[maybe_unused]] const bool ENGINE_TL_CONCAT(engine_tl_registered_, __COUNTER__) =           \
      ::engine::TimelineTrackRegistry::Register<Mixer, Clip>(Name);                            \
  }
