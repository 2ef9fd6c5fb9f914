// A staff character's conversation: the prompt's order and tags, repeated lines, the history
// limit, learned replies with a seeded draw, and what reaches the service.
#include <gtest/gtest.h>

#include "engine/math/random.h"
#include "game/talk/chat_ai_controller.h"
#include "talk_test_support.h"

namespace {

using ChatAI::ChatAIController;
using ChatAI::ChatGPTHandler;
using ChatAI::Message;
using ChatAI::Result;
using svc::chat::ScriptedAnswer;
using talktest::Msg;

// Puts a conversation handler and its controller on one staff object and checks what they keep and
// what they send. The controller writes the prompt into the handler's history once frames run. A
// preset or typed line then goes through the handler to the manager and the service, and the
// result returns by callback. Successful preset answers are kept as learned replies, which later
// requests may draw instead of asking the service. Those draws use the shared random generator, so
// the seed and the order of draws decide the outcome.
class ChatController : public talktest::ChatFixture {
 protected:
  ChatController() {
    engine::SceneObject* staff = engine::SceneObject::Create("Staff");
    handler = staff->AddComponent<ChatGPTHandler>();
    controller = staff->AddComponent<ChatAIController>();
    controller->handler = handler;
    // The first text is the key RequestPresetChat looks up, and it is also the tag that preset's
    // request is filtered by.
    controller->messages.push_back({"access", "ai_chat_msg_access"});
    // A fixed seed makes the draw tests below give the same counts on each run.
    engine::Random::InitState(7);
  }
  std::vector<std::string> Contents(std::string_view role) const {
    std::vector<std::string> out;
    for (const Message& m : handler->FindMessagesByRole(role)) out.push_back(m.content);
    return out;
  }
  ChatGPTHandler* handler = nullptr;
  ChatAIController* controller = nullptr;
};

TEST_F(ChatController, BuildsThePromptInOrderWithCustomRolesBeforeTheEnd) {
  // The hook has to be added before the first frame, because the prompt is built in the frames
  // that follow.
  controller->onAddCustomRole.Add([](ChatGPTHandler* h) { h->AddSystemRole("ticket held", std::nullopt); });
  runtime.RunFrames(3);
  const auto& h = handler->conversationHistory;
  // Seven fixed messages plus the one from the hook. The assert also guards the indexing below.
  ASSERT_EQ(h.size(), 8u);
  using Tags = std::optional<std::vector<std::string>>;
  const Tags none, message = std::vector<std::string>{"message"},
                   calling = std::vector<std::string>{"message", "calling"};
  // The hook's message sits at index 6, and one more untagged message closes the prompt after it.
  const Tags expected[] = {none, message, calling, none, calling, none, none, none};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(h[i].role, "system") << i;
    EXPECT_EQ(h[i].tags, expected[i]) << i;
  }
  EXPECT_EQ(h[6].content, "ticket held");
  // The placeholder in the action text must have been replaced by the list of poses, joined with
  // slashes.
  EXPECT_EQ(h[2].content.find("{0}"), std::string::npos);
  EXPECT_NE(h[2].content.find("disappointed/bye/cry/happy/thanks/yeah/applause"), std::string::npos);
}

// The history goes from s, a, A, b, B to s, b, B, a: the old "a" leaves together with its answer
// "A", and the new "a" goes to the end.
TEST_F(ChatController, ARepeatedLineIsHeldOnceAtTheEndWithoutItsOldAnswer) {
  handler->conversationHistory = {Msg("system", "s"), Msg("user", "a"), Msg("assistant", "A"), Msg("user", "b"),
                                  Msg("assistant", "B")};
  handler->AddUserMessage("a", std::vector<std::string>{"message"});
  ASSERT_EQ(handler->conversationHistory.size(), 4u);
  EXPECT_EQ(Contents("user"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Contents("assistant"), (std::vector<std::string>{"B"}));
  EXPECT_EQ(handler->conversationHistory.back().content, "a");
}

TEST_F(ChatController, LearnedRepliesAreDrawnOneInNPlusOneFromThreeOn) {
  handler->presetResponses["hi"] = {"r1", "r2"};
  // With fewer than three learned replies nothing is drawn, so the service is still asked.
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(handler->GetRandomPresetResponse("hi"));
  handler->AddPresetResponse("hi", {"r3"});
  int none = 0;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) none += handler->GetRandomPresetResponse("hi") ? 0 : 1;
  // With three replies a draw comes up empty one time in four, about 1000 of 4000. The bounds of
  // 800 and 1200 leave room for chance.
  EXPECT_GT(none, draws / 5);
  EXPECT_LT(none, draws * 3 / 10);
  handler->AddPresetResponse("hi", {"r4", "r5", "r6"});
  // Three more make six, and the list holds five, so the oldest, r1, is dropped.
  EXPECT_EQ(handler->presetResponses["hi"], (std::vector<std::string>{"r2", "r3", "r4", "r5", "r6"}));
}

