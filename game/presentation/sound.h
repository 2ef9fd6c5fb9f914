#pragma once
// Sound: one named sound of the game (a designer record in the audio manager), with the source
// the manager made for it and a fade-out in progress. AudioType: its category. UISound: a
// screen's reference to a user-interface sound with a one-shot volume.
#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"

enum class AudioType { UI = 0, Track = 1, SFX = 2 };

ENGINE_ENUM_NAMES(AudioType, {AudioType::UI, "UI"}, {AudioType::Track, "Track"}, {AudioType::SFX, "SFX"});

class Sound {
 public:
  std::string name;
  std::shared_ptr<engine::AudioClip> clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  float dopplerLevel = 0.1f;
  bool randomVolume = false;
  bool randomPitch = false;
  float randomRange = 0.2f;

  // The fade-out in progress (run on the audio manager or a sound player), if any.
  const engine::RoutineHandle& stopRoutine() const { return stopRoutine_; }
  void stopRoutine(engine::RoutineHandle r) { stopRoutine_ = std::move(r); }
  // The source made for this entry last, if it still exists.
  engine::AudioSource* source() const { return source_.get(); }
  void source(engine::AudioSource* s) { source_ = s; }

  void Play() {
    if (engine::AudioSource* s = source_.get()) s->Play();
  }
  void Stop() {
    if (engine::AudioSource* s = source_.get()) s->Stop();
    stopRoutine_ = engine::RoutineHandle();
  }
  bool IsPlaying() const { return source_ && source_->isPlaying(); }
  bool IsStopping() const { return static_cast<bool>(stopRoutine_); }

  void VisitFields(engine::FieldVisitor& v) {
    v("name", name)("clip", clip)("volume", volume)("pitch", pitch)("loop", loop)("dopplerLevel", dopplerLevel);
    v("randomVolume", randomVolume)("randomPitch", randomPitch)("randomRange", randomRange);
  }

 private:
  engine::RoutineHandle stopRoutine_;
  engine::Ref<engine::AudioSource> source_;
};

struct UISound {
  std::string soundName = "ok";
  float volume = 1.0f;
  // Plays it as a user-interface sound with `volume` as the one-shot volume (needs an audio manager).
  void Play() const;
  void VisitFields(engine::FieldVisitor& v) { v("soundName", soundName)("volume", volume); }
};

// Marks a field as holding the name of a sound of one category (for designer tools only).
struct AudioPopupAttribute {
  AudioType targetType = AudioType::UI;
};
