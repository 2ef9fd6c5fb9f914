// The chat-completion client against the local chat service: the exact request it sends, how
// each kind of answer is reported, the rate window and the busy time, on the simulated clock.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/time/time.h"
#include "game/talk/chat_transfer.h"
#include "talk_test_support.h"

namespace {

using ChatAI::Message;
using ChatAI::Result;
using svc::chat::ScriptedAnswer;
using talktest::Msg;

// Sends conversations through the chat manager to the loopback service and checks the stored
// Result, the request the service recorded and the manager's own counters. A request goes out
// through SendMessageToChatGPT, its answer comes back by callback while frames are stepped, and
// SendAndWait wraps that path for the tests that need one answer at a time. The rate window and
// the busy count live in the manager and carry over from one request to the next, so tests that
// send several step simulated time past the window first. The last test needs no service and
// checks only how a reply's text is read.
class ChatClient : public talktest::ChatFixture {
 protected:
  // Sends one conversation and steps frames until its answer arrives.
  std::optional<Result> SendAndWait(std::vector<Message> conversation, ChatGPTManager::Tags tags = std::nullopt,
                                    float waitingTime = 0) {
    // The callback writes here by reference, so the wait has to end before this returns. If no
    // answer comes within the frame bound, the expectation fails and the result stays empty, which
    // is why callers assert it before reading.
    std::optional<Result> got;
    manager->SendMessageToChatGPT(std::move(conversation), [&](const Result& r) { got = r; }, std::move(tags),
                                  waitingTime, nullptr);
    EXPECT_TRUE(StepUntil([&] { return got.has_value(); }));
    return got;
  }
  static std::vector<Message> Hello() { return {Msg("system", "be kind"), Msg("user", "hello")}; }
};

// With the request tag "message", "hi" and "sell tickets" drop out because their tags do not
// include it. "rules" has an empty tag list and "end" has none, and both are kept. The three
// remaining system texts are joined by line breaks into one leading message whose tags are null.
TEST_F(ChatClient, SendsOneMergedSystemMessageAndTheFilteredTurnsAsExactJson) {
  std::vector<Message> conversation = {
      Msg("system", "rules", std::vector<std::string>{}),
      Msg("system", "talk to visitors", std::vector<std::string>{"message"}),
      Msg("user", "hi", std::vector<std::string>{"gate"}),
      Msg("system", "sell tickets", std::vector<std::string>{"gate", "calling"}),
      Msg("system", "end"),
      Msg("user", "hello \"bear\"", std::vector<std::string>{"message"}),
      Msg("assistant", "Welcome!", std::vector<std::string>{"message"}),
  };
  auto r = SendAndWait(conversation, std::vector<std::string>{"message"});
  ASSERT_TRUE(r);
  auto sent = server->lastRequest();
  ASSERT_TRUE(sent);
  // The body is compared as text, so key order, escaping and the explicit null all count.
  EXPECT_EQ(sent->body,
            R"({"model":"park-model","messages":[)"
            R"({"role":"system","content":"rules\ntalk to visitors\nend","tags":null},)"
            R"({"role":"user","content":"hello \"bear\"","tags":["message"]},)"
            R"({"role":"assistant","content":"Welcome!","tags":["message"]}]})");
  EXPECT_EQ(sent->authorization, std::string("Bearer ") + kKey);
  EXPECT_EQ(sent->contentType, "application/json");
}

TEST_F(ChatClient, WithoutRequestTagsEveryMessageGoes) {
  auto built = ChatGPTManager::BuildRequestMessages(
      {Msg("user", "a", std::vector<std::string>{"x"}), Msg("system", "s1"), Msg("system", "s2", std::vector<std::string>{"y"})},
      std::nullopt);
  // The two system messages come after the user's turn, yet they are merged and moved to the
  // front. The merged message loses the tag "y" that s2 carried.
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].content, "s1\ns2");
  EXPECT_FALSE(built[0].tags);
  EXPECT_EQ(built[1].content, "a");
}

