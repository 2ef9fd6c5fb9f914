/*
 * Builds mixers from JSON and works out the current volume of each group. Snapshots supply target
 * decibels, a transition moves snapshotDb_ from fromDb_ to toDb_, and ApplyVolumes copies the
 * result into the groups with exposed overrides on top. Code that changes snapshotDb_ or an
 * override must call ApplyVolumes afterwards, or the groups keep their old volumes. A timed
 * transition progresses only through calls to Advance. The mixer owns its groups and snapshots,
 * which point back to it weakly.
 */
#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace engine {
namespace {

constexpr float kMinDb = -80.0f;
constexpr float kMaxDb = 20.0f;

float ClampDb(float db) {
  // Infinities go to the matching end of the range. NaN fails the comparison and so becomes -80
  // dB.
  if (!std::isfinite(db)) return db > 0 ? kMaxDb : kMinDb;
  return std::clamp(db, kMinDb, kMaxDb);
}

bool ReadDb(const Json& j, float& out) {
  if (!j.is_number()) return false;
  out = ClampDb(static_cast<float>(j.get<double>()));
  return true;
}

}  // namespace

// ---- groups and snapshots ----------------------------------------------------------------

std::string AudioMixerGroup::path() const {
  std::string p = name_;
  // Each parent's name goes in front, so the root ends up first.
  for (AudioMixerGroup* g = parent_; g; g = g->parent_) p = g->name_ + "/" + p;
  return p;
}

float AudioMixerGroup::effectiveGain() const {
  float gain = 1.0f;
  // Multiplying gains is the same as adding decibels: a group at -6 dB under a parent at -6 dB
  // gives about 0.25.
  for (const AudioMixerGroup* g = this; g; g = g->parent_) gain *= AudioMixer::DbToGain(g->volumeDb_);
  return gain;
}

void AudioMixerSnapshot::TransitionTo(float timeToReach) {
  // The mixer is held weakly, so a snapshot that outlives it does nothing here.
  auto mixer = mixer_.lock();
  if (!mixer) return;
  mixer->TransitionToSnapshots({this}, {1.0f}, timeToReach);
}

float AudioMixerSnapshot::VolumeOf(const std::string& group) const {
  auto it = volumes_.find(group);
  return it == volumes_.end() ? 0.0f : it->second;
}

// ---- mixer -------------------------------------------------------------------------------

