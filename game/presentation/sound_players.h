#pragma once
// Sound player components: a button's click sound, and named interface, effect and music
// sounds played when their object is enabled or started and stopped when it is disabled or
// destroyed. All of them do nothing while no audio manager is registered.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace engine {
class Toggle;
}

class ButtonSoundPlayer : public engine::Behaviour {
 public:
  std::string soundName = "ok";
  bool initalized = false;

  bool isMute() const { return isMute_; }
  void isMute(bool v) { isMute_ = v; }

  // Plays soundName as an interface sound, unless muted or a scene is being activated.
  void Play();

  // Whether the loading screen is activating a scene (its presses are silent); installed by
  // the scene loading manager. Without it no activation is ever under way.
  static inline std::function<bool()> isSceneActivation;

  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Toggle_onValueChanged(bool isOn);
  void Dropdown_onValueChanged(int index);
  engine::Ref<engine::Toggle> toggle_;
  bool isMute_ = false;
};

class UISoundPlayer : public engine::Behaviour {
 public:
  enum class PlayTiming { None = 0, Enable = 1, Start = 2 };
  enum class StopTiming { None = 0, Disable = 1, Destroy = 2 };

  std::string soundName;
  PlayTiming playTiming = PlayTiming::Start;
  StopTiming stopTiming = StopTiming::None;
  float waitTime = 0.15f;
  float _wait = 0.0f;

  // Plays unless it played less than waitTime ago.
  void Play();
  void Stop();

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class SFXSoundPlayer : public engine::Behaviour {
 public:
  enum class PlayTiming { None = 0, Enable = 1, Start = 2 };
  enum class StopTiming { None = 0, Disable = 1, Destroy = 2 };

  std::string soundName;
  PlayTiming playTiming = PlayTiming::Start;
  StopTiming stopTiming = StopTiming::None;

  void Play();
  void Stop();

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class TrackSoundPlayer : public engine::Behaviour {
 public:
  enum class PlayTiming { None = 0, Enable = 1, Start = 2 };
  enum class StopTiming { None = 0, Disable = 1, Destroy = 2 };

  std::string soundName;
  PlayTiming playTiming = PlayTiming::Start;
  StopTiming stopTiming = StopTiming::None;
  float stopFadeTime = 0.0f;

  void Play();
  void Stop();
  bool IsPlaying() const;

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

ENGINE_ENUM_NAMES(UISoundPlayer::PlayTiming, {UISoundPlayer::PlayTiming::None, "None"},
                  {UISoundPlayer::PlayTiming::Enable, "Enable"}, {UISoundPlayer::PlayTiming::Start, "Start"});
ENGINE_ENUM_NAMES(UISoundPlayer::StopTiming, {UISoundPlayer::StopTiming::None, "None"},
                  {UISoundPlayer::StopTiming::Disable, "Disable"}, {UISoundPlayer::StopTiming::Destroy, "Destroy"});
ENGINE_ENUM_NAMES(SFXSoundPlayer::PlayTiming, {SFXSoundPlayer::PlayTiming::None, "None"},
                  {SFXSoundPlayer::PlayTiming::Enable, "Enable"}, {SFXSoundPlayer::PlayTiming::Start, "Start"});
ENGINE_ENUM_NAMES(SFXSoundPlayer::StopTiming, {SFXSoundPlayer::StopTiming::None, "None"},
                  {SFXSoundPlayer::StopTiming::Disable, "Disable"}, {SFXSoundPlayer::StopTiming::Destroy, "Destroy"});
ENGINE_ENUM_NAMES(TrackSoundPlayer::PlayTiming, {TrackSoundPlayer::PlayTiming::None, "None"},
                  {TrackSoundPlayer::PlayTiming::Enable, "Enable"}, {TrackSoundPlayer::PlayTiming::Start, "Start"});
ENGINE_ENUM_NAMES(TrackSoundPlayer::StopTiming, {TrackSoundPlayer::StopTiming::None, "None"},
                  {TrackSoundPlayer::StopTiming::Disable, "Disable"}, {TrackSoundPlayer::StopTiming::Destroy, "Destroy"});
