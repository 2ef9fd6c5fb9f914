/*
 * Carries requests as POSTs to /v1/service/operation and sorts what comes back into the answer
 * kinds its callers act on. Submit only queues under the mutex; the sender thread takes one job at
 * a time, posts it, waits out rate refusals and hands the sorted answer to the job's callback.
 * Push runs beside that queue on connections of its own: OpenPush obtains a connection id, and the
 * channel built on it then long-polls. Destruction raises the stop flag and joins the sender once
 * the queue is empty.
 */
#include "services/backend/http_transport.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "engine/core/log.h"

namespace svc::backend {

namespace {

// Tests run from the specific cases to the catch-all, so a reply that fits none of them ends as
// Server: a 200 whose body isn't a JSON object becomes "unreadable answer", as does a 404 without
// "errors".
WireAnswer FromResponse(const httplib::Result& r) {
  WireAnswer a;
  if (!r) {
    a.kind = AnswerKind::Network;
    a.status = 0;
    switch (r.error()) {
      case httplib::Error::Connection: a.detail = "connection refused"; break;
      case httplib::Error::Read: a.detail = "connection reset"; break;
      case httplib::Error::ConnectionTimeout: a.detail = "timeout"; break;
      default: a.detail = "connection failed"; break;
    }
    return a;
  }
  a.status = r->status;
  // Must precede the status tests below: without it a marked 599 would fall through to Server as
  // "service unavailable" instead of counting as a lost connection.
  if (r->status == 599 && r->get_header_value("X-Backend-Fault") == "network") {
    a.kind = AnswerKind::Network;
    a.detail = "connection lost";
    return a;
  }
  auto body = ParseLimited(r->body);
  if (r->status == 200 && body && body->is_object()) {
    a.kind = AnswerKind::Record;
    a.body = std::move(*body);
    return a;
  }
  // 429 is kept out even when its body carries "errors", so a rate refusal reaches the caller as
  // Server with its own detail.
  if (r->status >= 400 && r->status < 500 && r->status != 429 && body && body->is_object() &&
      body->contains("errors")) {
    a.kind = AnswerKind::Declared;
    a.body = std::move(*body);
    return a;
  }
  a.kind = AnswerKind::Server;
  a.detail = r->status == 429 ? "too many requests"
             : r->status >= 500 ? "service unavailable"
                                : "unreadable answer";
  return a;
}

class HttpPush final : public PushChannel {
 public:
  HttpPush(const std::string& base, std::string id) : client_(base), id_(std::move(id)) {
    client_.set_connection_timeout(5);
    // Has to outlast the wait asked of the server: pollWaitMs gives 25 s, so an idle poll can
    // answer before this 40 s limit turns it into a failure.
    client_.set_read_timeout(40);
    client_.set_keep_alive(true);
    client_.set_tcp_nodelay(true);
  }
  PollResult Poll(int64_t after, int64_t waitMs, bool* failed) override {
    *failed = false;
    if (closed_.load()) return PollResult{};
    std::string path = "/v1/gateway/poll?connection=" + id_ + "&after=" + std::to_string(after) +
                       "&wait=" + std::to_string(waitMs);
    auto r = client_.Get(path);
    PollResult out;
    // Close stops the client from another thread, which makes a pending Get fail; testing the flag
    // again first reports that as an empty result, not a failure.
    if (closed_.load()) return out;
    if (!r || r->status != 200) {
      *failed = true;
      return out;
    }
    auto body = ParseLimited(r->body);
    if (!body || !body->is_object()) {
      *failed = true;
      return out;
    }
    out.closed = body->value("Closed", false);
    for (const auto& m : body->value("Messages", Json::array())) {
      PushMessage pm;
      pm.issuer = m.value("Issuer", "");
      pm.subject = m.value("Subject", "");
      pm.payload = m.value("Payload", "");
      pm.sentAt = m.value("SentAt", int64_t(0));
      pm.seq = m.value("Seq", int64_t(0));
      out.messages.push_back(std::move(pm));
    }
    return out;
  }
  void Close() override {
    closed_.store(true);
    client_.stop();
  }

