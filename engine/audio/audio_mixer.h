#pragma once
// AudioMixer: the designer-made mixing desk, headless. Groups form a tree under "Master"; each
// has a volume in decibels. Snapshots hold a volume for every group; TransitionTo moves the
// mixer to a snapshot over a time (linearly in dB, on unscaled time by default, since audio keeps
// running while the game is paused). Exposed parameters name a group's volume for code:
// SetFloat takes the parameter away from the snapshots until ClearFloat gives it back.
// Volumes are clamped to -80..20 dB; -80 dB is silence.
//
// A mixer is an asset: content/audio/NAME.json, loaded once per Runtime and shared, so every
// source routed to "MainMixer/UI" sees the same state.
//   {"groups": [{"name": "Master"}, {"name": "UI", "parent": "Master"}],
//    "exposed": {"UIVolume": "UI"},
//    "snapshots": [{"name": "Default", "volumes": {}}, {"name": "Mute", "volumes": {"Master": -80}}],
//    "startSnapshot": "Default", "updateMode": "UnscaledTime"}
// In designer fields a mixer is its name ("MainMixer"), a group "Mixer/Group", a snapshot
// "Mixer/Snapshot".
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"

namespace engine {

class AudioMixer;

enum class AudioMixerUpdateMode { Normal = 0, UnscaledTime = 1 };

class AudioMixerGroup {
 public:
  const std::string& name() const { return name_; }
  // The owning mixer; none once it is gone.
  std::shared_ptr<AudioMixer> audioMixer() const { return mixer_.lock(); }
  AudioMixerGroup* parent() const { return parent_; }
  // "Master/Music/Track": names from the root.
  std::string path() const;
  // The group's own current volume (snapshot or exposed override), dB.
  float volumeDb() const { return volumeDb_; }
  // Linear gain of this group and every parent (0 when any of them is at -80 dB).
  float effectiveGain() const;

 private:
  friend class AudioMixer;
  std::string name_;
  std::weak_ptr<AudioMixer> mixer_;
  AudioMixerGroup* parent_ = nullptr;
  float volumeDb_ = 0.0f;
};

class AudioMixerSnapshot {
 public:
  const std::string& name() const { return name_; }
  std::shared_ptr<AudioMixer> audioMixer() const { return mixer_.lock(); }
  // Moves the mixer to this snapshot over `timeToReach` seconds (0: at once).
  void TransitionTo(float timeToReach);
  // The snapshot's volume of a group (0 dB when it gives none).
  float VolumeOf(const std::string& group) const;

 private:
  friend class AudioMixer;
  std::string name_;
  std::weak_ptr<AudioMixer> mixer_;
  std::map<std::string, float> volumes_;
};

class AudioMixer : public std::enable_shared_from_this<AudioMixer> {
 public:
  // The mixer content/audio/NAME.json, cached for the Runtime; none (logged) when missing or bad.
  static std::shared_ptr<AudioMixer> Load(std::string_view name);
  // Builds a mixer from its JSON; none with `error` set when the description is wrong.
  static std::shared_ptr<AudioMixer> FromJson(std::string name, const Json& j, std::string& error);

  const std::string& name() const { return name_; }
  AudioMixerUpdateMode updateMode() const { return updateMode_; }
  void updateMode(AudioMixerUpdateMode mode) { updateMode_ = mode; }

  AudioMixerSnapshot* FindSnapshot(std::string_view name) const;
  // Groups whose path contains `subPath` ("UI", "Master/UI"), in declaration order; "" gives all.
  std::vector<AudioMixerGroup*> FindMatchingGroups(std::string_view subPath) const;
  AudioMixerGroup* FindGroup(std::string_view name) const;
  AudioMixerGroup* masterGroup() const { return groups_.empty() ? nullptr : groups_.front().get(); }

  // Exposed parameters (dB). False, with a warning, for a name the mixer does not expose.
  bool SetFloat(std::string_view name, float value);
  bool GetFloat(std::string_view name, float& value) const;
  std::optional<float> GetFloat(std::string_view name) const;
  bool ClearFloat(std::string_view name);
  std::vector<std::string> exposedParameters() const;

  // Blends snapshots by weight (weights are normalised) over a time.
  void TransitionToSnapshots(const std::vector<AudioMixerSnapshot*>& snapshots, const std::vector<float>& weights,
                             float timeToReach);

  // The snapshot last transitioned to (the start snapshot at first) and whether the move is
  // still under way.
  AudioMixerSnapshot* currentSnapshot() const { return target_; }
  bool isTransitioning() const { return transitionLeft_ > 0.0f; }

  // Advances a running transition (the audio frame system calls it).
  void Advance(float scaledDelta, float unscaledDelta);

  static float DbToGain(float db);
  static float GainToDb(float gain);

 private:
  struct Exposed {
    std::string group;
    std::optional<float> overrideDb;
  };
  AudioMixerGroup* GroupByName(const std::string& name) const;
  void ApplyVolumes();
  std::map<std::string, float> BlendTargets(const std::vector<AudioMixerSnapshot*>& snapshots,
                                            const std::vector<float>& weights) const;

  std::string name_;
  AudioMixerUpdateMode updateMode_ = AudioMixerUpdateMode::UnscaledTime;
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
  std::vector<std::unique_ptr<AudioMixerSnapshot>> snapshots_;
  std::map<std::string, Exposed, std::less<>> exposed_;
  // Snapshot-driven volumes per group: where a transition started, where it goes, now.
  std::map<std::string, float> fromDb_;
  std::map<std::string, float> toDb_;
  std::map<std::string, float> snapshotDb_;
  float transitionTime_ = 0.0f;
  float transitionLeft_ = 0.0f;
  AudioMixerSnapshot* target_ = nullptr;
};

template <>
struct FieldCodec<std::shared_ptr<AudioMixer>> {
  static bool Read(FieldVisitor& v, const Json& j, std::shared_ptr<AudioMixer>& out);
  static Json Write(FieldVisitor& v, const std::shared_ptr<AudioMixer>& value);
};
template <>
struct FieldCodec<std::shared_ptr<AudioMixerGroup>> {
  static bool Read(FieldVisitor& v, const Json& j, std::shared_ptr<AudioMixerGroup>& out);
  static Json Write(FieldVisitor& v, const std::shared_ptr<AudioMixerGroup>& value);
};

// A group handle that keeps its mixer alive (groups are owned by their mixer).
std::shared_ptr<AudioMixerGroup> ShareGroup(AudioMixerGroup* group);

}  // namespace engine

ENGINE_ENUM_NAMES(engine::AudioMixerUpdateMode, {engine::AudioMixerUpdateMode::Normal, "Normal"},
                  {engine::AudioMixerUpdateMode::UnscaledTime, "UnscaledTime"});
