#pragma once
// Directors on plain objects, a simulated clock of 1/64 s frames (exact in binary, so marker
// times fall on frame boundaries), and small recorders for the hooks a timeline calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "engine/timeline/director.h"
#include "engine/timeline/signal_receiver.h"

namespace tltest {

using namespace engine;

inline std::string At(const std::string& what, double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "@%.4f", t);
  return what + buf;
}

inline std::shared_ptr<const TimelineAsset> Timeline(const std::string& json) {
  auto r = TimelineAsset::FromJson(Json::parse(json), "inline");
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : nullptr;
}

// Control clip target: records its calls with the director's time.
struct TimeControlRecorder : Behaviour, ITimeControl {
  Ref<Director> director;
  std::vector<std::string> calls;
  int setTimes = 0;
  double lastTime = -1.0;
  double Now() const { return director ? director->time() : -1.0; }
  void OnControlTimeStart() override { calls.push_back(At("start", Now())); }
  void OnControlTimeStop() override { calls.push_back(At("stop", Now())); }
  void SetTime(double t) override {
    ++setTimes;
    lastTime = t;
  }
};

// Audio output: records the cues it is asked to play and stop.
struct AudioRecorder : Behaviour, ITimelineAudioOutput {
  std::vector<std::string> calls;
  void OnTimelineAudioStart(const TimelineAudioCue& c) override { calls.push_back(At("play " + c.clip, c.startTime)); }
  void OnTimelineAudioStop(const TimelineAudioCue& c) override { calls.push_back("stop " + c.clip); }
};

class TimelineTest : public ::testing::Test {
 protected:
  // A director (not playing on its own) with a signal receiver on the same object.
  Director* Make(std::shared_ptr<const TimelineAsset> asset, DirectorWrapMode wrap = DirectorWrapMode::None) {
    SceneObject* o = SceneObject::Create("Director");
    receiver = o->AddComponent<SignalReceiver>();
    Director* d = o->AddComponent<Director>();
    d->playableAsset(std::move(asset));
    d->extrapolationMode(wrap);
    receiver->onSignal.Add([this, d](const std::string& s) { signals.push_back(At(s, d->time())); });
    return d;
  }
  Runtime rt{Runtime::Options{1.0 / 64.0, false}};
  SignalReceiver* receiver = nullptr;
  std::vector<std::string> signals;
};

}  // namespace tltest
