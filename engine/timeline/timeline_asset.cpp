/*
 * Turns timeline JSON into checked, immutable assets and shares them through a cache keyed by
 * name. Load wraps TryLoad, which looks in the cache, then finds and parses the file and hands the
 * JSON to FromJson. FromJson reads the records, checks markers and clips, sorts them by time,
 * derives cross-fades, duration and outputs, and gathers the mistakes it finds so that one failure
 * reports them together. Only a successful result enters the cache, so a broken file is read again
 * on the next request.
 */
#include "engine/timeline/timeline_asset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/timeline/playable.h"

namespace engine {

// The fade-in and fade-out factors multiply, so a clip shorter than its two fades never reaches
// full weight. With duration 4 and both fades 3, the middle gives 2/3 * 2/3 = 0.44.
float TimelineClip::WeightAt(double t) const {
  // The end is inclusive here, so a clip without a fade-out still weighs 1 at exactly its last
  // instant instead of dropping to 0.
  if (!Contains(t, true)) return 0.0f;
  double in = std::max(easeIn, blendIn), out = std::max(easeOut, blendOut);
  double local = t - start, left = end() - t;
  double w = 1.0;
  if (in > 0.0 && local < in) w *= local / in;
  if (out > 0.0 && left < out) w *= left / out;
  return static_cast<float>(std::clamp(w, 0.0, 1.0));
}

namespace {

// Staging record for the file's top level, moved into the asset once the checks pass. A duration
// left at -1 means the file gave none.
struct TimelineFile {
  double duration = -1.0;
  std::vector<TimelineMarker> markers;
  std::vector<TrackAsset> tracks;
  void VisitFields(FieldVisitor& v) { v("duration", duration)("markers", markers)("tracks", tracks); }
};

// Built on first use. The transparent std::less<> lets TryLoad search with a string_view without
// making a string.
std::map<std::string, std::shared_ptr<const TimelineAsset>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<const TimelineAsset>, std::less<>> cache;
  return cache;
}

// The JSON keys a clip may carry on each kind of track; activation and signal tracks get the
// common set. A field added to TimelineClip::VisitFields must be added here too, or FromJson
// rejects files that use it.
const std::set<std::string>& ClipKeys(TrackKind kind) {
  static const std::set<std::string> common = {"displayName", "start", "duration", "clipIn", "timeScale", "easeIn",
                                               "easeOut"};
  auto with = [](std::initializer_list<const char*> extra) {
    std::set<std::string> s = common;
    for (const char* e : extra) s.insert(e);
    return s;
  };
  static const std::set<std::string> animation = with({"state", "layer", "crossFade", "parameters", "endParameters"});
  static const std::set<std::string> audio = with({"clip", "volume", "loop"});
  static const std::set<std::string> control = with({"source", "active"});
  static const std::set<std::string> custom = with({"behaviour"});
  switch (kind) {
    case TrackKind::Animation: return animation;
    case TrackKind::Audio: return audio;
    case TrackKind::Control: return control;
    case TrackKind::Custom: return custom;
    default: return common;
  }
}

// Built-in names are tried first, so a registered type with the same name cannot replace them. On
// false, kind is left as it was.
bool KindOf(const std::string& type, TrackKind& kind) {
  static const std::map<std::string, TrackKind> builtIn = {{"ActivationTrack", TrackKind::Activation},
                                                           {"AnimationTrack", TrackKind::Animation},
                                                           {"AudioTrack", TrackKind::Audio},
                                                           {"SignalTrack", TrackKind::Signal},
                                                           {"ControlTrack", TrackKind::Control}};
  if (auto it = builtIn.find(type); it != builtIn.end()) {
    kind = it->second;
    return true;
  }
  if (TimelineTrackRegistry::Find(type)) {
    kind = TrackKind::Custom;
    return true;
  }
  return false;
}

}  // namespace

