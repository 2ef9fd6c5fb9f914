// Timeline files: content assets, outputs, derived blends, and the checks a file must pass.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/timeline/playable.h"
#include "timeline_fixture.h"

using namespace engine;
using namespace tltest;

namespace {

// The mixer half of the test track. It overrides nothing because these tests read clips and
// weights straight from the asset and never play the track.
struct NoMixer : PlayableBehaviour {};
struct LevelClip : PlayableBehaviour {
  float level = 0.0f;
  // The visited name is the key a file uses inside "behaviour". A clip without that block keeps
  // the default level of 0, and two of the bad cases below rely on this visitor: "lvl" matches no
  // field, and "high" is not a number.
  void VisitFields(FieldVisitor& v) override { v("level", level); }
};
// Makes "TestLevelTrack" a type that timeline files in this binary can name. Without it the JSON
// below would be refused for its track type before any clip was looked at.
ENGINE_REGISTER_TIMELINE_TRACK("TestLevelTrack", NoMixer, LevelClip);

TEST(TimelineAsset, ContentTimelinesLoadWithTheirOutputsInTrackOrder) {
  auto intro = TimelineAsset::Load("intro");
  ASSERT_TRUE(intro);
  EXPECT_DOUBLE_EQ(intro->duration(), 3.5);
  ASSERT_EQ(intro->markers().size(), 2u);
  EXPECT_EQ(intro->markers()[0].signal, "count");

  auto emote = TimelineAsset::Load("emote_yatta");
  ASSERT_TRUE(emote);
  // Outputs keep the order of the tracks in the file, so an index is enough to address one. The
  // two animation tracks come first and the audio track is index 2, which is also what FindTrack
  // returns.
  ASSERT_EQ(emote->outputCount(), 3);
  EXPECT_EQ(emote->outputs()[0].streamName, "animationTrack");
  EXPECT_EQ(emote->outputs()[1].streamName, "animationTrack (1)");
  EXPECT_EQ(emote->outputs()[1].kind, TrackKind::Animation);
  EXPECT_EQ(emote->outputs()[2].kind, TrackKind::Audio);
  EXPECT_DOUBLE_EQ(emote->duration(), 1.5);  // from its clips
  EXPECT_EQ(emote->FindTrack("Audio Track"), 2);

  for (const char* name : {"punch", "gimmick_cycle"}) EXPECT_TRUE(TimelineAsset::Load(name)) << name;
  // Compares pointers, not contents: a second Load must hand back the same asset, which is still
  // held here.
  EXPECT_EQ(TimelineAsset::Load("intro"), intro);  // cached
}

TEST(TimelineAsset, OverlappingClipsBlendAndWeightsFollowEases) {
  // The later clip is listed first so that the sort is really tested. After sorting, the clips
  // cover 0 to 1.0 and 0.5 to 1.5, and their shared 0.5 s becomes the blendOut of the first and
  // the blendIn of the second.
  auto t = Timeline(R"({"tracks": [{"name": "levels", "type": "TestLevelTrack", "clips": [
      {"start": 0.5, "duration": 1.0, "behaviour": {"level": 2}},
      {"start": 0.0, "duration": 1.0, "easeIn": 0.25}]}]})");
  ASSERT_TRUE(t);
  const auto& clips = t->tracks()[0].clips;
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_DOUBLE_EQ(clips[0].start, 0.0);  // sorted by start
  EXPECT_DOUBLE_EQ(clips[0].blendOut, 0.5);
  EXPECT_DOUBLE_EQ(clips[1].blendIn, 0.5);
  // Expected weights at time t. At 0.125 the first clip is halfway through its 0.25 s ease, giving
  // 0.5. At 0.6 the second is 0.1 s into the 0.5 s blend, giving 0.2 and leaving 0.8 for the
  // first. At 1.6 both clips are over.
  struct W {
    double t;
    float first, second;
  } cases[] = {{0.0, 0.0f, 0.0f},  {0.125, 0.5f, 0.0f}, {0.25, 1.0f, 0.0f}, {0.6, 0.8f, 0.2f},
               {0.75, 0.5f, 0.5f}, {1.0, 0.0f, 1.0f},   {1.6, 0.0f, 0.0f}};
  for (auto& c : cases) {
    EXPECT_NEAR(clips[0].WeightAt(c.t), c.first, 1e-5) << c.t;
    EXPECT_NEAR(clips[1].WeightAt(c.t), c.second, 1e-5) << c.t;
  }
}

