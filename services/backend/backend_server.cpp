/*
 * Serves the backend over HTTP on a loopback address. Fixed gateway, chat and control routes come
 * first; the general /v1/{service}/{operation} route turns a call into a Request for
 * Service::Handle and its Answer back into a response. One thread listens while connections run on
 * a growing pool, and Stop raises a flag that cuts held answers short before it joins the
 * listener. The server keeps a reference to the Service, which must outlive it. RunBackendServer
 * wraps this in a process that runs until a signal or the caller's stop flag.
 */
#include "services/backend/backend_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "services/backend/control.h"
#include "services/backend/crypto.h"
#include "services/backend/dispatcher.h"
#include "services/backend/service.h"

namespace svc::backend {

namespace {

// 262,144 bytes; httplib refuses a larger body before a handler sees it.
constexpr std::size_t kMaxBody = 256 * 1024;

bool IsLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// "Bearer abc" gives "abc". The scheme is matched with this exact case, and anything else gives an
// empty token.
std::string Bearer(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  if (h.rfind("Bearer ", 0) == 0) return h.substr(7);
  return {};
}

void SendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(Dump(body), "application/json");
}

// A network-class failure the SDK must see as a lost connection.
void SendNetworkFault(httplib::Response& res) {
  res.status = 599;
  res.set_header("X-Backend-Fault", "network");
  // The body must not be empty, or the server's error handler would replace this answer with a
  // badRequest.
  res.set_content("{}", "application/json");
}

struct UrlParts {
  std::string origin, path;
};

// cpp-httplib runs each connection as one task for its whole life, keep-alive waits and long
// polls included, so a fixed pool lets waiting polls take every thread and stall the calls.
// This pool keeps `ready` threads and starts another whenever a connection finds none idle,
// up to `max`, so the number of players online never limits the answers to calls.
class ConnectionPool final : public httplib::TaskQueue {
 public:
  // A maximum below ready is raised to ready. The lock is held because the first threads start
  // working while the rest are still being added.
  ConnectionPool(std::size_t ready, std::size_t max) : max_(std::max(ready, max)) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < ready; ++i) StartLocked();
  }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
      // Compared with the queue length, not with zero, because idle_ still counts threads that
      // were notified but have not woken yet. With two idle threads, a second waiting job starts
      // none and a third starts one. At the maximum the job waits for a thread to come free.
      if (!shutdown_ && idle_ < jobs_.size() && threads_.size() < max_) StartLocked();
    }
    cv_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
    }
    cv_.notify_all();
    // Joined without the lock, which the workers need to finish. The vector no longer changes,
    // since enqueue starts no thread once shutdown_ is set.
    for (auto& t : threads_) t.join();
  }

 private:
  // The caller must hold mutex_, which guards threads_.
  void StartLocked() { threads_.emplace_back([this] { Work(); }); }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [&] { return shutdown_ || !jobs_.empty(); });
      --idle_;
      // Jobs queued before the shutdown still run; a thread leaves when it finds the queue empty.
      if (jobs_.empty()) return;  // shut down with nothing left to run
      std::function<void()> fn = std::move(jobs_.front());
      jobs_.pop_front();
      // Released for the job, which can last as long as its connection.
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  const std::size_t max_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool shutdown_ = false;
};

// The service and operation a path names (/v1/{service}/{operation}), for answers made before
// any handler ran; the dispatcher's own fallback names otherwise.
std::pair<std::string, std::string> NamedOperation(const std::string& path) {
  // Static, so the pattern is compiled once. "/v1/shop/buy" names shop and buy if both pass
  // IsValidName; "/index" gets the fallback.
  static const std::regex kOperation(R"(^/v1/([A-Za-z0-9_]+)/([A-Za-z0-9_]+)$)");
  std::smatch m;
  if (std::regex_match(path, m, kOperation) && IsValidName(m[1].str()) && IsValidName(m[2].str()))
    return {m[1].str(), m[2].str()};
  return {"backend", "unknown"};
}

