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

// A named sound played when its object is enabled or started and stopped when it is disabled
// or destroyed, as set on the object; the kinds below say what playing and stopping mean.
class TimedSoundPlayer : public engine::Behaviour {
 public:
  enum class PlayTiming { None = 0, Enable = 1, Start = 2 };
  enum class StopTiming { None = 0, Disable = 1, Destroy = 2 };

  std::string soundName;
  PlayTiming playTiming = PlayTiming::Start;
  StopTiming stopTiming = StopTiming::None;

  virtual void Play() = 0;
  virtual void Stop() = 0;

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

ENGINE_ENUM_NAMES(TimedSoundPlayer::PlayTiming, {TimedSoundPlayer::PlayTiming::None, "None"},
                  {TimedSoundPlayer::PlayTiming::Enable, "Enable"}, {TimedSoundPlayer::PlayTiming::Start, "Start"});
ENGINE_ENUM_NAMES(TimedSoundPlayer::StopTiming, {TimedSoundPlayer::StopTiming::None, "None"},
                  {TimedSoundPlayer::StopTiming::Disable, "Disable"}, {TimedSoundPlayer::StopTiming::Destroy, "Destroy"});

class UISoundPlayer : public TimedSoundPlayer {
 public:
  float waitTime = 0.15f;
  float _wait = 0.0f;

  // Plays unless it played less than waitTime ago.
  void Play() override;
  void Stop() override;

  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class SFXSoundPlayer : public TimedSoundPlayer {
 public:
  void Play() override;
  void Stop() override;
};

class TrackSoundPlayer : public TimedSoundPlayer {
 public:
  float stopFadeTime = 0.0f;

  void Play() override;
  void Stop() override;
  bool IsPlaying() const;

  void VisitFields(engine::FieldVisitor& v) override;
};