Result<std::shared_ptr<const TimelineAsset>> TimelineAsset::FromJson(const Json& json, std::string name,
                                                                    std::string file) {
  using R = Result<std::shared_ptr<const TimelineAsset>>;
  if (file.empty()) file = "timelines/" + name + ".json";
  auto failAll = [&](const std::vector<std::string>& errors) {
    std::string all;
    for (auto& e : errors) all += (all.empty() ? "" : "; ") + file + ": " + e;
    return R::Fail(all);
  };
  TimelineFile data;
  // Errors from reading end the load here, since the checks below need complete records. After
  // this point the list is empty and collects the errors of those checks.
  auto errors = ReadRecord(json, data);
  if (!errors.empty()) return failAll(errors);
  auto fail = [&](const std::string& where, const std::string& what) { errors.push_back(where + ": " + what); };

  auto checkMarkers = [&](std::vector<TimelineMarker>& markers, const std::string& where) {
    for (std::size_t m = 0; m < markers.size(); ++m) {
      std::string mw = where + "markers[" + std::to_string(m) + "]";
      // The negated comparison also catches NaN, which fails every ordering test and would upset
      // the sort below.
      if (!(markers[m].time >= 0.0) || !std::isfinite(markers[m].time)) fail(mw, "time must not be negative");
      if (markers[m].signal.empty()) fail(mw, "a marker needs a signal name");
    }
    // Stable, so markers at the same time keep their file order.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const TimelineMarker& a, const TimelineMarker& b) { return a.time < b.time; });
  };
  checkMarkers(data.markers, "");

  double end = 0.0;
  for (auto& m : data.markers) end = std::max(end, m.time);
  // The parsed clips can't tell an absent key from one holding its default, so the raw JSON is
  // kept for the key check.
  const Json* rawTracks = json.contains("tracks") ? &json["tracks"] : nullptr;
  for (std::size_t ti = 0; ti < data.tracks.size(); ++ti) {
    TrackAsset& t = data.tracks[ti];
    std::string tw = "tracks[" + std::to_string(ti) + "]";
    if (!KindOf(t.type, t.kind)) {
      fail(tw, "unknown track type '" + t.type + "'");
      // The remaining checks depend on the kind, so an unknown type skips them and goes on to the
      // next track.
      continue;
    }
    if (t.name.empty()) t.name = t.type;
    if (t.kind == TrackKind::Signal && !t.clips.empty()) fail(tw, "a signal track holds markers, not clips");
    const Json* rawClips = nullptr;
    if (rawTracks && rawTracks->is_array() && ti < rawTracks->size() && (*rawTracks)[ti].contains("clips"))
      rawClips = &(*rawTracks)[ti]["clips"];
    const TimelineTrackRegistry::TrackType* custom =
        t.kind == TrackKind::Custom ? TimelineTrackRegistry::Find(t.type) : nullptr;
    for (std::size_t ci = 0; ci < t.clips.size(); ++ci) {
      TimelineClip& c = t.clips[ci];
      std::string cw = tw + ".clips[" + std::to_string(ci) + "]";
      // Raw and parsed clips are paired by index, which holds only while the clips are in file
      // order, so this must come before the sort.
      if (rawClips && ci < rawClips->size() && (*rawClips)[ci].is_object()) {
        const auto& allowed = ClipKeys(t.kind);
        for (auto it = (*rawClips)[ci].begin(); it != (*rawClips)[ci].end(); ++it)
          if (!allowed.count(it.key())) fail(cw, "'" + it.key() + "' does not belong on a " + t.type + " clip");
      }
      if (!(c.start >= 0.0) || !std::isfinite(c.start)) fail(cw, "start must not be negative");
      if (!(c.duration > 0.0) || !std::isfinite(c.duration)) fail(cw, "duration must be above 0");
      if (!(c.timeScale > 0.0)) fail(cw, "timeScale must be above 0");
      // The small tolerance absorbs rounding: fades of 0.1 and 0.2 add up to slightly more than
      // 0.3 in doubles, yet must fit a clip of 0.3.
      if (!(c.easeIn >= 0.0) || !(c.easeOut >= 0.0) || c.easeIn + c.easeOut > c.duration + 1e-9)
        fail(cw, "easeIn and easeOut must be positive and fit in the clip");
      if (t.kind == TrackKind::Audio && c.clip.empty()) fail(cw, "an audio clip needs a clip name");
      if (t.kind == TrackKind::Animation && c.state.empty() && c.parameters.empty() && c.endParameters.empty())
        fail(cw, "an animation clip needs a state or parameters");
      if (custom && custom->clip) {
        // A throwaway behaviour of the registered type reads the fields, so mistakes in them
        // surface at load and not during playback.
        auto probe = custom->clip();
        for (auto& e : ReadRecord(c.behaviour.value, *probe)) fail(cw + ".behaviour", e);
      }
      end = std::max(end, c.end());
    }
    std::stable_sort(t.clips.begin(), t.clips.end(),
                     [](const TimelineClip& a, const TimelineClip& b) { return a.start < b.start; });
    // Overlapping neighbours cross-fade over their overlap.
    for (std::size_t ci = 0; ci + 1 < t.clips.size(); ++ci) {
      TimelineClip& a = t.clips[ci];
      TimelineClip& b = t.clips[ci + 1];
      if (b.start < a.end()) {
        // For clips at 0..4 and 3..6 the overlap is 1, so the first fades out and the second fades
        // in over that second. Longer eases still win, because WeightAt takes the larger of ease
        // and blend.
        double overlap = std::min(a.end(), b.end()) - b.start;
        b.blendIn = std::max(b.blendIn, overlap);
        a.blendOut = std::max(a.blendOut, overlap);
      }
    }
    checkMarkers(t.markers, tw + ".");
    for (auto& m : t.markers) end = std::max(end, m.time);
  }
  if (!errors.empty()) return failAll(errors);

  auto asset = std::make_shared<TimelineAsset>();
  asset->name_ = std::move(name);
  // A duration above 0 wins even when the content runs longer. Otherwise the timeline ends at its
  // last clip end or marker: clips ending at 5 and a marker at 6 give 6.
  asset->duration_ = data.duration > 0.0 ? data.duration : end;
  asset->markers_ = std::move(data.markers);
  asset->tracks_ = std::move(data.tracks);
  // Outputs follow track order, so an output's position equals its track index.
  for (std::size_t i = 0; i < asset->tracks_.size(); ++i)
    asset->outputs_.push_back({asset->tracks_[i].name, static_cast<int>(i), asset->tracks_[i].kind});
  return R::Ok(std::move(asset));
}

