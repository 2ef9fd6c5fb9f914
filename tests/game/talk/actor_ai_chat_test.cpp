// The staff's talk behaviour: who is addressed and how long the staff waits, the line its graph
// receives, and talks without the chat service.
#include "game/talk/actor_ai_chat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "tests/support/test_folders.h"

namespace {

using engine::Vector3;

// Members are built in declaration order before the constructor body runs, so the fresh data
// folder and the runtime already exist when the staff object and its chat component are created.
class StaffTalk : public ::testing::Test {
 protected:
  StaffTalk() { chat = engine::SceneObject::Create("Staff")->AddComponent<ActorAiChat>(); }
  std::filesystem::path data = pptest::FreshDataFolder("talk");
  engine::Runtime runtime;
  ActorAiChat* chat = nullptr;
};

// The forward of a speaker on the -z axis turned `degrees` away from the staff at the origin.
Vector3 Forward(float degrees) {
  // The angle is measured from +z towards +x: 0 gives (0, 0, 1), 90 gives (1, 0, 0) and 180 gives
  // (0, 0, -1), give or take float rounding.
  float r = degrees * 3.14159265f / 180.0f;
  return Vector3(std::sin(r), 0, std::cos(r));
}

TEST_F(StaffTalk, TheTargetTableByDistanceAndAngle) {
  // At 1 unit even a speaker facing away is a target. At 2.5 units the angle decides, with the
  // limit between 59 and 61 degrees. From 3 units on, facing the staff straight does not help.
  struct Case {
    float distance, degrees;
    bool target;
  } cases[] = {
      {1.0f, 180.0f, true}, {1.0f, 90.0f, true}, {2.5f, 30.0f, true}, {2.5f, 59.0f, true},
      {2.5f, 90.0f, false}, {2.5f, 61.0f, false}, {3.0f, 0.0f, false}, {4.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    Vector3 speaker(0, 0, -c.distance);  // facing +z looks straight at the staff
    EXPECT_EQ(chat->IsInTalkReach(speaker, Forward(c.degrees), Vector3(0, 0, 0)), c.target)
        << c.distance << " units, " << c.degrees << " degrees";
  }
  EXPECT_TRUE(chat->IsInTalkReach(Vector3(0, 0, -2), Vector3(0, 0, 0), Vector3(0, 0, 0)));  // no forward: angle 0
}

TEST_F(StaffTalk, TheDelayGrowsWithDistanceAndAngle) {
  EXPECT_NEAR(chat->GetChatDelayTime(Vector3(0, 0, -1.5f), Forward(0), Vector3(0, 0, 0)), 0.5f, 1e-4f);
  EXPECT_NEAR(chat->GetChatDelayTime(Vector3(0, 0, -2.4f), Forward(45), Vector3(0, 0, 0)), 1.2f, 1e-4f);
}

TEST_F(StaffTalk, TheGraphGetsTheLineUnchangedAfterTheSpeakerTag) {
  std::string tagged = ActorAiChat::TaggedLine("user-0001", "hi {name} <b>!</b>");
  // Searching backwards from position 0 can only match at the start, so this is a prefix check.
  ASSERT_EQ(tagged.rfind("<id: ", 0), 0u);
  // The line has its own '>' characters, but the tag comes first and the id has none, so the first
  // '>' ends the tag.
  auto close = tagged.find('>');
  ASSERT_NE(close, std::string::npos);
  EXPECT_EQ(tagged.substr(close + 1), "hi {name} <b>!</b>");
}

TEST_F(StaffTalk, WithoutTheChatServiceALineGetsDotsAndATalkItsWeightedLine) {
  // The optional stays empty until the callback runs, which tells a missing callback from an empty
  // message.
  std::optional<TalkStatus> talked;
  chat->Talk("hello", "", [&](const TalkStatus& t) { talked = t; });
  runtime.RunFrames(2);
  ASSERT_TRUE(talked);
  EXPECT_EQ(talked->message, "・・・");
  EXPECT_FALSE(talked->isRecord);
  TalkInfo hello;
  hello.key = "hello";
  // With a single entry the weighted choice has one possible result, so the expected text is
  // fixed.
  hello.talks = {{"talk_gate_hello_1", 1.0f}};
  chat->talksList.push_back(hello);
  std::optional<TalkStatus> loaded;
  chat->LoadTalk("hello", [&](const TalkStatus& t) { loaded = t; });
  runtime.RunFrames(2);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->message, "Welcome to the park!");
  EXPECT_FALSE(loaded->isRecord);
}

TEST_F(StaffTalk, AnUnknownTalkIsEmptyAndPlaysNothing) {
  int spoken = 0;
  // The hook is shared by the whole class and captures a local by reference, so it is cleared
  // before that local goes out of scope.
  ActorAiChat::speak = [&](int, const std::string&, bool) { ++spoken; };
  std::optional<TalkStatus> loaded;
  chat->LoadTalk("nope", [&](const TalkStatus& t) { loaded = t; });
  runtime.RunFrames(2);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->message.empty());
  chat->PlayTalk();
  EXPECT_EQ(spoken, 0);
  EXPECT_TRUE(chat->FindTalks("nope").empty());
  ActorAiChat::speak = nullptr;
}

}  // namespace