float AudioMixer::DbToGain(float db) {
  // The formula alone would give 0.0001 at -80 dB, so silence needs its own case. Above that, -20
  // dB gives 0.1 and 20 dB gives 10.
  if (db <= kMinDb) return 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

float AudioMixer::GainToDb(float gain) {
  // Zero, negative and NaN gains have no usable logarithm and count as silence.
  if (!(gain > 0.0f)) return kMinDb;
  return ClampDb(20.0f * std::log10(gain));
}

std::shared_ptr<AudioMixer> AudioMixer::Load(std::string_view name) {
  if (AudioSystem* a = AudioSystem::current()) return a->LoadMixer(name);
  AudioSystem scratch;
  return scratch.LoadMixer(name);
}

// The order of the sections matters: groups come first because exposed parameters and snapshot
// volumes are checked against them, and startSnapshot needs the snapshots. Each refusal sets
// `error` and returns null, which drops the half-built mixer. Unknown keys are refused, so a
// misspelt one is reported and not ignored.
std::shared_ptr<AudioMixer> AudioMixer::FromJson(std::string name, const Json& j, std::string& error) {
  if (!j.is_object()) {
    error = "a mixer is a JSON object";
    return nullptr;
  }
  static const std::set<std::string> kKeys = {"groups", "exposed", "snapshots", "startSnapshot", "updateMode"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!kKeys.count(it.key())) {
      error = "unknown key '" + it.key() + "'";
      return nullptr;
    }
  }
  // Must be owned by a shared_ptr from the start, because groups and snapshots take weak
  // references to it while it is being built.
  auto mixer = std::make_shared<AudioMixer>();
  mixer->name_ = std::move(name);

  // Groups: the first is the root ("Master" by convention); parents come before children.
  const Json groups = j.value("groups", Json::array({Json{{"name", "Master"}}}));
  if (!groups.is_array() || groups.empty()) {
    error = "'groups' must be a non-empty array";
    return nullptr;
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Json& g = groups[i];
    if (!g.is_object() || !g.contains("name") || !g["name"].is_string() || g["name"].get<std::string>().empty()) {
      error = "groups[" + std::to_string(i) + "] needs a name";
      return nullptr;
    }
    auto group = std::make_unique<AudioMixerGroup>();
    group->name_ = g["name"].get<std::string>();
    // Names must be unique in the whole mixer, not just under one parent, since groups are looked
    // up by bare name and the volume maps use it as key.
    if (mixer->GroupByName(group->name_)) {
      error = "group '" + group->name_ + "' is declared twice";
      return nullptr;
    }
    group->mixer_ = mixer;
    if (i == 0) {
      if (g.contains("parent")) {
        error = "the first group is the root and has no parent";
        return nullptr;
      }
    } else {
      // A group that gives no parent hangs directly under the root.
      std::string parent = g.value("parent", mixer->groups_.front()->name_);
      // Only groups already added can be found, and this one is not added yet. A group therefore
      // cannot be its own ancestor, and the walks up the parent chain always end.
      group->parent_ = mixer->GroupByName(parent);
      if (!group->parent_) {
        error = "group '" + group->name_ + "': parent '" + parent + "' is not declared before it";
        return nullptr;
      }
    }
    for (auto it = g.begin(); it != g.end(); ++it) {
      if (it.key() != "name" && it.key() != "parent") {
        error = "group '" + group->name_ + "': unknown key '" + it.key() + "'";
        return nullptr;
      }
    }
    mixer->groups_.push_back(std::move(group));
  }

  if (j.contains("exposed")) {
    const Json& ex = j["exposed"];
    if (!ex.is_object()) {
      error = "'exposed' maps parameter names to group names";
      return nullptr;
    }
    for (auto it = ex.begin(); it != ex.end(); ++it) {
      if (!it->is_string() || !mixer->GroupByName(it->get<std::string>())) {
        error = "exposed parameter '" + it.key() + "' names no group";
        return nullptr;
      }
      // Starts without an override, so the snapshots drive the group until SetFloat is called.
      mixer->exposed_[it.key()] = Exposed{it->get<std::string>(), std::nullopt};
    }
  }

  // Without this key the mixer gets a single snapshot with no volumes, which puts every group at 0
  // dB.
  const Json snaps = j.value("snapshots", Json::array({Json{{"name", "Snapshot"}}}));
  if (!snaps.is_array() || snaps.empty()) {
    error = "'snapshots' must be a non-empty array";
    return nullptr;
  }
  for (std::size_t i = 0; i < snaps.size(); ++i) {
    const Json& s = snaps[i];
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
      error = "snapshots[" + std::to_string(i) + "] needs a name";
      return nullptr;
    }
    auto snap = std::make_unique<AudioMixerSnapshot>();
    snap->name_ = s["name"].get<std::string>();
    snap->mixer_ = mixer;
    if (mixer->FindSnapshot(snap->name_)) {
      error = "snapshot '" + snap->name_ + "' is declared twice";
      return nullptr;
    }
    for (auto it = s.begin(); it != s.end(); ++it) {
      if (it.key() != "name" && it.key() != "volumes") {
        error = "snapshot '" + snap->name_ + "': unknown key '" + it.key() + "'";
        return nullptr;
      }
    }
    if (s.contains("volumes")) {
      const Json& vols = s["volumes"];
      if (!vols.is_object()) {
        error = "snapshot '" + snap->name_ + "': 'volumes' maps group names to dB";
        return nullptr;
      }
      for (auto it = vols.begin(); it != vols.end(); ++it) {
        float db = 0.0f;
        if (!mixer->GroupByName(it.key()) || !ReadDb(*it, db)) {
          error = "snapshot '" + snap->name_ + "': bad volume for '" + it.key() + "'";
          return nullptr;
        }
        snap->volumes_[it.key()] = db;
      }
    }
    mixer->snapshots_.push_back(std::move(snap));
  }

  // The first snapshot declared is the start unless startSnapshot names another.
  AudioMixerSnapshot* start = mixer->snapshots_.front().get();
  if (j.contains("startSnapshot")) {
    const Json& s = j["startSnapshot"];
    start = s.is_string() ? mixer->FindSnapshot(s.get<std::string>()) : nullptr;
    if (!start) {
      error = "'startSnapshot' names no snapshot";
      return nullptr;
    }
  }
  if (j.contains("updateMode")) {
    const Json& m = j["updateMode"];
    if (m == "Normal") mixer->updateMode_ = AudioMixerUpdateMode::Normal;
    else if (m == "UnscaledTime") mixer->updateMode_ = AudioMixerUpdateMode::UnscaledTime;
    else {
      error = "'updateMode' is \"Normal\" or \"UnscaledTime\"";
      return nullptr;
    }
  }
  // Gives every group an entry, so a later transition has a starting value for each of them.
  for (auto& g : mixer->groups_) mixer->snapshotDb_[g->name_] = start->VolumeOf(g->name_);
  mixer->target_ = start;
  mixer->ApplyVolumes();
  return mixer;
}

AudioMixerGroup* AudioMixer::GroupByName(const std::string& name) const {
  for (auto& g : groups_)
    if (g->name_ == name) return g.get();
  return nullptr;
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view name) const { return GroupByName(std::string(name)); }