// The draw goes through the game's one generator: the same seed gives the same answers, also
// across two staff characters.
TEST_F(ChatController, TheSameSeedDrawsTheSameLearnedReplies) {
  ChatGPTHandler* other = engine::SceneObject::Create("OtherStaff")->AddComponent<ChatGPTHandler>();
  auto draws = [&] {
    std::vector<std::string> out;
    // The two handlers take turns, so each one's draws shift the other's. Empty draws are recorded
    // as "-" to keep them part of the compared sequence.
    for (int i = 0; i < 40; ++i)
      for (ChatGPTHandler* h : {handler, other}) out.push_back(h->GetRandomPresetResponse("hi").value_or("-"));
    return out;
  };
  // Three replies each, because a shorter list would give only empty draws and prove nothing.
  for (ChatGPTHandler* h : {handler, other}) h->presetResponses["hi"] = {"r1", "r2", "r3"};
  engine::Random::InitState(11);
  const auto first = draws();
  engine::Random::InitState(11);
  EXPECT_EQ(draws(), first);
}

TEST_F(ChatController, LearnedRepliesRoundTripAndABadRecordChangesNothing) {
  handler->AddPresetResponse("こんにちは", {"ようこそ", "いらっしゃい"});
  auto json = handler->ExportJson();
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"こんにちは":["ようこそ","いらっしゃい"]})");
  handler->presetResponses.clear();
  // With nothing learned there is no record at all, not an empty one.
  EXPECT_FALSE(handler->ExportJson());
  EXPECT_TRUE(handler->ImportJson(*json));
  EXPECT_EQ(handler->presetResponses["こんにちは"].size(), 2u);
  // This is valid JSON, but the list holds a number instead of text. The whole record is refused,
  // so the one key from the good import is all that remains.
  EXPECT_FALSE(handler->ImportJson(R"({"a": [1]})"));
  EXPECT_FALSE(handler->ImportJson("not json"));
  EXPECT_EQ(handler->presetResponses.size(), 1u);
}

TEST_F(ChatController, AnUnknownPresetKeyAnswers999WithoutARequest) {
  std::optional<Result> got;
  controller->RequestPresetChat("nope", [&](const Result& r) { got = r; });
  // No frame is run before this, so the callback must have been called within the request itself.
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->IsUndefined());
  EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(ChatController, APresetTalkLearnsItsAnswersThenMostlyAnswersFromMemory) {
  runtime.RunFrames(2);  // the prompt
  int fromService = 0, fromMemory = 0;
  // Each talk finishes before the next begins, so a reply learned in one round can be drawn in the
  // next.
  for (int i = 0; i < 12; ++i) {
    std::optional<Result> got;
    controller->RequestPresetChat("access", [&](const Result& r) { got = r; });
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->IsSuccess());
    (got->IsPresetUsed ? fromMemory : fromService) += 1;
    if (got->IsPresetUsed) {
      // A reply from memory comes back without tags, unlike one from the service.
      EXPECT_FALSE(got->message->tags);
    }
  }
  EXPECT_EQ(server->requestCount(), fromService);
  // The first three have to come from the service, since nothing is drawn from fewer than three
  // replies.
  EXPECT_GE(fromService, 3);
  EXPECT_GE(fromMemory, 1);
  // The preset's request carried only its own and untagged messages.
  auto sent = nlohmann::json::parse(server->lastRequest()->body);
  for (const auto& m : sent["messages"]) {
    // The merged system message has null tags and passes. A message with tags must have "access"
    // among them.
    if (!m["tags"].is_null()) {
      auto tags = m["tags"].get<std::vector<std::string>>();
      EXPECT_NE(std::ranges::find(tags, "access"), tags.end());
    }
  }
  // With no preset key nothing is saved and the count keeps growing.
  EXPECT_EQ(controller->dirtyCount, 12);
}

TEST_F(ChatController, AfterSixFailedLinesTheHistoryHoldsTheFiveNewest) {
  // One failing answer is scripted for each of the six lines sent below.
  for (int i = 0; i < 6; ++i) server->Script(ScriptedAnswer::WithStatus(500));
  for (int i = 1; i <= 6; ++i) {
    std::optional<Result> got;
    controller->RequestUserChat("line " + std::to_string(i), [&](const Result& r) { got = r; }, 0, nullptr);
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->responseCode, 500);
  }
  EXPECT_EQ(Contents("user"), (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6"}));
  EXPECT_EQ(handler->CountMessagesByRole("assistant"), 0);
  EXPECT_EQ(controller->dirtyCount, 0);
}

TEST_F(ChatController, WithoutAUserLineTheSendAnswers999) {
  std::optional<Result> got;
  handler->SendMessageToChatGPT([&](const Result& r) { got = r; }, std::nullopt, true, 0, nullptr);
  // The answer comes inside the call, as no frame has been run.
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->IsUndefined());
}

}  // namespace
