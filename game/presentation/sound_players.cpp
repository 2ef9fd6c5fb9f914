/*
 * Turns widget events and component lifecycle calls into requests to the audio manager, made by
 * category and sound name. ButtonSoundPlayer hooks the widgets on its own object, and its handlers
 * end in its Play. TimedSoundPlayer compares its two timings in the lifecycle methods and calls
 * the virtual Play or Stop, which the interface, effect and track players direct to their own
 * category. The manager is looked up again for each request, so no player holds a pointer to it.
 */
#include "game/presentation/sound_players.h"

#include "engine/core/component_registry.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/toggle.h"
#include "game/presentation/audio_manager.h"

ENGINE_REGISTER_COMPONENT(ButtonSoundPlayer, "ButtonSoundPlayer");
ENGINE_REGISTER_COMPONENT(UISoundPlayer, "UISoundPlayer");
ENGINE_REGISTER_COMPONENT(SFXSoundPlayer, "SFXSoundPlayer");
ENGINE_REGISTER_COMPONENT(TrackSoundPlayer, "TrackSoundPlayer");

// ---- ButtonSoundPlayer -------------------------------------------------------------------

void ButtonSoundPlayer::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("soundName", soundName);
}

void ButtonSoundPlayer::LateUpdate() {
  // Without this flag each LateUpdate would add the handlers again, and one click would sound
  // several times.
  if (initalized) return;
  // Hooked once, after every component on the object has been set up.
  if (auto* button = GetComponent<engine::Button>()) button->onClick.Add(this, &ButtonSoundPlayer::Play);
  if (auto* toggle = GetComponent<engine::Toggle>()) {
    // Kept because the event passes only the new value, while the handler also needs the toggle's
    // group.
    toggle_ = toggle;
    toggle->onValueChanged.Add(this, &ButtonSoundPlayer::Toggle_onValueChanged);
  }
  if (auto* dropdown = GetComponent<engine::Dropdown>())
    dropdown->onValueChanged.Add(this, &ButtonSoundPlayer::Dropdown_onValueChanged);
  initalized = true;
}

void ButtonSoundPlayer::Toggle_onValueChanged(bool isOn) {
  // In a group only the toggle switched on sounds; alone, every change does.
  engine::Toggle* toggle = toggle_.get();
  // Going from toggle A to toggle B in a group turns A off and B on; only B passes this test, so
  // one sound is played.
  if (isOn || !toggle || !toggle->group()) Play();
}

void ButtonSoundPlayer::Dropdown_onValueChanged(int) { Play(); }

void ButtonSoundPlayer::Play() {
  // The function is tested before it is called because calling an empty std::function throws.
  if (isSceneActivation && isSceneActivation()) return;
  if (isMute_) return;
  AudioManager* m = AudioManager::instance();
  if (!m) return;
  m->PlaySound(AudioType::UI, soundName, 0.0f);
}

// ---- TimedSoundPlayer --------------------------------------------------------------------

void TimedSoundPlayer::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("soundName", soundName)("playTiming", playTiming)("stopTiming", stopTiming);
}
void TimedSoundPlayer::OnEnable() {
  // With PlayTiming::None neither this test nor the one in Start matches, so the sound waits for
  // other code to call Play.
  if (playTiming == PlayTiming::Enable) Play();
}
void TimedSoundPlayer::Start() {
  if (playTiming == PlayTiming::Start) Play();
}
void TimedSoundPlayer::OnDisable() {
  if (stopTiming == StopTiming::Disable) Stop();
}
void TimedSoundPlayer::OnDestroy() {
  if (stopTiming == StopTiming::Destroy) Stop();
}

// ---- UISoundPlayer -----------------------------------------------------------------------

void UISoundPlayer::VisitFields(engine::FieldVisitor& v) {
  TimedSoundPlayer::VisitFields(v);
  v("waitTime", waitTime);
}

void UISoundPlayer::Play() {
  // Calls during the wait are dropped, not queued, and do not lengthen it. With waitTime 0.15 and
  // frames of 0.1 s, _wait goes 0.15, 0.05, -0.05, so Play works again after the second Update.
  if (_wait > 0.0f) return;
  if (AudioManager* m = AudioManager::instance()) m->PlaySound(AudioType::UI, soundName, 0.0f);
  _wait = waitTime;
}

void UISoundPlayer::Stop() {
  if (AudioManager* m = AudioManager::instance()) m->StopSound(AudioType::UI, soundName, 0.0f);
}

void UISoundPlayer::Update() {
  if (_wait > 0.0f) _wait -= engine::Time::deltaTime();
}

// ---- SFXSoundPlayer ----------------------------------------------------------------------

void SFXSoundPlayer::Play() {
  if (AudioManager* m = AudioManager::instance()) m->PlaySound(AudioType::SFX, soundName, 0.0f);
}
void SFXSoundPlayer::Stop() {
  if (AudioManager* m = AudioManager::instance()) m->StopSound(AudioType::SFX, soundName, 0.0f);
}

// ---- TrackSoundPlayer --------------------------------------------------------------------

void TrackSoundPlayer::VisitFields(engine::FieldVisitor& v) {
  TimedSoundPlayer::VisitFields(v);
  v("stopFadeTime", stopFadeTime);
}

void TrackSoundPlayer::Play() {
  if (AudioManager* m = AudioManager::instance()) m->PlayTrackSound(soundName);
}
void TrackSoundPlayer::Stop() {
  if (AudioManager* m = AudioManager::instance()) m->StopSound(AudioType::Track, soundName, stopFadeTime);
}
bool TrackSoundPlayer::IsPlaying() const {
  AudioManager* m = AudioManager::instance();
  // The question names only the category and the sound, so a true result does not tell which
  // player started the track.
  return m && m->IsPlaying(AudioType::Track, soundName);
}
