/*
 * Plays a timeline asset on scene objects. A per-world system ticks the enabled directors; Tick
 * moves the time and applies the wrap mode, EvaluateAt brings tracks and clips to that time, and
 * SendMarkers delivers the markers passed on the way. What one playback changes lives in a Graph,
 * made by BuildGraph and dropped by Teardown, while the asset stays read-only. Many steps call
 * game code that may destroy the director or replace its graph, so methods keep a Ref to
 * themselves and the graphGeneration_ they began with, and give up once either no longer holds.
 */
#include "engine/timeline/director.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "engine/timeline/signal_receiver.h"

ENGINE_REGISTER_COMPONENT(engine::Director, "Director");

namespace engine {

namespace {

// Caps the whole passes a looping timeline plays in one Tick. With a duration of 0.001 s and 0.5 s
// to cover, 100 passes use 0.1 s and fmod drops the whole passes in the rest.
constexpr int kMaxLoopsPerTick = 100;

// Advances every enabled director after the frame's routines, before the animators, so a state
// a timeline plays is animated in the same frame.
struct DirectorSystem {
  std::vector<Ref<Director>> directors;
  SystemId system = 0;
  DirectorSystem() {
    if (Runtime* rt = Runtime::current())
      system = rt->AddSystem(
          Phase::AfterRoutines, [this] { Run(); }, -10, "timeline.directors");
  }
  void Run() {
    // A copy, because a Tick may enable or disable directors and so change the member list; one
    // added meanwhile starts at the next run.
    auto list = directors;
    for (auto& r : list) {
      Director* d = r.get();
      if (!d || !d->isActiveAndEnabled()) continue;
      switch (d->timeUpdateMode()) {
        case DirectorUpdateMode::GameTime: d->Tick(Time::deltaTime()); break;
        case DirectorUpdateMode::UnscaledGameTime:
        case DirectorUpdateMode::DSPClock: d->Tick(Time::unscaledDeltaTime()); break;
        case DirectorUpdateMode::Manual: break;
      }
    }
    std::erase_if(directors, [](const Ref<Director>& r) { return !r; });
  }
  void Add(Director* d) {
    for (auto& r : directors)
      if (r.get() == d) return;
    directors.emplace_back(d);
  }
  void Remove(Director* d) {
    std::erase_if(directors, [d](const Ref<Director>& r) { return !r || r.get() == d; });
  }
};

DirectorSystem* System() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->Service<DirectorSystem>() : nullptr;
}

void SetParameter(Animator* a, const TimelineParameter& p) {
  switch (p.type) {
    case AnimatorControllerParameterType::Float: a->SetFloat(p.name, p.value); break;
    case AnimatorControllerParameterType::Int: a->SetInteger(p.name, static_cast<int>(std::lround(p.value))); break;
    case AnimatorControllerParameterType::Bool: a->SetBool(p.name, p.value != 0.0f); break;
    case AnimatorControllerParameterType::Trigger:
      if (p.value != 0.0f) a->SetTrigger(p.name);
      else a->ResetTrigger(p.name);
      break;
  }
}

DirectorBinding* FindBinding(std::vector<DirectorBinding>& list, std::string_view key) {
  for (auto& b : list)
    if (b.key == key) return &b;
  return nullptr;
}

}  // namespace

// ---- graph -----------------------------------------------------------------------------------

struct Director::Graph {
  // Held so the asset outlives the playback. The tracks, clips and marker flags below are parallel
  // to the asset's lists and share their indexes.
  std::shared_ptr<const TimelineAsset> asset;
  struct ClipRun {
    bool active = false;
    std::unique_ptr<PlayableBehaviour> behaviour;  // custom tracks
    TimelineAudioCue cue;                          // audio tracks
    // Kept from the start of the sound, so the stop goes to the same output even if the track is
    // rebound while it plays.
    Ref<Object> audioTarget;
    Ref<SceneObject> source;  // control tracks
    bool sourceWasActive = false;
    std::vector<Ref<ITimeControl>> controls;
  };
  struct TrackRun {
    Ref<Object> target;
    std::vector<ClipRun> clips;
    std::unique_ptr<PlayableBehaviour> mixer;
    std::vector<ClipInput> inputs;
    Ref<SceneObject> activated;  // activation tracks: the object switched, and how it was
    bool initialActive = false;
    bool haveInitial = false;
    std::vector<bool> fired;  // emitOnce markers already sent
  };
  std::vector<TrackRun> tracks;
  std::vector<bool> timelineFired;
};

