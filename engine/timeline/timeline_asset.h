#pragma once
// TimelineAsset: a sequence of tracks made by designers, loaded from content/timelines/NAME.json
// (format in engine/timeline/README.md). Immutable and shared by the directors that play it.
// Track kinds: ActivationTrack, AnimationTrack, AudioTrack, SignalTrack, ControlTrack, or a custom
// type registered with TimelineTrackRegistry. Every track is one output, bound by its name (its
// stream name); markers on a track signal the track's bound object, timeline markers signal the
// director's own object. A file with a mistake does not load; the error names file and path.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_types.h"
#include "engine/core/fields.h"
#include "engine/core/result.h"

namespace engine {

enum class TrackKind { Activation, Animation, Audio, Signal, Control, Custom };
// What an activation track leaves its object as when the director stops.
enum class PostPlaybackState { Active = 0, Inactive = 1, Revert = 2, LeaveAsIs = 3 };

// A parameter an animation clip sets.
struct TimelineParameter {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float value = 0.0f;  // bools and triggers: non-zero sets
  void VisitFields(FieldVisitor& v) { v("name", name)("type", type)("value", value); }
};

// Fields of a custom clip's behaviour, checked against its registered type at load.
struct ClipBehaviourFields {
  Json value = Json::object();
};

struct TimelineClip {
  std::string displayName;
  double start = 0.0;
  double duration = 1.0;
  double clipIn = 0.0;     // seconds skipped at the clip's start
  double timeScale = 1.0;  // local seconds per timeline second
  double easeIn = 0.0;     // seconds of fading in / out
  double easeOut = 0.0;
  // Animation clips: a state to play at the clip's start and parameters to set.
  std::string state;
  int layer = -1;
  float crossFade = 0.0f;  // seconds; 0 plays at once
  std::vector<TimelineParameter> parameters;     // set at the clip's start
  std::vector<TimelineParameter> endParameters;  // set at its end
  // Audio clips.
  std::string clip;
  float volume = 1.0f;
  bool loop = false;
  // Control clips: a reference name set on the director (none: the track's binding).
  std::string source;
  bool active = true;  // the source object is active during the clip
  // Custom clips.
  ClipBehaviourFields behaviour;

  // Set at load from overlaps with the track's other clips.
  double blendIn = 0.0;
  double blendOut = 0.0;

  double end() const { return start + duration; }
  // 0..1: fades in over max(easeIn, blendIn), out over max(easeOut, blendOut), linearly.
  float WeightAt(double t) const;
  double LocalTime(double t) const { return clipIn + (t - start) * timeScale; }
  bool Contains(double t, bool inclusiveEnd = false) const {
    return t >= start && (inclusiveEnd ? t <= end() : t < end());
  }

  void VisitFields(FieldVisitor& v) {
    v("displayName", displayName)("start", start)("duration", duration)("clipIn", clipIn)("timeScale", timeScale)(
        "easeIn", easeIn)("easeOut", easeOut)("state", state)("layer", layer)("crossFade", crossFade)(
        "parameters", parameters)("endParameters", endParameters)("clip", clip)("volume", volume)("loop", loop)(
        "source", source)("active", active)("behaviour", behaviour);
  }
};

struct TimelineMarker {
  double time = 0.0;
  std::string signal;
  bool retroactive = false;  // also sent when playback starts after it
  bool emitOnce = false;     // once per play, not on every loop
  void VisitFields(FieldVisitor& v) {
    v("time", time)("signal", signal)("retroactive", retroactive)("emitOnce", emitOnce);
  }
};

struct TrackAsset {
  std::string name;
  std::string type;
  bool muted = false;
  PostPlaybackState postPlaybackState = PostPlaybackState::LeaveAsIs;
  std::vector<TimelineClip> clips;  // sorted by start at load
  std::vector<TimelineMarker> markers;
  TrackKind kind = TrackKind::Custom;  // resolved at load
  void VisitFields(FieldVisitor& v) {
    v("name", name)("type", type)("muted", muted)("postPlaybackState", postPlaybackState)("clips", clips)("markers",
                                                                                                         markers);
  }
};

// One output of a timeline: a track and its stream name.
struct PlayableBinding {
  std::string streamName;
  int track = -1;
  TrackKind kind = TrackKind::Custom;
};

class TimelineAsset {
 public:
  // content/timelines/NAME.json, cached by name; nullptr (errors logged) when missing or invalid.
  static std::shared_ptr<const TimelineAsset> Load(std::string_view name);
  static Result<std::shared_ptr<const TimelineAsset>> TryLoad(std::string_view name);
  static Result<std::shared_ptr<const TimelineAsset>> FromJson(const Json& json, std::string name, std::string file = {});
  static void ClearCache();

  const std::string& name() const { return name_; }
  double duration() const { return duration_; }
  const std::vector<TrackAsset>& tracks() const { return tracks_; }
  const std::vector<TimelineMarker>& markers() const { return markers_; }
  const std::vector<PlayableBinding>& outputs() const { return outputs_; }
  int outputCount() const { return static_cast<int>(outputs_.size()); }
  // First track with that name, or -1.
  int FindTrack(std::string_view name) const;

 private:
  std::string name_;
  double duration_ = 0.0;
  std::vector<TrackAsset> tracks_;
  std::vector<TimelineMarker> markers_;
  std::vector<PlayableBinding> outputs_;
};

template <>
struct FieldCodec<ClipBehaviourFields> {
  static bool Read(FieldVisitor& v, const Json& j, ClipBehaviourFields& out) {
    if (!j.is_object()) return v.TypeError("object", j), false;
    out.value = j;
    return true;
  }
  static Json Write(FieldVisitor&, const ClipBehaviourFields& value) { return value.value; }
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::PostPlaybackState, {engine::PostPlaybackState::Active, "Active"},
                  {engine::PostPlaybackState::Inactive, "Inactive"}, {engine::PostPlaybackState::Revert, "Revert"},
                  {engine::PostPlaybackState::LeaveAsIs, "LeaveAsIs"});