AudioMixerSnapshot* AudioMixer::FindSnapshot(std::string_view name) const {
  for (auto& s : snapshots_)
    if (s->name_ == name) return s.get();
  return nullptr;
}

// A plain substring test on the full path, so "Music" also returns groups below it, such as
// "Master/Music/Track".
std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(std::string_view subPath) const {
  std::vector<AudioMixerGroup*> out;
  for (auto& g : groups_)
    if (subPath.empty() || g->path().find(subPath) != std::string::npos) out.push_back(g.get());
  return out;
}

bool AudioMixer::SetFloat(std::string_view name, float value) {
  auto it = exposed_.find(name);
  if (it == exposed_.end()) {
    Log::Warning("AudioMixer.SetFloat > '" + name_ + "' exposes no parameter '" + std::string(name) + "'");
    return false;
  }
  // Kept apart from snapshotDb_, so transitions carry on underneath, and ClearFloat returns the
  // group to wherever the snapshots have got to by then.
  it->second.overrideDb = ClampDb(value);
  ApplyVolumes();
  return true;
}

bool AudioMixer::GetFloat(std::string_view name, float& value) const {
  auto it = exposed_.find(name);
  // An unknown name leaves `value` untouched.
  if (it == exposed_.end()) return false;
  if (it->second.overrideDb) {
    value = *it->second.overrideDb;
  } else {
    auto s = snapshotDb_.find(it->second.group);
    value = s == snapshotDb_.end() ? 0.0f : s->second;
  }
  return true;
}

std::optional<float> AudioMixer::GetFloat(std::string_view name) const {
  float v = 0.0f;
  if (!GetFloat(name, v)) return std::nullopt;
  return v;
}

bool AudioMixer::ClearFloat(std::string_view name) {
  auto it = exposed_.find(name);
  if (it == exposed_.end()) return false;
  it->second.overrideDb.reset();
  ApplyVolumes();
  return true;
}

std::vector<std::string> AudioMixer::exposedParameters() const {
  std::vector<std::string> out;
  for (auto& [k, e] : exposed_) out.push_back(k);
  return out;
}

// Takes the weighted mean in decibels, not in gain. With -20 dB at weight 1 and 0 dB at weight 3
// the total is 4 and the result is -5 dB. Both loops must skip the same entries (null, without a
// weight, or weight not above 0), or the shares would not add up to 1.
std::map<std::string, float> AudioMixer::BlendTargets(const std::vector<AudioMixerSnapshot*>& snapshots,
                                                      const std::vector<float>& weights) const {
  std::map<std::string, float> out;
  float total = 0.0f;
  for (std::size_t i = 0; i < snapshots.size(); ++i)
    if (snapshots[i] && i < weights.size() && weights[i] > 0.0f) total += weights[i];
  for (auto& g : groups_) {
    float db = 0.0f;
    if (total > 0.0f) {
      for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (snapshots[i] && i < weights.size() && weights[i] > 0.0f)
          db += snapshots[i]->VolumeOf(g->name_) * (weights[i] / total);
    }
    out[g->name_] = ClampDb(db);
  }
  return out;
}

void AudioMixer::TransitionToSnapshots(const std::vector<AudioMixerSnapshot*>& snapshots,
                                       const std::vector<float>& weights, float timeToReach) {
  AudioMixerSnapshot* heaviest = nullptr;
  float best = 0.0f;
  for (std::size_t i = 0; i < snapshots.size() && i < weights.size(); ++i) {
    // Leaves before any state is changed, so a refused call does not disturb a running transition.
    if (snapshots[i] && snapshots[i]->audioMixer().get() != this) {
      Log::Warning("AudioMixer.TransitionToSnapshots > snapshot '" + snapshots[i]->name() + "' belongs to another mixer");
      return;
    }
    // The strict comparison lets the first of equal weights win and passes over zero, negative and
    // NaN weights.
    if (snapshots[i] && weights[i] > best) best = weights[i], heaviest = snapshots[i];
  }
  // With no usable weight the mixer stays as it is. Past this point BlendTargets has a positive
  // total to divide by.
  if (!heaviest) return;
  target_ = heaviest;
  // Starts from the present values, even in the middle of another transition, so the volumes do
  // not jump when one move interrupts another.
  fromDb_ = snapshotDb_;
  toDb_ = BlendTargets(snapshots, weights);
  // Zero, negative, NaN and infinite times all mean an immediate jump. Leaving transitionLeft_ at
  // 0 makes Advance do nothing afterwards.
  if (!(timeToReach > 0.0f) || !std::isfinite(timeToReach)) {
    snapshotDb_ = toDb_;
    transitionLeft_ = transitionTime_ = 0.0f;
  } else {
    transitionTime_ = transitionLeft_ = timeToReach;
  }
  ApplyVolumes();
}