// An answer that arrives but holds no usable message is reported as 999, a refused request keeps
// its HTTP status, and a dropped connection gives 0.
TEST_F(ChatClient, ClassifiesEachKindOfAnswer) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    std::int64_t code;
    bool hasMessage;
  } cases[] = {
      {"table reply", ScriptedAnswer::Of(ScriptedAnswer::Kind::Table), 200, true},
      {"empty choices", ScriptedAnswer::Of(ScriptedAnswer::Kind::EmptyChoices), 999, false},
      {"not JSON", ScriptedAnswer::Of(ScriptedAnswer::Kind::NotJson), 999, false},
      {"rate limited", ScriptedAnswer::WithStatus(429), 429, false},
      {"server error", ScriptedAnswer::WithStatus(500), 500, false},
      {"dropped", ScriptedAnswer::Of(ScriptedAnswer::Kind::Drop), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runtime.RunFor(1.5);  // a fresh rate window for each
    engine::LogCapture log;
    server->Script(c.answer);
    auto r = SendAndWait(Hello(), std::vector<std::string>{"message"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->responseCode, c.code);
    EXPECT_EQ(r->message.has_value(), c.hasMessage);
    EXPECT_FALSE(r->IsPresetUsed);
    if (c.hasMessage) {
      EXPECT_EQ(r->message->role, "assistant");
      EXPECT_EQ(r->message->GetPose(), "happy");
      // The reply takes over the tags of the request, so later requests can filter it like any
      // other turn.
      EXPECT_EQ(r->message->tags, (std::vector<std::string>{"message"}));
    }
    // The log line is required for 429, 500 and 0. The 999 cases are left open here.
    if (c.code != 200 && c.code != 999) {
      EXPECT_TRUE(log.Contains("Error: "));
    }
    // Whatever the outcome, the key must not show up in the log.
    EXPECT_FALSE(log.Contains(kKey)) << log.Dump();
    // The busy state may outlast the callback, so it is waited for separately. A timeout here
    // shows up in the count check below.
    StepUntil([&] { return !manager->IsBusy(); });
    EXPECT_EQ(manager->busyCount, 0);
  }
}

TEST_F(ChatClient, WithoutKeyOrModelAnswers429AndSendsNothing) {
  for (int which = 0; which < 2; ++which) {
    engine::LogCapture log;
    // The first round clears only the key. The second puts the key back and clears the model name,
    // so each missing setting is tested alone.
    if (which == 0) {
      manager->SetApiKey("");
    } else {
      manager->SetApiKey(kKey);
      manager->SetModelName("");
    }
    std::optional<Result> got;
    manager->SendMessageToChatGPT(Hello(), [&](const Result& r) { got = r; }, std::nullopt, 0, nullptr);
    runtime.RunFrames(1);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->IsErrorApiLimit());
    EXPECT_FALSE(got->message);
    // A refused send must leave no busy count behind, or the manager would stay busy with nothing
    // under way.
    EXPECT_EQ(manager->busyCount, 0);
    EXPECT_TRUE(log.Contains("APIが設定されていません"));
  }
  EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(ChatClient, TheSixthRequestInOneSecondWaitsASecondThenCountsFromZero) {
  runtime.RunFor(2);
  engine::LogCapture log;
  int answered = 0;
  float sixthAt = -1;
  float start = engine::Time::time();
  // All six are sent without a frame between them, so they fall into the same one-second window.
  for (int i = 0; i < 6; ++i) {
    // The index is captured by value because the callbacks run after the loop has ended.
    manager->SendMessageToChatGPT(Hello(), [&, i](const Result& r) {
      EXPECT_TRUE(r.IsSuccess());
      ++answered;
      if (i == 5) sixthAt = engine::Time::time();
    }, std::nullopt, 0, nullptr);
  }
  // The sixth is held back: it counts neither as busy nor as a request in the window yet, and it
  // alone logs the warning.
  EXPECT_EQ(manager->busyCount, 5);
  EXPECT_EQ(manager->requestCountInInterval, 5);
  EXPECT_EQ(log.Count("リクエストのレート制限を超えています。一定時間待機後にリトライします。"), 1u);
  ASSERT_TRUE(StepUntil([&] { return answered == 6; }));
  EXPECT_GE(sixthAt - start, 1.0f);
  // By the time all six are answered the window has been reset, so the first five no longer count
  // against later requests.
  EXPECT_EQ(manager->requestCountInInterval, 0);
  EXPECT_EQ(server->requestCount(), 6);
}

TEST_F(ChatClient, StaysBusyForTheWaitingTimeAfterTheAnswer) {
  engine::SceneObject* staff = engine::SceneObject::Create("Staff");
  std::optional<float> answeredAt;
  manager->SendMessageToChatGPT(Hello(), [&](const Result&) { answeredAt = engine::Time::time(); }, std::nullopt, 2.0f,
                                staff);
  EXPECT_TRUE(manager->IsBusy());
  EXPECT_EQ(manager->busyOwner.get(), staff);
  ASSERT_TRUE(StepUntil([&] { return answeredAt.has_value(); }));
  // The waiting time runs from the answer, not from the send: 1.9 s after it the manager is still
  // busy, and at 2.1 s the 2 s are over.
  runtime.RunFor(1.9);
  EXPECT_TRUE(manager->IsBusy());
  runtime.RunFor(0.2);
  EXPECT_FALSE(manager->IsBusy());
  EXPECT_EQ(manager->busyOwner.get(), staff);  // kept after the request ends
}

// The local chat service (no endpoint of the client's own) is answered after a fixed simulated
// delay whatever the machine's speed, so a run repeats frame for frame.
TEST_F(ChatClient, TheLocalServiceAnswersAfterAFixedSimulatedDelay) {
  manager->endpointUrl.clear();
  ASSERT_TRUE(ChatAI::ChatEndpointIsLocal());
  for (int round = 0; round < 3; ++round) {
    float sent = engine::Time::time();
    auto r = SendAndWait({Msg("system", "be kind"), Msg("user", "Hello there")});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->responseCode, 200) << "round " << round;
    float took = engine::Time::time() - sent;
    EXPECT_GE(took, ChatGPTManager::kLocalAnswerDelay - 1e-4f);
    // Answers are noticed only when a frame is stepped, so one may come up to a frame late. The
    // small extra term absorbs float rounding.
    EXPECT_LE(took, ChatGPTManager::kLocalAnswerDelay + engine::Time::deltaTime() + 1e-4f) << "round " << round;
    runtime.RunFrames(120);  // past the rate window
  }
}