Director::Director() = default;
Director::~Director() = default;

// A track of -1 leaves the track pointer null; Teardown uses that and fills the pointer itself, as
// the graph has left graph_ by then.
FrameData Director::Frame(int track, double t, bool playing, float dt) const {
  FrameData f;
  f.director = const_cast<Director*>(this);
  f.track = graph_ && track >= 0 ? &graph_->asset->tracks()[static_cast<std::size_t>(track)] : nullptr;
  f.time = t;
  f.playing = playing;
  f.deltaTime = dt;
  return f;
}

Object* Director::Target(int track) const {
  if (!graph_ || track < 0 || track >= static_cast<int>(graph_->tracks.size())) return nullptr;
  return graph_->tracks[static_cast<std::size_t>(track)].target.get();
}

// Fills a local graph from the asset and installs it complete, then tells mixers and clip
// behaviours that the graph started. It can return without a graph, with no asset or when a
// callback stopped the playback, so callers test graph_ again.
void Director::BuildGraph() {
  if (!asset_) return;
  auto g = std::make_unique<Graph>();
  g->asset = asset_;
  const auto& tracks = asset_->tracks();
  g->tracks.resize(tracks.size());
  for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
    const TrackAsset& T = tracks[ti];
    Graph::TrackRun& R = g->tracks[ti];
    if (DirectorBinding* b = FindBinding(bindings_, T.name)) R.target = b->target;
    R.clips.resize(T.clips.size());
    R.fired.assign(T.markers.size(), false);
    if (T.kind != TrackKind::Custom) continue;
    const TimelineTrackRegistry::TrackType* type = TimelineTrackRegistry::Find(T.type);
    if (!type) continue;  // checked at load; a type unregistered since then plays nothing
    if (type->mixer) R.mixer = type->mixer();
    for (std::size_t ci = 0; ci < T.clips.size(); ++ci) {
      if (!type->clip) continue;
      R.clips[ci].behaviour = type->clip();
      for (auto& e : ReadRecord(T.clips[ci].behaviour.value, *R.clips[ci].behaviour))
        Log::Error("Director.BuildGraph > " + asset_->name() + ": " + T.name + ": " + e);
    }
    R.inputs.resize(T.clips.size());
  }
  g->timelineFired.assign(asset_->markers().size(), false);
  graph_ = std::move(g);
  // Counted before the first callback, so one that stops or rebuilds the graph is noticed by the
  // checks below.
  ++graphGeneration_;

  Ref<Director> self(this);
  uint64_t gen = graphGeneration_;
  for (std::size_t ti = 0; ti < graph_->tracks.size(); ++ti) {
    FrameData f = Frame(static_cast<int>(ti), time_, false, 0.0f);
    if (auto* m = graph_->tracks[ti].mixer.get()) m->OnGraphStart(f);
    if (!self || gen != graphGeneration_) return;
    for (auto& c : graph_->tracks[ti].clips) {
      if (c.behaviour) c.behaviour->OnGraphStart(f);
      if (!self || gen != graphGeneration_) return;
    }
  }
}