void AudioMixer::Advance(float scaledDelta, float unscaledDelta) {
  if (transitionLeft_ <= 0.0f) return;
  float dt = updateMode_ == AudioMixerUpdateMode::Normal ? scaledDelta : unscaledDelta;
  // A negative delta counts as 0, so a transition never runs backwards, and the floor of 0 stops
  // it from overshooting.
  transitionLeft_ = std::max(0.0f, transitionLeft_ - std::max(0.0f, dt));
  // The finished share of the move: with 0.5 s left of 2 s, t is 0.75, and a move from 0 to -80 dB
  // stands at -60 dB.
  float t = transitionTime_ > 0.0f ? 1.0f - transitionLeft_ / transitionTime_ : 1.0f;
  for (auto& [group, to] : toDb_) {
    float from = fromDb_.count(group) ? fromDb_[group] : 0.0f;
    // The last step assigns the target itself, so no rounding error from the interpolation
    // remains.
    snapshotDb_[group] = transitionLeft_ <= 0.0f ? to : from + (to - from) * t;
  }
  ApplyVolumes();
}

// Snapshot values go in first and overrides second; the other way round, the overrides would be
// lost. If two overridden parameters expose the same group, the one whose name sorts later wins,
// as exposed_ is walked in key order.
void AudioMixer::ApplyVolumes() {
  for (auto& g : groups_) {
    auto s = snapshotDb_.find(g->name_);
    g->volumeDb_ = s == snapshotDb_.end() ? 0.0f : s->second;
  }
  // An exposed parameter set from code overrides whatever the snapshots say.
  for (auto& [name, e] : exposed_)
    if (e.overrideDb)
      if (AudioMixerGroup* g = GroupByName(e.group)) g->volumeDb_ = *e.overrideDb;
}

std::shared_ptr<AudioMixerGroup> ShareGroup(AudioMixerGroup* group) {
  if (!group) return nullptr;
  auto mixer = group->audioMixer();
  if (!mixer) return nullptr;
  // The aliasing constructor points at the group but shares ownership of the mixer, so the group
  // is never deleted by itself.
  return std::shared_ptr<AudioMixerGroup>(mixer, group);
}

// ---- designer fields ---------------------------------------------------------------------

bool FieldCodec<std::shared_ptr<AudioMixer>>::Read(FieldVisitor& v, const Json& j, std::shared_ptr<AudioMixer>& out) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) return v.TypeError("mixer name", j), false;
  auto mixer = AudioMixer::Load(j.get<std::string>());
  if (!mixer) {
    v.Error("no audio mixer '" + j.get<std::string>() + "' (content/audio/NAME.json)");
    return false;
  }
  out = std::move(mixer);
  return true;
}

Json FieldCodec<std::shared_ptr<AudioMixer>>::Write(FieldVisitor&, const std::shared_ptr<AudioMixer>& value) {
  if (!value) return nullptr;
  return value->name();
}

bool FieldCodec<std::shared_ptr<AudioMixerGroup>>::Read(FieldVisitor& v, const Json& j,
                                                        std::shared_ptr<AudioMixerGroup>& out) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) return v.TypeError("\"Mixer/Group\"", j), false;
  auto text = j.get<std::string>();
  auto slash = text.find('/');
  // Refuses text with no slash, or with nothing before or after the first one.
  if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) {
    v.Error("a mixer group is written \"Mixer/Group\", got '" + text + "'");
    return false;
  }
  auto mixer = AudioMixer::Load(text.substr(0, slash));
  if (!mixer) {
    v.Error("no audio mixer '" + text.substr(0, slash) + "'");
    return false;
  }
  // "MainMixer/Master/UI" leaves "Master/UI" here. The last part alone identifies the group,
  // because names are unique within a mixer.
  std::string groupName = text.substr(slash + 1);
  // A full path ("Master/UI") or a plain group name.
  if (auto s = groupName.rfind('/'); s != std::string::npos) groupName = groupName.substr(s + 1);
  AudioMixerGroup* group = mixer->FindGroup(groupName);
  if (!group) {
    v.Error("mixer '" + mixer->name() + "' has no group '" + groupName + "'");
    return false;
  }
  out = ShareGroup(group);
  return true;
}

Json FieldCodec<std::shared_ptr<AudioMixerGroup>>::Write(FieldVisitor&, const std::shared_ptr<AudioMixerGroup>& value) {
  if (!value) return nullptr;
  auto mixer = value->audioMixer();
  // A group whose mixer is gone cannot be named, so it is written as null.
  if (!mixer) return nullptr;
  // Writes the short form without parent groups, which Read accepts.
  return mixer->name() + "/" + value->name();
}

}  // namespace engine
