// The local chat service over loopback: in-character answers by topic and language from the
// content table, the key check, and each scripted answer as a client sees it.
#include "services/chat/chat_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/support/project_root.h"

namespace {

using svc::chat::ChatServer;
using svc::chat::ReplyTable;
using svc::chat::ScriptedAnswer;
using Json = nlohmann::json;

// Checks the chat service at two levels: the reply table on its own, and the loopback server that
// answers from it. Table loads the project's real content file, so the expected sentences are that
// file's text and have to change with it; if loading fails, the failure is recorded and an empty
// table is returned. ChatServerTest starts a new server for each test, so scripted answers and the
// request count do not carry over from one to the next.
ReplyTable Table() {
  std::string error;
  auto table = ReplyTable::Load((pptest::ProjectRoot() / "content/chat/replies.json").string(), &error);
  EXPECT_TRUE(table) << error;
  return table ? *table : ReplyTable{};
}

TEST(ChatReplyTable, AnswersByTopicInTheLineLanguage) {
  ReplyTable table = Table();
  // The first four lines contain a word of a known topic and are answered in their own language.
  // The last three match no topic and get the "unknown" answer, with the language still taken from
  // the line: Latin letters give English here, kana Japanese and Cyrillic Russian.
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"Hello there", "<pose: happy>Welcome to the park! <action: sale>"},
      {"こんにちは！", "<pose: happy>パークへようこそ！ <action: sale>"},
      {"Ich möchte eine Karte kaufen", "<pose: yeah>Mit der Parkkarte fährst du alles. Möchtest du eine? <action: sale>"},
      {"Где аттракцион?", "<pose: applause>Горки за фонтаном. Веселитесь!"},
      {"zzz qqq", "<pose: thanks>Sorry, I did not catch that."},
      {"ぬぬぬ", "<pose: thanks>ごめんなさい、よく分かりませんでした。"},
      {"Кхм", "<pose: thanks>Простите, я не понял."},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Answer(c.line), c.expected) << c.line;
}

TEST(ChatReplyTable, RejectsATableWithoutAnswers) {
  std::string error;
  EXPECT_FALSE(ReplyTable::FromJson(Json::parse(R"({"topics": []})"), &error));
  EXPECT_NE(error.find("unknown"), std::string::npos);
  // This table does have an "unknown" answer, so it is refused for the number in its word list.
  EXPECT_FALSE(ReplyTable::FromJson(Json::parse(R"({"topics": [{"name": "x", "words": {"en": [1]}}], "unknown": {"en": "?"}})"), &error));
}

class ChatServerTest : public ::testing::Test {
 protected:
  ChatServerTest() {
    ChatServer::Options options;
    options.table = Table();
    std::string error;
    server = ChatServer::Start(std::move(options), &error);
    EXPECT_TRUE(server) << error;
  }
  // A new connection for each request, so a dropped one cannot disturb the next. An empty key
  // still sends the header, with nothing after "Bearer ".
  httplib::Result Post(const std::string& body, const std::string& key = "k") {
    httplib::Client client("127.0.0.1", server->port());
    return client.Post("/v1/chat/completions", {{"Authorization", "Bearer " + key}}, body, "application/json");
  }
  std::unique_ptr<ChatServer> server;
};

// The user line comes after a system line, and the messages carry a "tags" field, once null and
// once a list, which the server has to accept.
const char* kRequest = R"({"model":"m","messages":[{"role":"system","content":"s","tags":null},{"role":"user","content":"hello","tags":["message"]}]})";

TEST_F(ChatServerTest, AnswersTheLastUserLineAndRecordsTheRequest) {
  auto r = Post(kRequest);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  Json body = Json::parse(r->body);
  EXPECT_EQ(body["choices"][0]["message"]["role"], "assistant");
  EXPECT_EQ(body["choices"][0]["message"]["content"], "<pose: happy>Welcome to the park! <action: sale>");
  ASSERT_TRUE(server->lastRequest());
  // The body is recorded as the text that was sent, not parsed and written out again, so it can be
  // compared character for character.
  EXPECT_EQ(server->lastRequest()->body, kRequest);
  EXPECT_EQ(server->lastRequest()->authorization, "Bearer k");
  EXPECT_EQ(server->requestCount(), 1);
}

TEST_F(ChatServerTest, ScriptedAnswersComeInOrderThenTheTableAgain) {
  // Scripted answers form a queue and each request takes one, whatever it says; the five here are
  // used up by the first five posts.
  server->Script(ScriptedAnswer::WithStatus(429));
  server->Script(ScriptedAnswer::Of(ScriptedAnswer::Kind::EmptyChoices));
  server->Script(ScriptedAnswer::Of(ScriptedAnswer::Kind::NotJson));
  server->Script(ScriptedAnswer::WithReply("<pose: cry>No!"));
  server->Script(ScriptedAnswer::Of(ScriptedAnswer::Kind::Drop));
  auto a = Post(kRequest);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 429);
  auto b = Post(kRequest);
  ASSERT_TRUE(b);
  EXPECT_EQ(Json::parse(b->body)["choices"].size(), 0u);
  auto c = Post(kRequest);
  ASSERT_TRUE(c);
  // Parsing with exceptions switched off yields a discarded value for text that is not JSON.
  EXPECT_TRUE(Json::parse(c->body, nullptr, false).is_discarded());
  auto d = Post(kRequest);
  ASSERT_TRUE(d);
  EXPECT_EQ(Json::parse(d->body)["choices"][0]["message"]["content"], "<pose: cry>No!");
  // A dropped connection gives httplib a result without a response, which tests as false.
  EXPECT_FALSE(Post(kRequest));
  auto f = Post(kRequest);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->status, 200);
}

TEST_F(ChatServerTest, RefusesAMissingKeyAndABadBody) {
  auto noKey = Post(kRequest, "");
  ASSERT_TRUE(noKey);
  EXPECT_EQ(noKey->status, 401);
  // Valid JSON with an accepted key, but an array where an object is needed, hence 400 and not
  // 401.
  auto bad = Post("[1,2]");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

TEST(ChatServerKey, TheVerifierDecidesWhichKeysOpenIt) {
  ChatServer::Options options;
  options.table = Table();
  // The verifier sees the key without the "Bearer " in front of it.
  options.verifyKey = [](std::string_view key) { return key == "ct1.good"; };
  std::string error;
  auto server = ChatServer::Start(std::move(options), &error);
  ASSERT_TRUE(server) << error;
  httplib::Client client("127.0.0.1", server->port());
  auto good = client.Post("/v1/chat/completions", {{"Authorization", "Bearer ct1.good"}}, kRequest, "application/json");
  auto bad = client.Post("/v1/chat/completions", {{"Authorization", "Bearer ct1.bad"}}, kRequest, "application/json");
  ASSERT_TRUE(good && bad);
  EXPECT_EQ(good->status, 200);
  EXPECT_EQ(bad->status, 401);
}

}  // namespace
