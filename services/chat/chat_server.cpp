/*
 * Serves canned chat completions over HTTP: a listener thread hands each POST to Completions,
 * which replies from a queued scripted answer or else from the reply table. The table is read from
 * JSON and checked in full before use, because the lookup relies on non-empty reply maps. The
 * answer queue, the last request, the counter and the stopping flag are shared between the HTTP
 * handlers and the owner's calls, all under one mutex. Start binds the port before it starts the
 * thread, and Stop wakes delayed handlers before it joins. RunChatServer wraps this for a process
 * that ends on a signal.
 */
#include "services/chat/chat_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace svc::chat {
namespace {

using Json = nlohmann::json;

// Works byte by byte: in the default C locale only A to Z change, so multi-byte UTF-8 text passes
// through as it is. The cast to unsigned char matters, because tolower is undefined for negative
// values.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Decodes one UTF-8 code point at i (advancing i); a broken sequence yields U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  // The lead byte tells how many bytes follow. A value from 0x80 to 0xBF is a continuation byte
  // with no lead, hence -1.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte. For E3 81 82, extra is 2 and the mask 0x0F leaves 3;
  // the loop then gives 0xC1 and finally 0x3042.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed, so the next call starts on it and a valid
    // character there is still read.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

Json ErrorBody(std::string_view message, std::string_view type) {
  return Json{{"error", {{"message", message}, {"type", type}}}};
}

Json Completion(const std::string& model, const std::string& content) {
  Json message = {{"role", "assistant"}, {"content", content}};
  return Json{{"object", "chat.completion"},
              {"model", model},
              {"choices", Json::array({Json{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})}};
}

}  // namespace

// Kana or Cyrillic decides at once, but an ideograph is only remembered: Japanese mixes both, so a
// line that starts with ideographs and has kana later must still give "ja". An empty line gives
// "en".
std::string LanguageOfScript(std::string_view line) {
  bool ideograph = false;
  for (size_t i = 0; i < line.size();) {
    char32_t cp = NextCodePoint(line, i);
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0xFF66 && cp <= 0xFF9F)) return "ja";
    if (cp >= 0x0400 && cp <= 0x04FF) return "ru";
    if (cp >= 0x4E00 && cp <= 0x9FFF) ideograph = true;
  }
  return ideograph ? "zh" : "en";
}

// Stops at the first bad entry and returns no table, never a partial one. A table that passes has
// at least one text in each topic's replies and in the unknown answers, which Answer needs.
std::optional<ReplyTable> ReplyTable::FromJson(const Json& j, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ReplyTable> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!j.is_object() || !j.contains("topics") || !j["topics"].is_array()) return fail("no \"topics\" array");
  auto texts = [](const Json& o, std::map<std::string, std::string>& out) {
    if (!o.is_object()) return false;
    for (auto& [lang, text] : o.items()) {
      if (!text.is_string()) return false;
      out[lang] = text.get<std::string>();
    }
    return !out.empty();
  };
  ReplyTable table;
  for (const Json& t : j["topics"]) {
    Topic topic;
    // A missing name is read as null, so one test covers both a missing and a non-string value.
    if (!t.is_object() || !t.value("name", Json()).is_string()) return fail("a topic without a name");
    topic.name = t["name"].get<std::string>();
    if (!t.contains("words") || !t["words"].is_object()) return fail("topic " + topic.name + ": no words");
    for (auto& [lang, words] : t["words"].items()) {
      if (!words.is_array()) return fail("topic " + topic.name + ": words of " + lang + " are not a list");
      for (const Json& w : words) {
        // An empty word would be found in every line and hide all later topics.
        if (!w.is_string() || w.get<std::string>().empty()) return fail("topic " + topic.name + ": a bad word");
        // Words are lowered with the same function as the user's line, so both sides of the search
        // agree.
        topic.words[lang].push_back(Lower(w.get<std::string>()));
      }
    }
    if (!texts(t.value("replies", Json()), topic.replies)) return fail("topic " + topic.name + ": no replies");
    table.topics.push_back(std::move(topic));
  }
  if (!texts(j.value("unknown", Json()), table.unknown)) return fail("no \"unknown\" answers");
  return table;
}

std::optional<ReplyTable> ReplyTable::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  // Exceptions are off here: a syntax error comes back as a discarded value, tested next.
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = path + " is not JSON";
    return std::nullopt;
  }
  return FromJson(j, error);
}

// Topics are tried in file order, languages in key order and words in list order, and the first
// hit wins. It is a substring search, so the word "hi" also matches inside "this".
std::string ReplyTable::Answer(std::string_view line) const {
  std::string lower = Lower(line);
  auto pick = [](const std::map<std::string, std::string>& texts, const std::string& lang) {
    auto it = texts.find(lang);
    if (it == texts.end()) it = texts.find("en");
    // Falls back to the map's first language when English is missing too, which needs a non-empty
    // map.
    return it == texts.end() ? texts.begin()->second : it->second;
  };
  for (const Topic& topic : topics) {
    for (const auto& [lang, words] : topic.words) {
      for (const std::string& w : words) {
        if (lower.find(w) != std::string::npos) return pick(topic.replies, lang);
      }
    }
  }
  return pick(unknown, LanguageOfScript(line));
}

struct ChatServer::Impl {
  Options options;
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable stopCv;
  bool stopping = false;
  std::deque<ScriptedAnswer> script;
  std::optional<RecordedRequest> last;
  int count = 0;