TEST(ChatText, CommandTagsAndDisplayText) {
  // A command needs a space after the colon to give a value, but "<pose:happy>" is still cut from
  // the display text. Values are trimmed, and an unclosed tag stays as plain text. Quotes go only
  // when both ends have one, and the two need not match, as in "Hello' with its mixed pair.
  struct Case {
    const char* content;
    const char* pose;
    const char* action;
    const char* display;
  } cases[] = {
      {"<pose: happy>Welcome! <action: sale>", "happy", "sale", "Welcome!"},
      {"<pose:happy>Hi", "", "", "Hi"},
      {"「ようこそクマ！」", "", "", "ようこそクマ！"},
      {"\"Hello'", "", "", "Hello"},
      {"「Only the start", "", "", "「Only the start"},
      {"<pose:  cry >  Ouch  <action: >", "cry", "", "Ouch"},
      {"<pose: happy", "", "", "<pose: happy"},
      {"No tags {at} all", "", "", "No tags {at} all"},
  };
  for (const Case& c : cases) {
    Message m = Msg("assistant", c.content);
    EXPECT_EQ(m.GetPose(), c.pose) << c.content;
    EXPECT_EQ(m.GetCommandValue("action"), c.action) << c.content;
    EXPECT_EQ(m.GetMessage(), c.display) << c.content;
  }
}

}  // namespace