 private:
  httplib::Client client_;
  std::string id_;
  std::atomic<bool> closed_{false};
};

}  // namespace

// Raises a short timeout to 40 s: 10000 becomes 40000, while the default 45000 stays. The thread
// starts in the body, once the mutex, queue and flag it uses are constructed.
HttpTransport::HttpTransport(std::string baseUrl, int64_t timeoutMs)
    : baseUrl_(std::move(baseUrl)), timeoutMs_(std::max<int64_t>(timeoutMs, 40000)) {
  sender_ = std::thread(&HttpTransport::SenderLoop, this);
}

// The flag is set under the mutex so the sender can't miss it between testing its condition and
// going to sleep. The join waits for the queued requests and their callbacks, so this must not run
// on the sender thread, for instance from inside a callback.
HttpTransport::~HttpTransport() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (sender_.joinable()) sender_.join();
}

void HttpTransport::Submit(WireRequest request, std::function<void(WireAnswer)> done) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{std::move(request), std::move(done)});
  }
  cv_.notify_one();
}

void HttpTransport::SenderLoop() {
  httplib::Client client(baseUrl_);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_connection_timeout(5);
  client.set_read_timeout(std::chrono::milliseconds(timeoutMs_));
  client.set_write_timeout(30);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // Requests already queued still go out when the transport closes (a sign-out, say).
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // An empty queue here means stop_ is set, since the wait ends for nothing else.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    const WireRequest& w = job.request;
    httplib::Headers headers;
    if (!w.accessToken.empty()) headers.emplace("Authorization", "Bearer " + w.accessToken);
    if (!w.clientId.empty()) headers.emplace("X-Client-Id", w.clientId);
    if (!w.clientSecret.empty()) headers.emplace("X-Client-Secret", w.clientSecret);
    if (!w.requestId.empty()) headers.emplace("X-Request-Id", w.requestId);
    const std::string path = "/v1/" + w.service + "/" + w.operation;
    auto r = client.Post(path, headers, w.body, "application/json");
    // A session over its request rate is answered 429 before anything runs, so the request is
    // sent again once the server's wait is over (Retry-After, whole seconds, 1 without it, at
    // most kLongestRateWait), up to kRateRetries times; then the caller hears "too many requests".
    for (int retry = 0; r && r->status == 429 && retry < kRateRetries; ++retry) {
      const std::string wait = r->has_header("Retry-After") ? r->get_header_value("Retry-After") : "1";
      // A Retry-After of 30 is cut to 5 s; text that doesn't start with a number reads as 0 and
      // resends at once.
      const int64_t seconds = std::clamp<int64_t>(std::atoll(wait.c_str()), 0, kLongestRateWait);
      std::unique_lock lock(mutex_);
      // Waits on stop_ alone, so a Submit that notifies doesn't shorten the delay. A stop does,
      // and breaking out keeps the 429 in r, which the caller then gets as the answer.
      if (cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return stop_; })) break;
      // Released before the resend so that Submit isn't blocked for the length of a network call.
      lock.unlock();
      r = client.Post(path, headers, w.body, "application/json");
    }
    WireAnswer a = FromResponse(r);
    // Runs on the sender thread with the mutex free, so a callback may Submit again, but the next
    // request waits until it returns.
    if (job.done) job.done(std::move(a));
  }
}

// Blocks the calling thread on a client of its own, so it doesn't wait behind queued requests.
// Null covers no reply, a status other than 200 and a body without a string ConnectionId.
std::unique_ptr<PushChannel> HttpTransport::OpenPush(const std::string& accessToken) {
  httplib::Client client(baseUrl_);
  client.set_tcp_nodelay(true);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  httplib::Headers headers = {{"Authorization", "Bearer " + accessToken}};
  auto r = client.Post("/v1/gateway/connect", headers, "{}", "application/json");
  if (!r || r->status != 200) return nullptr;
  auto body = ParseLimited(r->body);
  auto id = body ? GetString(*body, "ConnectionId") : std::nullopt;
  if (!id) return nullptr;
  return std::make_unique<HttpPush>(baseUrl_, *id);
}

}  // namespace svc::backend