// Marks a clip as playing and applies what its track kind does at a start. False means the
// director is gone or its graph replaced, and the caller must return without touching members.
bool Director::StartClip(int ti, int ci, double t, bool playing, float dt) {
  Ref<Director> self(this);
  uint64_t gen = graphGeneration_;
  auto alive = [&] { return self && gen == graphGeneration_ && graph_; };
  // Holds the asset so that T and C stay valid even if a callback drops the graph.
  auto keep = graph_->asset;
  const TrackAsset& T = keep->tracks()[static_cast<std::size_t>(ti)];
  const TimelineClip& C = T.clips[static_cast<std::size_t>(ci)];
  Graph::ClipRun& run = graph_->tracks[static_cast<std::size_t>(ti)].clips[static_cast<std::size_t>(ci)];
  Object* target = Target(ti);
  // Set before any callback, so a Stop made by one finds this clip playing and ends it.
  run.active = true;
  switch (T.kind) {
    case TrackKind::Animation:
      if (Animator* a = BindingAs<Animator>(target)) {
        for (const auto& p : C.parameters) SetParameter(a, p);
        if (!C.state.empty()) {
          if (C.crossFade > 0.0f) a->CrossFadeInFixedTime(C.state, C.crossFade, C.layer);
          else a->Play(C.state, C.layer, 0.0f);
        }
      }
      break;
    case TrackKind::Audio:
      run.cue = {C.clip, C.LocalTime(t), C.volume, C.loop};
      run.audioTarget = target;
      if (auto* out = BindingAs<ITimelineAudioOutput>(target)) out->OnTimelineAudioStart(run.cue);
      break;
    case TrackKind::Control: {
      SceneObject* src = C.source.empty() ? BindingObject(target) : BindingObject(GetReferenceValue(C.source));
      run.source = src;
      run.controls.clear();
      if (!src) break;
      if (C.active) {
        run.sourceWasActive = src->activeSelf();
        src->SetActive(true);
        if (!alive()) return false;
      }
      for (ITimeControl* c : src->GetComponentsInChildren<ITimeControl>(true)) run.controls.emplace_back(c);
      // The loop walks a copy because a callback may tear down the graph that owns run.controls.
      auto controls = run.controls;
      for (auto& c : controls) {
        if (ITimeControl* tc = c.get()) tc->OnControlTimeStart();
        if (!alive()) return false;
      }
      break;
    }
    case TrackKind::Custom:
      if (run.behaviour) {
        FrameData f = Frame(ti, t, playing, dt);
        f.weight = C.WeightAt(t);
        f.localTime = C.LocalTime(t);
        run.behaviour->OnBehaviourPlay(f);
      }
      break;
    default: break;
  }
  return alive();
}

// Undoes or ends what StartClip did, with the same meaning of the return value. The clip is marked
// inactive first, so a Stop from a callback does not end it twice.
bool Director::StopClip(int ti, int ci, double t, bool playing, float dt) {
  Ref<Director> self(this);
  uint64_t gen = graphGeneration_;
  auto alive = [&] { return self && gen == graphGeneration_ && graph_; };
  auto keep = graph_->asset;
  const TrackAsset& T = keep->tracks()[static_cast<std::size_t>(ti)];
  const TimelineClip& C = T.clips[static_cast<std::size_t>(ci)];
  Graph::ClipRun& run = graph_->tracks[static_cast<std::size_t>(ti)].clips[static_cast<std::size_t>(ci)];
  run.active = false;
  switch (T.kind) {
    case TrackKind::Animation:
      if (Animator* a = BindingAs<Animator>(Target(ti)))
        for (const auto& p : C.endParameters) SetParameter(a, p);
      break;
    case TrackKind::Audio:
      if (auto* out = BindingAs<ITimelineAudioOutput>(run.audioTarget.get())) out->OnTimelineAudioStop(run.cue);
      break;
    case TrackKind::Control: {
      // Copied out first, since run belongs to the graph and a callback below may free it.
      auto controls = run.controls;
      Ref<SceneObject> source = run.source;
      bool wasActive = run.sourceWasActive;
      for (auto& c : controls) {
        if (ITimeControl* tc = c.get()) tc->OnControlTimeStop();
        if (!alive()) return false;
      }
      if (C.active && source && source->activeSelf() != wasActive) {
        source->SetActive(wasActive);
        if (!alive()) return false;
      }
      break;
    }
    case TrackKind::Custom:
      if (run.behaviour) {
        FrameData f = Frame(ti, t, playing, dt);
        f.weight = 0.0f;
        f.localTime = C.LocalTime(t);
        run.behaviour->OnBehaviourPause(f);
      }
      break;
    default: break;
  }
  return alive();
}

