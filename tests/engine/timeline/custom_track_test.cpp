// Custom tracks: registered mixers blending their clips by weight, and the behaviours' lifecycle.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/timeline/playable.h"
#include "timeline_fixture.h"

using namespace engine;
using namespace tltest;

namespace {

// One log shared by the clips and the mixer, which the director creates itself and the test cannot
// hand a pointer to. It outlives each test, so the fixture empties it.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

struct LevelClip : PlayableBehaviour {
  float value = 0.0f;
  std::string name;
  // Ties the names in the clip's "behaviour" object to the members; the values in the timeline
  // text arrive this way.
  void VisitFields(FieldVisitor& v) override { v("value", value)("name", name); }
  void OnBehaviourPlay(const FrameData& f) override { Calls().push_back(At(name + ".play", f.time)); }
  void OnBehaviourPause(const FrameData& f) override { Calls().push_back(At(name + ".pause", f.time)); }
};

// Blends its clips' values by weight into the bound Level component.
struct Level : Behaviour {
  // Starts at -1, a value the mixer does not produce from these clips, so an untouched level can
  // be told from one set to 0.
  float value = -1.0f;
  std::vector<std::vector<float>> weights;  // per evaluation, per clip
};

struct LevelMixer : PlayableBehaviour {
  void OnGraphStart(const FrameData&) override { Calls().push_back("mixer.graphStart"); }
  void OnGraphStop(const FrameData&) override { Calls().push_back("mixer.graphStop"); }
  void OnBehaviourPlay(const FrameData&) override { Calls().push_back("mixer.play"); }
  void OnBehaviourPause(const FrameData&) override { Calls().push_back("mixer.pause"); }
  void OnPlayableDestroy(const FrameData&) override { Calls().push_back("mixer.destroy"); }
  void ProcessFrame(const FrameData& f, Object* binding) override {
    Level* level = BindingAs<Level>(binding);
    // With no Level bound there is nowhere to write, so the frame leaves no trace.
    if (!level) return;
    float sum = 0.0f, total = 0.0f;
    std::vector<float> w;
    for (const ClipInput& in : f.inputs()) {
      // Stored for each input, also at weight zero, so the list keeps one entry per clip in track
      // order.
      w.push_back(in.weight);
      if (LevelClip* c = in.As<LevelClip>()) sum += in.weight * c->value;
      total += in.weight;
    }
    level->weights.push_back(w);
    // Dividing by the total keeps a lone clip's value while it eases out: 0.5 * 20 / 0.5 is still
    // 20. With no weight at all the result is 0 and no division takes place.
    level->value = total > 0.0f ? sum / total : 0.0f;
  }
};
// Links the "type" string used in the timelines below to the mixer and clip classes; the names
// must match exactly.
ENGINE_REGISTER_TIMELINE_TRACK("TestLevelMixTrack", LevelMixer, LevelClip);

// Clip a covers 0 to 1 s and b covers 0.5 to 1.5 s, so they overlap from 0.5 to 1. The ease-out
// takes b's last quarter second, from 1.25 to 1.5.
const char* kBlend = R"({"duration": 2, "tracks": [{"name": "level", "type": "TestLevelMixTrack", "clips": [
    {"start": 0.0, "duration": 1.0, "behaviour": {"value": 10, "name": "a"}},
    {"start": 0.5, "duration": 1.0, "easeOut": 0.25, "behaviour": {"value": 20, "name": "b"}}]}]})";

class CustomTrack : public TimelineTest {
 protected:
  CustomTrack() { Calls().clear(); }
};

// at is the time in seconds to play to; wa and wb are the weights expected for clips a and b.
struct BlendCase {
  const char* name;
  double at;
  float wa, wb, value;
};