Result<std::shared_ptr<const TimelineAsset>> TimelineAsset::TryLoad(std::string_view name) {
  using R = Result<std::shared_ptr<const TimelineAsset>>;
  auto& cache = Cache();
  if (auto it = cache.find(name); it != cache.end()) return R::Ok(it->second);
  std::string path = "timelines/" + std::string(name);
  if (name.empty() || !Resources::Resolve(path, {".json"})) return R::Fail(path + ".json: no such timeline");
  auto json = Resources::LoadJson(path);
  if (!json) return R::Fail(path + ".json: not valid JSON");
  auto r = FromJson(*json, std::string(name), path + ".json");
  if (r.ok()) cache[std::string(name)] = r.value();
  return r;
}

// For callers that want no error text: the failure is logged and they must handle a null result.
std::shared_ptr<const TimelineAsset> TimelineAsset::Load(std::string_view name) {
  auto r = TryLoad(name);
  if (!r.ok()) {
    Log::Error("TimelineAsset.Load > " + r.error());
    return nullptr;
  }
  return r.value();
}

// Assets still held elsewhere live on through their shared_ptr; the next load of the same name
// builds a separate object.
void TimelineAsset::ClearCache() { Cache().clear(); }

// Names need not be unique, and a track without one is found by its type, which FromJson copied
// into the name.
int TimelineAsset::FindTrack(std::string_view name) const {
  for (std::size_t i = 0; i < tracks_.size(); ++i)
    if (tracks_[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace engine
