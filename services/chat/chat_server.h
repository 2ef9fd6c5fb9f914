#pragma once
// A small chat-completion service of our own on loopback: POST /v1/chat/completions with the
// standard request ({"model","messages"}) answers {"choices":[{"message":{"role","content"}}]}.
// The reply comes from the reply table (content/chat/replies.json): the last user line is
// matched against each topic's words, the language is the matched word's language (else the
// line's script), and the reply keeps the table's pose and action tags. Tests can queue scripted
// answers (a fixed reply, a status, a dropped connection, empty choices, a non-JSON body), each
// after an optional delay, and read what the last request carried.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace svc::chat {

// The in-character replies: topics with their words per language and their replies per language.
struct ReplyTable {
  struct Topic {
    std::string name;
    std::map<std::string, std::vector<std::string>> words;  // language -> lower-case words
    std::map<std::string, std::string> replies;             // language -> reply
  };
  std::vector<Topic> topics;
  std::map<std::string, std::string> unknown;  // language -> the unknown-line answer

  // None (with a reason) when the JSON is not a table.
  static std::optional<ReplyTable> FromJson(const nlohmann::json& j, std::string* error);
  static std::optional<ReplyTable> Load(const std::string& path, std::string* error);
  // The reply to a user line: the first topic with a matching word, else the unknown answer.
  std::string Answer(std::string_view line) const;
};

// The language a line is written in, by its script: "ja" with kana, "zh" with only CJK
// ideographs, "ru" with Cyrillic, else "en".
std::string LanguageOfScript(std::string_view line);

struct ScriptedAnswer {
  enum class Kind { Table, Reply, Status, Drop, EmptyChoices, NotJson };
  Kind kind = Kind::Table;
  int status = 200;
  std::string content;  // Reply: the assistant's text
  int delayMs = 0;      // waited before answering (ends early when the server stops)

  static ScriptedAnswer Of(Kind kind, int delayMs = 0) {
    ScriptedAnswer a;
    a.kind = kind;
    a.delayMs = delayMs;
    return a;
  }
  static ScriptedAnswer WithStatus(int status) {
    ScriptedAnswer a = Of(Kind::Status);
    a.status = status;
    return a;
  }
  static ScriptedAnswer WithReply(std::string content) {
    ScriptedAnswer a = Of(Kind::Reply);
    a.content = std::move(content);
    return a;
  }
};

struct RecordedRequest {
  std::string body;
  std::string authorization;
  std::string contentType;
};

class ChatServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 picks a free one
    ReplyTable table;
    // When set, the bearer key must pass it (the relay's per-user ticket); else any non-empty key.
    std::function<bool(std::string_view key)> verifyKey;
  };
  static std::unique_ptr<ChatServer> Start(Options options, std::string* error);
  ~ChatServer();
  ChatServer(const ChatServer&) = delete;
  ChatServer& operator=(const ChatServer&) = delete;

  int port() const { return port_; }
  // The completions endpoint, "http://127.0.0.1:PORT/v1/chat/completions".
  std::string url() const;
  void Stop();

  // Queues an answer for the next request (answers are used in order, then the table again).
  void Script(ScriptedAnswer answer);
  std::optional<RecordedRequest> lastRequest() const;
  int requestCount() const;

  struct Impl;

 private:
  explicit ChatServer(std::unique_ptr<Impl> impl, int port);
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// `parkparty chat-server`: serves until SIGINT or SIGTERM; 0 on a clean stop, 1 when it cannot start.
int RunChatServer(const std::string& host, int port, const std::string& tablePath,
                  const std::function<void(int port)>& onListening);

}  // namespace svc::chat