// One broken file: the test's name suffix, the JSON text, and a fragment that the error must
// contain.
struct BadCase {
  const char* name;
  const char* json;
  const char* expect;
};

class BadTimelines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadTimelines, FailWithThePathOfTheMistake) {
  // FromJson takes parsed text and returns the error to its caller. The name "bad" serves to build
  // the path that each message must mention.
  auto r = TimelineAsset::FromJson(Json::parse(GetParam().json), "bad");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find(GetParam().expect), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("timelines/bad.json"), std::string::npos) << r.error();
}

// Each entry aims at one mistake, and most fragments include the index path to it, such as
// tracks[0].clips[0]. In the ease case 0.8 + 0.8 = 1.6 s does not fit into a clip of 1 s.
INSTANTIATE_TEST_SUITE_P(
    TimelineAsset, BadTimelines,
    ::testing::Values(
        BadCase{"UnknownTrackType", R"({"tracks": [{"name": "x", "type": "WobbleTrack"}]})",
                "tracks[0]: unknown track type 'WobbleTrack'"},
        BadCase{"ClipOnASignalTrack",
                R"({"tracks": [{"type": "SignalTrack", "clips": [{"start": 0, "duration": 1}]}]})",
                "a signal track holds markers, not clips"},
        BadCase{"ZeroDuration",
                R"({"tracks": [{"type": "ActivationTrack", "clips": [{"start": 0, "duration": 0}]}]})",
                "tracks[0].clips[0]: duration must be above 0"},
        BadCase{"KeyOfAnotherKind",
                R"({"tracks": [{"type": "AudioTrack", "clips": [{"duration": 1, "clip": "a", "state": "s"}]}]})",
                "'state' does not belong on a AudioTrack clip"},
        BadCase{"AudioWithoutClip", R"({"tracks": [{"type": "AudioTrack", "clips": [{"duration": 1}]}]})",
                "an audio clip needs a clip name"},
        BadCase{"EasesLongerThanTheClip",
                R"({"tracks": [{"type": "ActivationTrack", "clips": [{"duration": 1, "easeIn": 0.8, "easeOut": 0.8}]}]})",
                "easeIn and easeOut"},
        BadCase{"MarkerWithoutSignal", R"({"markers": [{"time": 1}]})", "markers[0]: a marker needs a signal name"},
        BadCase{"NegativeMarker", R"({"tracks": [{"type": "SignalTrack", "markers": [{"time": -1, "signal": "s"}]}]})",
                "tracks[0].markers[0]: time must not be negative"},
        BadCase{"BadBehaviourField",
                R"({"tracks": [{"type": "TestLevelTrack", "clips": [{"duration": 1, "behaviour": {"level": "high"}}]}]})",
                "tracks[0].clips[0].behaviour"},
        BadCase{"UnknownBehaviourField",
                R"({"tracks": [{"type": "TestLevelTrack", "clips": [{"duration": 1, "behaviour": {"lvl": 1}}]}]})",
                "unknown field 'lvl'"},
        BadCase{"UnknownPostPlayback",
                R"({"tracks": [{"type": "ActivationTrack", "postPlaybackState": "Sometimes"}]})",
                "unknown enum name 'Sometimes'"},
        BadCase{"UnknownTopLevelKey", R"({"tracks": [], "length": 3})", "unknown field 'length'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Load reports through the log and returns null, where FromJson returns an error, so the capture
// has to be in place before the call.
TEST(TimelineAsset, MissingFilesAreLoggedErrors) {
  LogCapture log;
  EXPECT_EQ(TimelineAsset::Load("no_such_timeline"), nullptr);
  EXPECT_TRUE(log.Contains("timelines/no_such_timeline.json"));
}

}  // namespace