// Brings the unmuted tracks to the time given by to. The start of the window matters for clips
// passed within it and for markers, and both are skipped when playing is false, so a plain
// Evaluate sets the state without replaying what lies between. False means the caller must stop,
// as with StartClip.
bool Director::EvaluateAt(double from, double to, bool playing, bool inclusive, float dt) {
  if (!graph_) return false;
  Ref<Director> self(this);
  uint64_t gen = graphGeneration_;
  auto alive = [&] { return self && gen == graphGeneration_ && graph_; };
  auto keep = graph_->asset;
  const TimelineAsset& A = *keep;
  bool holdEnd = wrapMode_ == DirectorWrapMode::Hold && to >= A.duration();

  for (std::size_t tiz = 0; tiz < A.tracks().size(); ++tiz) {
    int ti = static_cast<int>(tiz);
    const TrackAsset& T = A.tracks()[tiz];
    if (T.muted) continue;
    if (T.kind == TrackKind::Signal) continue;
    if (T.kind == TrackKind::Activation) {
      bool on = false;
      for (const auto& c : T.clips) on = on || c.Contains(to, holdEnd);
      if (SceneObject* o = BindingObject(Target(ti))) {
        Graph::TrackRun& R = graph_->tracks[tiz];
        // Remembers the state from before the timeline first touched the object, and does so again
        // if the track was bound to another one; Teardown needs it for Revert.
        if (!R.haveInitial || R.activated.get() != o) {
          R.activated = o;
          R.initialActive = o->activeSelf();
          R.haveInitial = true;
        }
        if (o->activeSelf() != on) {
          o->SetActive(on);
          if (!alive()) return false;
        }
      }
      continue;
    }
    // Clips that end come first, so one starting at the same moment follows them.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t ciz = 0; ciz < T.clips.size(); ++ciz) {
        int ci = static_cast<int>(ciz);
        const TimelineClip& C = T.clips[ciz];
        // The stored flag says what the graph last did, and now says what the time asks for. With
        // from 1.0 and to 1.1, a clip from 1.02 to 1.05 has both false, so pass 1 starts and stops
        // it at its own times.
        bool now = C.Contains(to, holdEnd);
        bool was = graph_->tracks[tiz].clips[ciz].active;
        if (pass == 0 && was && !now) {
          if (!StopClip(ti, ci, to, playing, dt)) return false;
        } else if (pass == 1 && !was && now) {
          if (!StartClip(ti, ci, to, playing, dt)) return false;
        } else if (pass == 1 && !was && !now && playing && C.start > from && C.end() <= to) {
          // A clip shorter than the frame still starts and ends.
          if (!StartClip(ti, ci, C.start, playing, dt) || !StopClip(ti, ci, C.end(), playing, dt)) return false;
        }
      }
    }
    // Per-frame work of the clips playing now, then the mixer.
    Graph::TrackRun& R = graph_->tracks[tiz];
    for (std::size_t ciz = 0; ciz < T.clips.size(); ++ciz) {
      const TimelineClip& C = T.clips[ciz];
      Graph::ClipRun& run = graph_->tracks[tiz].clips[ciz];
      if (!run.active) continue;
      if (T.kind == TrackKind::Control) {
        auto controls = run.controls;
        for (auto& c : controls) {
          if (ITimeControl* tc = c.get()) tc->SetTime(C.LocalTime(to));
          if (!alive()) return false;
        }
      } else if (T.kind == TrackKind::Custom && run.behaviour) {
        FrameData f = Frame(ti, to, playing, dt);
        f.weight = C.WeightAt(to);
        f.localTime = C.LocalTime(to);
        run.behaviour->ProcessFrame(f, Target(ti));
        if (!alive()) return false;
      }
    }
    if (T.kind == TrackKind::Custom && graph_->tracks[tiz].mixer) {
      Graph::TrackRun& R2 = graph_->tracks[tiz];
      // Clips not playing are listed too, with weight 0, so the input index equals the clip index.
      // This runs after the clips' own ProcessFrame, so the mixer can use what they worked out.
      for (std::size_t ciz = 0; ciz < T.clips.size(); ++ciz) {
        const TimelineClip& C = T.clips[ciz];
        ClipInput& in = R2.inputs[ciz];
        in.clip = &C;
        in.behaviour = R2.clips[ciz].behaviour.get();
        in.weight = R2.clips[ciz].active ? C.WeightAt(to) : 0.0f;
        // Outside the clip the time sticks to the nearer end: for a clip from 2 to 5, a timeline
        // at 7 gives the local time of 5.
        in.localTime = C.LocalTime(std::clamp(to, C.start, C.end()));
        in.duration = C.duration;
      }
      FrameData f = Frame(ti, to, playing, dt);
      f.inputList = &R2.inputs;
      R2.mixer->ProcessFrame(f, Target(ti));
      if (!alive()) return false;
    }
    (void)R;
  }
  // Markers go last, so receivers see the tracks already at the new time.
  if (playing) return SendMarkers(from, to, inclusive);
  return true;
}