  // Waits on the condition variable rather than sleeping, so Stop can cut the delay short; the
  // mutex is free during the wait.
  void Hold(int ms) {
    std::unique_lock lock(mutex);
    stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  // The request is recorded and a scripted answer taken before the key is checked, so a request
  // refused with 401 still counts and still uses up its answer.
  void Completions(const httplib::Request& req, httplib::Response& res) {
    ScriptedAnswer answer;
    {
      std::lock_guard lock(mutex);
      last = RecordedRequest{req.body, req.get_header_value("Authorization"), req.get_header_value("Content-Type")};
      ++count;
      if (!script.empty()) {
        answer = script.front();
        script.pop_front();
      }
    }
    if (answer.delayMs > 0) Hold(answer.delayMs);
    std::string auth = req.get_header_value("Authorization");
    // "Bearer abc" gives "abc"; any other scheme gives an empty key.
    std::string key = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : std::string();
    bool keyOk = options.verifyKey ? options.verifyKey(key) : !key.empty();
    if (!keyOk) {
      res.status = 401;
      res.set_content(ErrorBody("invalid key", "invalid_request_error").dump(), "application/json");
      return;
    }
    switch (answer.kind) {
      case ScriptedAnswer::Kind::Status:
        res.status = answer.status;
        res.set_content(ErrorBody("scripted failure", "server_error").dump(), "application/json");
        return;
      case ScriptedAnswer::Kind::Drop:
        // Promise a body and close the connection before it: the client sees a broken transfer.
        res.set_content_provider(64, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      case ScriptedAnswer::Kind::EmptyChoices:
        res.set_content(Json{{"choices", Json::array()}}.dump(), "application/json");
        return;
      case ScriptedAnswer::Kind::NotJson:
        res.set_content("<html>busy</html>", "text/html");
        return;
      // Both kinds go on to the body check, so even a scripted reply needs a well-formed request.
      case ScriptedAnswer::Kind::Reply:
      case ScriptedAnswer::Kind::Table: break;
    }
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("model", Json()).is_string() || !body.value("messages", Json()).is_array()) {
      res.status = 400;
      res.set_content(ErrorBody("expected {\"model\", \"messages\"}", "invalid_request_error").dump(),
                      "application/json");
      return;
    }
    std::string line;
    // Each user message overwrites the last, so the final one is answered. With none, the line
    // stays empty.
    for (const Json& m : body["messages"]) {
      if (m.is_object() && m.value("role", "") == "user" && m.value("content", Json()).is_string())
        line = m["content"].get<std::string>();
    }
    std::string content = answer.kind == ScriptedAnswer::Kind::Reply ? answer.content : options.table.Answer(line);
    res.set_content(Completion(body["model"].get<std::string>(), content).dump(), "application/json");
  }
};

ChatServer::ChatServer(std::unique_ptr<Impl> impl, int port) : impl_(std::move(impl)), port_(port) {}

ChatServer::~ChatServer() { Stop(); }

std::unique_ptr<ChatServer> ChatServer::Start(Options options, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // The handlers keep this raw pointer. It stays valid when the unique_ptr moves into the
  // ChatServer, since the Impl itself does not move.
  Impl* p = impl.get();
  p->server.set_payload_max_length(256 * 1024);
  p->server.Post("/v1/chat/completions",
                 [p](const httplib::Request& q, httplib::Response& r) { p->Completions(q, r); });
  int port = p->options.port == 0 ? p->server.bind_to_any_port(p->options.host)
                                  : (p->server.bind_to_port(p->options.host, p->options.port) ? p->options.port : -1);
  if (port <= 0) {
    if (error) *error = "cannot listen on " + p->options.host + ":" + std::to_string(p->options.port);
    return nullptr;
  }
  // Bound already: connections made before the loop runs wait in the backlog. A stop asked
  // before the loop runs would be missed, so start-up waits (bounded) until it runs.
  p->thread = std::thread([p] { p->server.listen_after_bind(); });
  // At most 5000 waits of 1 ms each.
  for (int i = 0; i < 5000 && !p->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<ChatServer>(new ChatServer(std::move(impl), port));
}

std::string ChatServer::url() const {
  return "http://" + impl_->options.host + ":" + std::to_string(port_) + "/v1/chat/completions";
}

// A second call, or the destructor after an explicit Stop, finds the thread no longer joinable and
// returns. The flag is set and announced first, so that delayed handlers finish and do not hold up
// the join.
void ChatServer::Stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopCv.notify_all();
  impl_->server.stop();
  impl_->thread.join();
}

void ChatServer::Script(ScriptedAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->script.push_back(std::move(answer));
}

std::optional<RecordedRequest> ChatServer::lastRequest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last;
}

int ChatServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->count;
}

namespace {
std::atomic<bool> gSignalled{false};
// The handler only sets a flag; the real shutdown runs in the waiting loop's thread.
void OnSignal(int) { gSignalled = true; }
}  // namespace

int RunChatServer(const std::string& host, int port, const std::string& tablePath,
                  const std::function<void(int port)>& onListening) {
  std::string error;
  auto table = ReplyTable::Load(tablePath, &error);
  if (!table) {
    engine::Log::Error("ChatServer.Run > reply table rejected: " + error);
    return 1;
  }
  ChatServer::Options options;
  options.host = host;
  options.port = port;
  options.table = std::move(*table);
  auto server = ChatServer::Start(std::move(options), &error);
  if (!server) {
    engine::Log::Error("ChatServer.Run > " + error);
    return 1;
  }
  // Passes the port actually bound, which differs from the argument when that is 0.
  if (onListening) onListening(server->port());
  // Cleared so that a signal from an earlier run in this process does not end this one at once.
  gSignalled = false;
  auto oldInt = std::signal(SIGINT, OnSignal);
  auto oldTerm = std::signal(SIGTERM, OnSignal);
  while (!gSignalled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The caller's handlers are put back before the shutdown.
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  server->Stop();
  return 0;
}

}  // namespace svc::chat