class MixerWeights : public CustomTrack, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(MixerWeights, FollowTheOverlapAndTheEases) {
  const BlendCase& c = GetParam();
  Director* d = Make(Timeline(kBlend));
  Level* level = SceneObject::Create("Level")->AddComponent<Level>();
  // Binds the object here, while the lifecycle test binds the component; the mixer must find the
  // Level either way.
  d->SetGenericBinding("level", level->gameObject());
  d->Play();
  rt.RunFor(c.at);
  ASSERT_FALSE(level->weights.empty());
  // Earlier frames also stored weights, so only the last entry belongs to the time under test.
  const auto& w = level->weights.back();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w[0], c.wa, 1e-5);
  EXPECT_NEAR(w[1], c.wb, 1e-5);
  EXPECT_NEAR(level->value, c.value, 1e-4);
}

// At 0.625 s a quarter of the overlap has passed, so the weights are 0.75 and 0.25 and the value
// is 7.5 + 5 = 12.5. At 1.375 s the ease-out is halfway, which halves b's weight but not the
// value.
INSTANTIATE_TEST_SUITE_P(CustomTrack, MixerWeights,
                         ::testing::Values(BlendCase{"OnlyFirst", 0.25, 1.0f, 0.0f, 10.0f},
                                           BlendCase{"BlendStart", 0.625, 0.75f, 0.25f, 12.5f},
                                           BlendCase{"HalfWay", 0.75, 0.5f, 0.5f, 15.0f},
                                           BlendCase{"OnlySecond", 1.125, 0.0f, 1.0f, 20.0f},
                                           BlendCase{"EasingOut", 1.375, 0.0f, 0.5f, 20.0f},
                                           BlendCase{"AfterBoth", 1.75, 0.0f, 0.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CustomTrack, BehavioursFollowTheGraphThePlaybackAndTheirClips) {
  Director* d = Make(Timeline(kBlend), DirectorWrapMode::None);
  Level* level = SceneObject::Create("Level")->AddComponent<Level>();
  d->SetGenericBinding("level", level);
  d->Play();
  // Play starts the graph and the mixer straight away; no clip is entered until a frame is
  // evaluated.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"mixer.graphStart", "mixer.play"}));
  // The indices are track, then clip.
  auto* a = dynamic_cast<LevelClip*>(d->GetClipBehaviour(0, 0));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->value, 10.0f);  // made from the clip's fields
  EXPECT_TRUE(dynamic_cast<LevelMixer*>(d->GetMixer(0)));
  Calls().clear();
  rt.RunFor(1.0);
  // Pausing here reaches the mixer only: clip b is still in progress at 1 s, yet no pause is
  // logged for it.
  d->Pause();
  d->Resume();
  rt.RunFor(1.5);  // past the end: stops
  // Each clip is paused when its own range ends. Running past 2 s then stops the director, and the
  // mixer hears pause, graph stop and destroy in that order.
  std::vector<std::string> want = {"a.play@0.0156", "b.play@0.5000", "a.pause@1.0000", "mixer.pause", "mixer.play",
                                   "b.pause@1.5000", "mixer.pause", "mixer.graphStop", "mixer.destroy"};
  EXPECT_EQ(Calls(), want);
  EXPECT_FALSE(d->graphValid());
  // The graph is torn down with the stop, so its behaviours can no longer be looked up.
  EXPECT_EQ(d->GetMixer(0), nullptr);
}

TEST_F(CustomTrack, AMutedTrackIsNotEvaluated) {
  Director* d = Make(Timeline(R"({"duration": 1, "tracks": [{"name": "level", "type": "TestLevelMixTrack",
      "muted": true, "clips": [{"duration": 1, "behaviour": {"value": 5, "name": "m"}}]}]})"));
  Level* level = SceneObject::Create("Level")->AddComponent<Level>();
  d->SetGenericBinding("level", level);
  d->Play();
  rt.RunFor(0.5);
  // Half a second lies inside the clip, so an unmuted track would have stored weights by now.
  EXPECT_TRUE(level->weights.empty());
  EXPECT_EQ(level->value, -1.0f);
}

}  // namespace