// Sends the markers in the window after from up to and including to, so one on a frame boundary
// goes out once: with frames 0 to 1 and 1 to 2, a marker at 1 belongs to the first. The inclusive
// flag adds from itself, for a start or a new loop, where no earlier frame covered it.
bool Director::SendMarkers(double from, double to, bool inclusive) {
  Ref<Director> self(this);
  uint64_t gen = graphGeneration_;
  auto alive = [&] { return self && gen == graphGeneration_ && graph_; };
  auto keep = graph_->asset;
  auto due = [&](const TimelineMarker& m) {
    return (inclusive ? m.time >= from : m.time > from) && m.time <= to;
  };
  auto send = [&](SceneObject* o, const TimelineMarker& m) {
    if (!o) return true;
    TimelineMarker copy = m;
    for (INotificationReceiver* r : o->GetComponents<INotificationReceiver>()) {
      Ref<Object> alive_r(dynamic_cast<Object*>(r));
      if (!alive_r) continue;
      r->OnNotify(*this, copy);
      if (!alive()) return false;
    }
    return true;
  };
  for (std::size_t ti = 0; ti < keep->tracks().size(); ++ti) {
    const TrackAsset& T = keep->tracks()[ti];
    if (T.muted) continue;
    for (std::size_t mi = 0; mi < T.markers.size(); ++mi) {
      const TimelineMarker& m = T.markers[mi];
      // The flags last as long as the graph, so emitOnce holds across loops, but a Stop and a new
      // Play send the marker again.
      if (!due(m) || (m.emitOnce && graph_->tracks[ti].fired[mi])) continue;
      graph_->tracks[ti].fired[mi] = true;
      if (!send(BindingObject(Target(static_cast<int>(ti))), m)) return false;
    }
  }
  for (std::size_t mi = 0; mi < keep->markers().size(); ++mi) {
    const TimelineMarker& m = keep->markers()[mi];
    if (!due(m) || (m.emitOnce && graph_->timelineFired[mi])) continue;
    graph_->timelineFired[mi] = true;
    if (!send(gameObject(), m)) return false;
  }
  return true;
}

// Ends sounding clips and tells the mixers. Clips of other kinds stay active at the paused time,
// so resuming does not start them again.
void Director::PauseClips() {
  if (!graph_) return;
  Ref<Director> self(this);
  uint64_t gen = graphGeneration_;
  auto keep = graph_->asset;
  for (std::size_t ti = 0; ti < keep->tracks().size(); ++ti) {
    const TrackAsset& T = keep->tracks()[ti];
    if (T.kind == TrackKind::Audio) {
      // Sounds stop while paused and start again from where the timeline is on resume.
      for (std::size_t ci = 0; ci < T.clips.size(); ++ci)
        if (graph_->tracks[ti].clips[ci].active) {
          if (!StopClip(static_cast<int>(ti), static_cast<int>(ci), time_, false, 0.0f)) return;
        }
    }
    if (auto* m = graph_->tracks[ti].mixer.get()) {
      m->OnBehaviourPause(Frame(static_cast<int>(ti), time_, false, 0.0f));
      if (!self || gen != graphGeneration_ || !graph_) return;
    }
  }
}

