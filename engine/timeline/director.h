#pragma once
// Director: plays a TimelineAsset on its object. Tracks are bound by name to scene objects or
// components (SetGenericBinding, or the designer "bindings" list); control clips find their
// source through named references (SetReferenceValue, or "references").
//
// Playing builds the evaluation graph (one output per track, custom mixers and clip behaviours
// made); each frame, after the routines and before the animators, time advances by the frame's
// delta (timeUpdateMode) and every track is evaluated: activation tracks switch their object,
// animation clips play animator states and set parameters, audio clips start and stop sounds,
// control clips call their source's ITimeControl, custom mixers blend their clips by weight,
// and markers passed on the way send their signals. At the end the wrap mode holds the last
// frame (Hold), starts over (Loop) or stops (None, raising stopped). Stop tears the graph down
// and rewinds to initialTime; disabling the director does the same without the stopped event.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/timeline/playable.h"
#include "engine/timeline/timeline_asset.h"

namespace engine {

enum class DirectorWrapMode { Hold = 0, Loop = 1, None = 2 };
enum class DirectorUpdateMode { DSPClock = 0, GameTime = 1, UnscaledGameTime = 2, Manual = 3 };
enum class PlayState { Paused = 0, Playing = 1 };

// A designer binding: a track name (or reference name) and its object.
struct DirectorBinding {
  std::string key;
  Ref<Object> target;
  void VisitFields(FieldVisitor& v) { v("key", key)("target", target); }
};

class Director : public Behaviour {
 public:
  Director();
  ~Director() override;

  // ---- asset ----
  // The content name ("intro" -> content/timelines/intro.json).
  const std::string& playableAssetName() const { return assetName_; }
  std::shared_ptr<const TimelineAsset> playableAsset() const { return asset_; }
  // Changing the asset stops the one playing.
  void playableAsset(std::shared_ptr<const TimelineAsset> asset);
  bool LoadAsset(std::string_view name);
  double duration() const { return asset_ ? asset_->duration() : 0.0; }

  // ---- playback ----
  bool playOnAwake() const { return playOnAwake_; }
  void playOnAwake(bool v) { playOnAwake_ = v; }
  DirectorWrapMode extrapolationMode() const { return wrapMode_; }
  void extrapolationMode(DirectorWrapMode m) { wrapMode_ = m; }
  DirectorUpdateMode timeUpdateMode() const { return updateMode_; }
  void timeUpdateMode(DirectorUpdateMode m) { updateMode_ = m; }
  double initialTime() const { return initialTime_; }
  void initialTime(double t) { initialTime_ = t; }
  double time() const { return time_; }
  // Jumps to t; markers between the old and new time are not sent.
  void time(double t);
  PlayState state() const { return state_; }

  void Play();
  void Play(std::shared_ptr<const TimelineAsset> asset);
  void Pause();
  void Resume();
  // Tears the graph down (clips end, activation tracks apply their post-playback state),
  // rewinds to initialTime and raises stopped. Nothing happens when no graph exists.
  void Stop();
  // Evaluates the current time at once (building the graph when needed); sends no signals.
  void Evaluate();
  void RebuildGraph();
  // Advances by hand (timeUpdateMode Manual, or tests).
  void Tick(float deltaTime);

  Event<Director*> played;
  Event<Director*> paused;
  Event<Director*> stopped;

  // ---- bindings ----
  void SetGenericBinding(std::string_view streamName, Object* value);
  void SetGenericBinding(const TrackAsset& track, Object* value) { SetGenericBinding(track.name, value); }
  Object* GetGenericBinding(std::string_view streamName) const;
  void ClearGenericBinding(std::string_view streamName);
  void SetReferenceValue(std::string_view name, Object* value);
  Object* GetReferenceValue(std::string_view name) const;
  void ClearReferenceValue(std::string_view name);

  // ---- graph ----
  bool graphValid() const { return graph_ != nullptr; }
  int outputCount() const;
  PlayableBinding GetOutput(int index) const;
  // The object an output drives now; none clears it (the track then drives nothing).
  Object* GetOutputTarget(int index) const;
  void SetOutputTarget(int index, Object* target);
  // The mixer or clip behaviours of a custom track while the graph exists.
  PlayableBehaviour* GetMixer(int track) const;
  PlayableBehaviour* GetClipBehaviour(int track, int clip) const;

  // ---- engine ----
  void VisitFields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Graph;
  void BuildGraph();
  void Teardown(bool raiseStopped);
  // Evaluates time `to`, sending markers in (from, to] ([from, to] when inclusive) when playing.
  // False when a callback destroyed the director or replaced its graph.
  bool EvaluateAt(double from, double to, bool playing, bool inclusive, float dt);
  bool SendMarkers(double from, double to, bool inclusive);
  bool StartClip(int track, int clip, double t, bool playing, float dt);
  bool StopClip(int track, int clip, double t, bool playing, float dt);
  void PauseClips();
  FrameData Frame(int track, double t, bool playing, float dt) const;
  Object* Target(int track) const;

  std::string assetName_;
  std::shared_ptr<const TimelineAsset> asset_;
  bool playOnAwake_ = true;
  DirectorWrapMode wrapMode_ = DirectorWrapMode::Hold;
  DirectorUpdateMode updateMode_ = DirectorUpdateMode::GameTime;
  double initialTime_ = 0.0;
  std::vector<DirectorBinding> bindings_;
  std::vector<DirectorBinding> references_;

  double time_ = 0.0;
  PlayState state_ = PlayState::Paused;
  std::unique_ptr<Graph> graph_;
  uint64_t graphGeneration_ = 0;
  bool startPending_ = false;  // the next evaluation includes markers exactly at its start
  bool retroPending_ = false;  // retroactive markers before the start are due
  bool playedOnAwake_ = false;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::DirectorWrapMode, {engine::DirectorWrapMode::Hold, "Hold"},
                  {engine::DirectorWrapMode::Loop, "Loop"}, {engine::DirectorWrapMode::None, "None"});
ENGINE_ENUM_NAMES(engine::DirectorUpdateMode, {engine::DirectorUpdateMode::DSPClock, "DSPClock"},
                  {engine::DirectorUpdateMode::GameTime, "GameTime"},
                  {engine::DirectorUpdateMode::UnscaledGameTime, "UnscaledGameTime"},
                  {engine::DirectorUpdateMode::Manual, "Manual"});
