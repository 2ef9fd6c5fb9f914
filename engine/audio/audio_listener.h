#pragma once
// AudioListener: the ears of the scene, usually on the main camera. Exactly one should be
// enabled; with several, the first enabled in creation order hears and a warning is logged
// once per change of count. The static volume and pause act on every source (sources may
// ignore them); they belong to the Runtime, like the rest of the audio state.
#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

namespace engine {

class AudioListener : public Behaviour {
 public:
  ~AudioListener() override;

  // Master volume 0..1 of everything heard.
  static float volume();
  static void volume(float v);
  // While paused, sources stop advancing (except those that ignore listener pause).
  static bool pause();
  static void pause(bool v);
  // The listener that hears: the first enabled one on an active object, or none.
  static AudioListener* active();
  static int activeCount();

  Vector3 position() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  bool registered_ = false;
};

// Clock and output settings of the audio device stand-in.
class AudioSettings {
 public:
  // Seconds of audio output since start-up: unscaled frame time, never paused.
  static double dspTime();
  static int outputSampleRate() { return 48000; }
};

}  // namespace engine