// Ends the playback in a fixed order: clips stop while the graph is still in place, then mixers
// and behaviours get their last calls, activation tracks apply their post-playback state, and the
// time goes back to the initial one. Callers that are disabling, destroying or rebuilding pass
// false, so no stopped event is raised.
void Director::Teardown(bool raiseStopped) {
  if (!graph_) {
    state_ = PlayState::Paused;
    return;
  }
  Ref<Director> self(this);
  bool wasPlaying = state_ == PlayState::Playing;
  state_ = PlayState::Paused;
  uint64_t gen = graphGeneration_;
  auto keep = graph_->asset;
  // End every playing clip while the graph still exists (their stop calls need it).
  auto endClips = [&] {
    for (std::size_t ti = 0; ti < keep->tracks().size(); ++ti)
      for (std::size_t ci = 0; ci < keep->tracks()[ti].clips.size(); ++ci)
        if (graph_->tracks[ti].clips[ci].active &&
            !StopClip(static_cast<int>(ti), static_cast<int>(ci), time_, false, 0.0f))
          return false;
    return true;
  };
  endClips();
  if (!self) return;
  if (!graph_ || gen != graphGeneration_) return;  // a callback replaced the graph
  // Taken out of the member before the final calls, so a nested Stop finds no graph and g stays
  // valid until this function returns.
  std::unique_ptr<Graph> g = std::move(graph_);
  ++graphGeneration_;
  for (std::size_t ti = 0; ti < g->tracks.size(); ++ti) {
    Graph::TrackRun& R = g->tracks[ti];
    FrameData f = Frame(-1, time_, false, 0.0f);
    f.track = &keep->tracks()[ti];
    if (R.mixer) {
      // A paused mixer has had this call from PauseClips.
      if (wasPlaying) R.mixer->OnBehaviourPause(f);
      if (!self) return;
      R.mixer->OnGraphStop(f);
      if (!self) return;
      R.mixer->OnPlayableDestroy(f);
      if (!self) return;
    }
    for (auto& c : R.clips) {
      if (!c.behaviour) continue;
      c.behaviour->OnGraphStop(f);
      if (!self) return;
      c.behaviour->OnPlayableDestroy(f);
      if (!self) return;
    }
    if (keep->tracks()[ti].kind == TrackKind::Activation && R.activated) {
      SceneObject* o = R.activated.get();
      switch (keep->tracks()[ti].postPlaybackState) {
        case PostPlaybackState::Active: o->SetActive(true); break;
        case PostPlaybackState::Inactive: o->SetActive(false); break;
        case PostPlaybackState::Revert: o->SetActive(R.initialActive); break;
        case PostPlaybackState::LeaveAsIs: break;
      }
      if (!self) return;
    }
  }
  time_ = initialTime_;
  startPending_ = retroPending_ = false;
  // Last, because a listener may play again or destroy the director; no member is used after it.
  if (raiseStopped) stopped.Invoke(this);
}

// ---- playback --------------------------------------------------------------------------------

void Director::playableAsset(std::shared_ptr<const TimelineAsset> asset) {
  if (graph_) Stop();
  asset_ = std::move(asset);
  if (asset_) assetName_ = asset_->name();
}

// On failure the director is left without an asset, but assetName_ keeps the name that was asked
// for.
bool Director::LoadAsset(std::string_view name) {
  // `name` may view assetName_ itself (the designer field read at creation): copy it before the
  // assignment frees what it views.
  std::string assetName(name);
  assetName_ = assetName;
  auto a = TimelineAsset::Load(assetName);
  if (!a) {
    Log::Error("Director.LoadAsset > " + (gameObject() ? gameObject()->name() : std::string("?")) + ": timeline '" +
               assetName + "' did not load");
    playableAsset(nullptr);
    return false;
  }
  playableAsset(std::move(a));
  return true;
}

// Moves the position alone; the tracks follow at the next Tick or Evaluate. Set after Play, it
// also drops the inclusive start, so a marker exactly at the new time is not sent.
void Director::time(double t) {
  time_ = std::isfinite(t) ? t : 0.0;
  startPending_ = false;
}

void Director::Play(std::shared_ptr<const TimelineAsset> asset) {
  if (asset != asset_) playableAsset(std::move(asset));
  Play();
}

void Director::Play() {
  if (!asset_) {
    Log::Warning("Director.Play > " + (gameObject() ? gameObject()->name() : std::string("?")) + ": no timeline set");
    return;
  }
  if (state_ == PlayState::Playing) return;
  Ref<Director> self(this);
  // Building here marks a fresh start: the first Tick then includes markers at exactly the start
  // time and sends retroactive ones from before it. Resuming finds a graph and leaves both flags
  // as they were.
  if (!graph_) {
    BuildGraph();
    if (!self || !graph_) return;
    startPending_ = true;
    retroPending_ = true;
  }
  state_ = PlayState::Playing;
  uint64_t gen = graphGeneration_;
  for (std::size_t ti = 0; ti < graph_->tracks.size(); ++ti)
    if (auto* m = graph_->tracks[ti].mixer.get()) {
      m->OnBehaviourPlay(Frame(static_cast<int>(ti), time_, true, 0.0f));
      if (!self || gen != graphGeneration_ || !graph_) return;
    }
  played.Invoke(this);
}

void Director::Pause() {
  if (state_ != PlayState::Playing) return;
  state_ = PlayState::Paused;
  Ref<Director> self(this);
  PauseClips();
  if (!self) return;
  paused.Invoke(this);
}

void Director::Resume() {
  if (state_ == PlayState::Paused && graph_) Play();
}

void Director::Stop() { Teardown(true); }