std::optional<UrlParts> SplitUrl(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  auto slash = url.find('/', scheme + 3);
  if (slash == std::string::npos) return UrlParts{url, "/"};
  return UrlParts{url.substr(0, slash), url.substr(slash)};
}

}  // namespace

struct BackendHttpServer::Impl {
  Service& service;
  Settings settings;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Stays empty when the control route is off.
  std::string controlToken;
  std::mutex waitMutex;
  std::condition_variable waitCv;
  // Atomic because connection threads read it while Stop sets it from another thread.
  std::atomic<bool> stopping{false};
  std::mutex chatMutex;
  std::map<std::string, std::pair<int64_t, int>> chatRate;  // user -> (minute, count)

  Impl(Service& s, Settings st) : service(s), settings(std::move(st)) {}

  // Waits up to `ms` of real time, returning early when the server stops.
  void Hold(int64_t ms) {
    std::unique_lock lock(waitMutex);
    // The predicate is tested before the first wait too, so a hold begun after the stop returns at
    // once.
    waitCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping.load(); });
  }

  void Dispatch(const httplib::Request& req, httplib::Response& res) {
    Request r;
    // The two captures of the general route's pattern, so this handler fits no route with fewer
    // groups.
    r.service = req.matches[1];
    r.operation = req.matches[2];
    r.requestId = req.get_header_value("X-Request-Id");
    r.accessToken = Bearer(req);
    r.clientId = req.get_header_value("X-Client-Id");
    r.clientSecret = req.get_header_value("X-Client-Secret");
    // A call without a body is passed on as an empty JSON object.
    r.body = req.body.empty() ? "{}" : req.body;
    r.peer = req.remote_addr;
    Answer a = service.Handle(r);
    // The delay is served after Handle has returned, so it holds back the answer and not the
    // operation. It is capped at 60 seconds, and it occupies this connection's thread.
    if (a.delayMs > 0) Hold(std::min<int64_t>(a.delayMs, 60000));
    switch (a.kind) {
      case AnswerKind::Record:
      case AnswerKind::Declared: SendJson(res, a.status, a.body); return;
      case AnswerKind::Server:
        // The rate limit counts requests per second of the server's clock.
        if (a.status == 429) res.set_header("Retry-After", "1");
        // The body is an empty object here, so the status alone carries the failure.
        SendJson(res, a.status, Json::object());
        return;
      case AnswerKind::Network: SendNetworkFault(res); return;
      case AnswerKind::NoAnswer:
        Hold(45000);  // past the client's timeout: the caller never hears back
        SendNetworkFault(res);
        return;
    }
  }

  void Connect(const httplib::Request& req, httplib::Response& res) {
    auto t0 = std::chrono::steady_clock::now();
    auto id = service.OpenPush(Bearer(req));
    // Without a push connection for the token the caller gets 401; otherwise the id is what it
    // passes to the poll route as "connection".
    if (!id) {
      SendJson(res, 401, DeclaredErrorBody("gateway", "connect", ErrorCode::unauthorized));
    } else {
      Json body = Json::object();
      body["ConnectionId"] = *id;
      SendJson(res, 200, body);
    }
    Log("gateway.connect", res.status, t0);
  }

  // The request log line of an answer the dispatcher did not make (it logs its own).
  void Log(std::string_view operation, int status, std::chrono::steady_clock::time_point t0) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Any status other than 200 is logged as "declared".
    LogRequest(service.clock().NowMs(), operation, "", status == 200 ? "ok" : "declared", status, ms);
  }

  void Poll(const httplib::Request& req, httplib::Response& res) {
    auto t0 = std::chrono::steady_clock::now();
    // The answer is made in a separate method so that its early returns are logged and timed here
    // too.
    PollAnswer(req, res);
    Log("gateway.poll", res.status, t0);
  }

  void PollAnswer(const httplib::Request& req, httplib::Response& res) {
    std::string id = req.get_param_value("connection");
    int64_t after = 0, wait = 25000;
    try {
      if (req.has_param("after")) after = std::stoll(req.get_param_value("after"));
      // A wait of 60000 becomes 25000 and one of -5 becomes 0. Text that is no number, or does not
      // fit, throws and is answered with 400.
      if (req.has_param("wait")) wait = std::clamp<int64_t>(std::stoll(req.get_param_value("wait")), 0, 25000);
    } catch (const std::exception&) {
      SendJson(res, 400, DeclaredErrorBody("gateway", "poll", ErrorCode::badRequest));
      return;
    }
    // A missing parameter reads as an empty string and is refused here as well.
    if (id.size() != 32) {
      SendJson(res, 400, DeclaredErrorBody("gateway", "poll", ErrorCode::badRequest));
      return;
    }
    PollResult r = service.push().Poll(id, after, wait, &stopping);
    Json messages = Json::array();
    for (const auto& m : r.messages) {
      Json j = Json::object();
      j["Issuer"] = m.issuer;
      j["Subject"] = m.subject;
      j["Payload"] = m.payload;
      j["SentAt"] = m.sentAt;
      j["Seq"] = m.seq;
      messages.push_back(j);
    }
    Json body = Json::object();
    body["Messages"] = messages;
    // A closed connection is reported in the body with status 200, not as an HTTP error.
    body["Closed"] = r.closed;
    SendJson(res, 200, body);
  }

  // Checks the ticket, then the user's rate, then the configuration, and then relays the body
  // unchanged. The checks come in that order so that an unknown caller neither uses up a count nor
  // learns whether the relay is configured.
  void Chat(const httplib::Request& req, httplib::Response& res) {
    auto t0 = std::chrono::steady_clock::now();
    auto user = service.VerifyChatTicket(Bearer(req));
    if (!user) {
      SendJson(res, 401, Json{{"error", {{"message", "invalid ticket"}, {"type", "invalid_request_error"}}}});
      return;
    }
    {
      std::lock_guard lock(chatMutex);
      int64_t minute = service.clock().NowMs() / 60000;
      // A user's first request creates the entry as (0, 0), and the differing minute then starts
      // it properly.
      auto& [m, count] = chatRate[*user];
      if (m != minute) {
        m = minute;
        count = 0;
      }
      // The 20th request in a minute passes and the 21st gets 429. Refused requests count too, and
      // the count starts anew at the clock's next minute, not 60 seconds after the first request.
      if (++count > 20) {
        SendJson(res, 429, Json{{"error", {{"message", "rate limited"}, {"type", "rate_limit_error"}}}});
        return;
      }
    }
    auto url = SplitUrl(settings.chatUpstream);
    if (!url || settings.chatKey.empty()) {
      SendJson(res, 503, Json{{"error", {{"message", "chat relay not configured"}, {"type", "server_error"}}}});
      return;
    }
    // Reached with chatMutex released, so a slow upstream does not block other users' rate checks.
    httplib::Client upstream(url->origin);
    upstream.set_connection_timeout(10);
    upstream.set_tcp_nodelay(true);
    upstream.set_read_timeout(60);
    // The server's own key goes upstream; the caller's ticket is not forwarded.
    httplib::Headers headers = {{"Authorization", "Bearer " + settings.chatKey}};
    auto r = upstream.Post(url->path, headers, req.body, "application/json");
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // True when no HTTP answer came at all. An error status from the upstream is an answer and is
    // passed through below with its own body.
    if (!r) {
      engine::Log::Warning("Backend.Chat > upstream unreachable");
      SendJson(res, 502, Json{{"error", {{"message", "upstream unreachable"}, {"type", "server_error"}}}});
      return;
    }
    // Logs the status and the time, and neither the conversation nor the key.
    char line[96];
    std::snprintf(line, sizeof line, "Backend.Chat > status %d %.1fms", r->status, ms);
    engine::Log::Info(line);
    res.status = r->status;
    res.set_content(r->body, "application/json");
  }

  void ControlOp(const httplib::Request& req, httplib::Response& res) {
    std::string token = req.get_header_value("X-Control-Token");
    // Compared in constant time, so the duration does not tell how much of a guess matched.
    if (!crypto::ConstantTimeEquals(token, controlToken)) {
      SendJson(res, 403, Json{{"error", "control token"}});
      return;
    }
    auto body = ParseLimited(req.body.empty() ? "{}" : req.body);
    if (!body || !body->is_object()) {
      SendJson(res, 400, Json{{"error", "body"}});
      return;
    }
    // Decides between 200 and 400, and stays a failure unless the handler sets it.
    bool ok = false;
    Json out = service.control().Handle(req.matches[1], *body, &ok);
    SendJson(res, ok ? 200 : 400, out);
  }
};