// Applies the current time without playing: the window has no width and no markers are sent. A
// graph is built if there is none and stays until a teardown.
void Director::Evaluate() {
  if (!asset_) return;
  Ref<Director> self(this);
  if (!graph_) BuildGraph();
  if (!self || !graph_) return;
  EvaluateAt(time_, time_, false, false, 0.0f);
}

// Saves the position because Teardown resets it, and puts it back before BuildGraph, whose
// callbacks read it. Play then finds a graph and does not arm the first-tick flags, so a marker at
// this time is not sent again.
void Director::RebuildGraph() {
  if (!asset_) return;
  bool wasPlaying = state_ == PlayState::Playing;
  double t = time_;
  Ref<Director> self(this);
  Teardown(false);
  if (!self) return;
  time_ = t;
  BuildGraph();
  if (!self || !graph_) return;
  if (wasPlaying) Play();
}

void Director::Tick(float deltaTime) {
  if (state_ != PlayState::Playing || !graph_) return;
  Ref<Director> self(this);
  double dur = duration();
  double dt = std::max(0.0f, deltaTime);
  double from = time_, to = time_ + dt;
  bool inclusive = startPending_;
  startPending_ = false;
  if (retroPending_) {
    retroPending_ = false;
    // Retroactive markers the start skipped are sent once, before anything else.
    auto keep = graph_->asset;
    std::vector<std::pair<SceneObject*, TimelineMarker>> late;
    for (std::size_t ti = 0; ti < keep->tracks().size(); ++ti)
      for (std::size_t mi = 0; mi < keep->tracks()[ti].markers.size(); ++mi) {
        const TimelineMarker& m = keep->tracks()[ti].markers[mi];
        // Starting at 2.0, a retroactive marker at 1.5 is sent here, while one at 2.0 belongs to
        // the inclusive window. The flag keeps emitOnce from sending it again in a later loop.
        if (m.retroactive && m.time < from) {
          graph_->tracks[ti].fired[mi] = true;
          late.push_back({BindingObject(Target(static_cast<int>(ti))), m});
        }
      }
    for (std::size_t mi = 0; mi < keep->markers().size(); ++mi) {
      const TimelineMarker& m = keep->markers()[mi];
      if (m.retroactive && m.time < from) {
        graph_->timelineFired[mi] = true;
        late.push_back({gameObject(), m});
      }
    }
    uint64_t gen = graphGeneration_;
    for (auto& [o, m] : late) {
      if (!o) continue;
      for (INotificationReceiver* r : o->GetComponents<INotificationReceiver>()) {
        r->OnNotify(*this, m);
        if (!self || gen != graphGeneration_ || !graph_) return;
      }
    }
  }
  // A timeline with no length has no end to wrap at, so its time just runs on. time_ moves before
  // the evaluation, so callbacks read the new time and may set their own.
  if (dur <= 0.0 || to < dur) {
    time_ = to;
    EvaluateAt(from, to, true, inclusive, deltaTime);
    return;
  }
  switch (wrapMode_) {
    case DirectorWrapMode::Hold:
      // Playback goes on at the end: the tracks are still evaluated in later ticks, but the window
      // is then empty and the markers are not sent again.
      time_ = dur;
      EvaluateAt(from, dur, true, inclusive, deltaTime);
      return;
    case DirectorWrapMode::None:
      time_ = dur;
      if (!EvaluateAt(from, dur, true, inclusive, deltaTime)) return;
      // A callback that paused the director keeps it paused at the end, without a stopped event.
      if (self && state_ == PlayState::Playing) Stop();
      return;
    case DirectorWrapMode::Loop: {
      uint64_t gen = graphGeneration_;
      // For a 2 s timeline at 1.9 and a delta of 0.3, to is 2.2: one pass covers 1.9 to 2.0, then
      // the rest runs from 0 to 0.2, inclusive so that a marker at 0 is sent in the new loop.
      for (int guard = 0; to >= dur && guard < kMaxLoopsPerTick; ++guard) {
        time_ = dur;
        if (!EvaluateAt(from, dur, true, inclusive, deltaTime)) return;
        if (!self || gen != graphGeneration_ || state_ != PlayState::Playing) return;
        inclusive = true;
        from = 0.0;
        to -= dur;
      }
      if (to >= dur) to = std::fmod(to, dur);
      time_ = to;
      EvaluateAt(0.0, to, true, true, deltaTime);
      return;
    }
  }
}

// ---- bindings --------------------------------------------------------------------------------

void Director::SetGenericBinding(std::string_view streamName, Object* value) {
  // A running graph holds its own copy of the targets, so tracks of this name are patched below.
  // Clips already playing keep the audio output or source object they started with.
  if (DirectorBinding* b = FindBinding(bindings_, streamName)) b->target = value;
  else bindings_.push_back({std::string(streamName), value});
  if (graph_)
    for (std::size_t ti = 0; ti < graph_->asset->tracks().size(); ++ti)
      if (graph_->asset->tracks()[ti].name == streamName) graph_->tracks[ti].target = value;
}

Object* Director::GetGenericBinding(std::string_view streamName) const {
  for (auto& b : bindings_)
    if (b.key == streamName) return b.target.get();
  return nullptr;
}

void Director::ClearGenericBinding(std::string_view streamName) {
  std::erase_if(bindings_, [&](const DirectorBinding& b) { return b.key == streamName; });
  if (graph_)
    for (std::size_t ti = 0; ti < graph_->asset->tracks().size(); ++ti)
      if (graph_->asset->tracks()[ti].name == streamName) graph_->tracks[ti].target = nullptr;
}

// Control clips look the name up when they start, so a change reaches the next start and not a
// clip already playing.
void Director::SetReferenceValue(std::string_view name, Object* value) {
  if (DirectorBinding* b = FindBinding(references_, name)) b->target = value;
  else references_.push_back({std::string(name), value});
}

Object* Director::GetReferenceValue(std::string_view name) const {
  for (auto& b : references_)
    if (b.key == name) return b.target.get();
  return nullptr;
}

void Director::ClearReferenceValue(std::string_view name) {
  std::erase_if(references_, [&](const DirectorBinding& b) { return b.key == name; });
}

int Director::outputCount() const { return graph_ ? graph_->asset->outputCount() : 0; }

PlayableBinding Director::GetOutput(int index) const {
  if (index < 0 || index >= outputCount()) return {};
  return graph_->asset->outputs()[static_cast<std::size_t>(index)];
}

Object* Director::GetOutputTarget(int index) const { return Target(index); }

// Changes this graph alone; bindings_ keeps its value and the next build reads that.
void Director::SetOutputTarget(int index, Object* target) {
  if (!graph_ || index < 0 || index >= static_cast<int>(graph_->tracks.size())) return;
  graph_->tracks[static_cast<std::size_t>(index)].target = target;
}

PlayableBehaviour* Director::GetMixer(int track) const {
  if (!graph_ || track < 0 || track >= static_cast<int>(graph_->tracks.size())) return nullptr;
  return graph_->tracks[static_cast<std::size_t>(track)].mixer.get();
}

PlayableBehaviour* Director::GetClipBehaviour(int track, int clip) const {
  if (!graph_ || track < 0 || track >= static_cast<int>(graph_->tracks.size())) return nullptr;
  const auto& clips = graph_->tracks[static_cast<std::size_t>(track)].clips;
  if (clip < 0 || clip >= static_cast<int>(clips.size())) return nullptr;
  return clips[static_cast<std::size_t>(clip)].behaviour.get();
}

// ---- lifecycle -------------------------------------------------------------------------------

void Director::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("playableAsset", assetName_)("playOnAwake", playOnAwake_)("extrapolationMode", wrapMode_)("timeUpdateMode",
                                                                                               updateMode_)(
      "initialTime", initialTime_)("bindings", bindings_)("references", references_);
}

void Director::Awake() {
  time_ = initialTime_;
  if (!asset_ && !assetName_.empty()) LoadAsset(assetName_);
}

void Director::OnEnable() {
  if (System()) System()->Add(this);
  // Holds for the first enable alone; switching the director off and on later does not play it
  // again.
  if (!playedOnAwake_) {
    playedOnAwake_ = true;
    if (playOnAwake_ && asset_) Play();
  }
}

// Disabling ends the playback without a stopped event: the director is going away or being
// switched off, not finishing.
void Director::OnDisable() {
  if (System()) System()->Remove(this);
  Teardown(false);
  time_ = initialTime_;
}

// Finds no graph when OnDisable has already run, and then just leaves the state paused.
void Director::OnDestroy() { Teardown(false); }

}  // namespace engine