BackendHttpServer::BackendHttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BackendHttpServer::~BackendHttpServer() { Stop(); }

int BackendHttpServer::port() const { return impl_->port; }
const std::string& BackendHttpServer::controlToken() const { return impl_->controlToken; }

// The flag is raised before the waiters are woken, so that they see it and return, and the join
// comes last because the listener ends after server.stop(). A second call, such as the
// destructor's after an explicit Stop, finds no thread to join.
void BackendHttpServer::Stop() {
  if (!impl_) return;
  impl_->stopping = true;
  impl_->waitCv.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::unique_ptr<BackendHttpServer> BackendHttpServer::Start(Service& service,
                                                            const Settings& settings,
                                                            std::string* error) {
  if (!IsLoopback(settings.host)) {
    if (error) *error = "only loopback addresses are served (TLS is required elsewhere)";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(service, settings);
  // The handlers keep this raw pointer. It stays valid when the unique_ptr is moved into the
  // returned object, because the Impl itself does not move.
  Impl* p = impl.get();
  std::size_t ready = std::size_t(std::max(1, settings.workers));
  // Never below workers: 16 workers with maxConnections 4 give 16 for both. With workers at 0, one
  // thread is still kept ready.
  std::size_t max = std::size_t(std::max(settings.workers, settings.maxConnections));
  // httplib takes ownership of the pool and deletes it when listening ends.
  p->server.new_task_queue = [ready, max] { return new ConnectionPool(ready, max); };
  p->server.set_payload_max_length(kMaxBody);
  p->server.set_tcp_nodelay(true);
  p->server.set_read_timeout(30, 0);
  p->server.set_write_timeout(30, 0);
  p->server.set_keep_alive_max_count(100000);
  if (settings.control) p->controlToken = crypto::RandomHex(16);

  // httplib tries routes in the order of registration. The fixed paths also match the general
  // pattern below, so they must come before it.
  p->server.Post("/v1/gateway/connect",
                 [p](const httplib::Request& q, httplib::Response& r) { p->Connect(q, r); });
  p->server.Get("/v1/gateway/poll",
                [p](const httplib::Request& q, httplib::Response& r) { p->Poll(q, r); });
  p->server.Post("/v1/chat/completions",
                 [p](const httplib::Request& q, httplib::Response& r) { p->Chat(q, r); });
  // Room servers read the public half of the room ticket key here; it opens nothing.
  p->server.Get(kRoomTicketKeyPath, [p](const httplib::Request&, httplib::Response& r) {
    SendJson(r, 200, Json{{"publicKey", crypto::B64UrlEncode(p->service.roomTicketPublicKey())}});
  });
  // With control off, such a path falls through to the general route and is treated as an ordinary
  // service call.
  if (settings.control)
    p->server.Post(R"(/v1/control/([A-Za-z]+))",
                   [p](const httplib::Request& q, httplib::Response& r) { p->ControlOp(q, r); });
  p->server.Post(R"(/v1/([A-Za-z0-9_]+)/([A-Za-z0-9_]+))",
                 [p](const httplib::Request& q, httplib::Response& r) { p->Dispatch(q, r); });
  // Answers httplib makes itself (oversized body, unknown path or method, unreadable header)
  // carry the declared error form too, so the SDK reports them instead of retrying for ever.
  p->server.set_error_handler([p](const httplib::Request& q, httplib::Response& r) {
    // A handler that already wrote an error body keeps it.
    if (!r.body.empty()) return;
    auto [svcName, opName] = NamedOperation(q.path);
    // Adds just the body; the status httplib chose, such as 404 or 413, is left as it is.
    r.set_content(Dump(DeclaredErrorBody(svcName, opName, ErrorCode::badRequest)), "application/json");
    p->Log(svcName + "." + opName, r.status, std::chrono::steady_clock::now());
  });

  // The library's default shares the port with any other server on it (SO_REUSEPORT), which
  // would split the requests between two databases: a busy port is refused instead.
  p->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Port 0 asks the system for a free port, and a failed bind gives a value of 0 or less. Binding
  // happens before the thread starts, so the caller learns of a failure and of the real port from
  // this call.
  int port = settings.port == 0 ? p->server.bind_to_any_port(settings.host)
                                : (p->server.bind_to_port(settings.host, settings.port) ? settings.port : -1);
  if (port <= 0) {
    if (error) *error = "cannot listen on " + settings.host + ":" + std::to_string(settings.port) + " (in use, or not an address of this machine)";
    return nullptr;
  }
  p->port = port;
  p->thread = std::thread([p] { p->server.listen_after_bind(); });
  return std::unique_ptr<BackendHttpServer>(new BackendHttpServer(std::move(impl)));
}

// ---- the stand-alone server -------------------------------------------------------------

namespace {
std::atomic<bool> gSignalled{false};
// Does nothing but set the flag, as little else is allowed inside a signal handler; the main loop
// acts on it.
extern "C" void OnSignal(int) { gSignalled.store(true); }

// Trailing line ends and spaces are dropped, since they would end up in the Authorization header.
// A file that cannot be read gives an empty key, with which the chat route answers 503.
std::string ReadSecretFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}
}  // namespace

int RunBackendServer(const BackendServerOptions& options) {
  // The last colon is taken, so "::1:8080" splits into host "::1" and port 8080.
  auto colon = options.listen.rfind(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "backend-server: --listen wants HOST:PORT\n");
    return 2;  // a wrong command line
  }
  BackendHttpServer::Settings settings;
  settings.host = options.listen.substr(0, colon);
  try {
    settings.port = std::stoi(options.listen.substr(colon + 1));
  } catch (const std::exception&) {
    std::fprintf(stderr, "backend-server: bad port in --listen\n");
    return 2;
  }
  settings.control = options.control;
  settings.workers = options.workers;
  settings.chatUpstream = options.chatUpstream;
  // A named key file wins over the environment variable, even when the file turns out empty.
  if (!options.chatKeyFile.empty()) settings.chatKey = ReadSecretFile(options.chatKeyFile);
  else if (const char* env = std::getenv("PARKPARTY_CHAT_KEY")) settings.chatKey = env;

  ServiceOptions so;
  so.dataDir = options.dataDir;
  so.contentDir = options.contentDir;
  so.clock = std::make_shared<SystemClock>(options.clockOffsetMs);
  so.debugJobs = options.debugJobs;
  std::string error;
  // Declared before the server, so it is destroyed after it, as the server's reference requires.
  auto service = Service::Open(so, &error);
  if (!service) {
    std::fprintf(stderr, "backend-server: %s\n", error.c_str());
    // Exit code 1 means the start failed; 2 is kept for a wrong command line.
    return 1;
  }
  auto server = BackendHttpServer::Start(*service, settings, &error);
  if (!server) {
    std::fprintf(stderr, "backend-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("backend-server: listening on %s:%d\n", settings.host.c_str(), server->port());
  if (settings.control) std::printf("backend-server: control token %s\n", server->controlToken().c_str());
  // Output to a pipe is buffered, so a parent process waiting for these lines would not see them
  // without the flush.
  std::fflush(stdout);
  if (options.onReady) options.onReady(server->port(), server->controlToken());
  // The previous handlers are kept and put back after the loop, so a host process that calls this
  // function gets its own signal handling back.
  auto oldInt = std::signal(SIGINT, OnSignal);
  auto oldTerm = std::signal(SIGTERM, OnSignal);
  // The flags are polled every 50 ms because a signal handler may not notify a condition variable.
  while (!gSignalled.load() && !(options.stop && options.stop->load()))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  server->Stop();
  return 0;
}

}  // namespace svc::backend
