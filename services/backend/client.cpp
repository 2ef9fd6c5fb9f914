/*
 * Sends backend calls through a transport and holds their results until a later Pump. Start builds
 * the request and parks the call state in pending_; Send attaches the current token, OnAnswer
 * interprets the reply, and Finish stores the result with its due time. Pump then publishes
 * results and runs callbacks without holding mutex_. A session call that lacks a fresh token, or
 * is refused as unauthorized, first goes through Renew, which shares one login among all waiting
 * calls. Push runs beside this on its own thread under pushMutex_, which is taken only after
 * mutex_ has been released.
 */
#include "services/backend/client.h"

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"
#include "services/backend/crypto.h"

namespace svc::backend {

namespace {

// Operations that authenticate with the client pair only: a session renewal cannot help them.
bool ClientOnly(const std::string& service, const std::string& op) {
  return (service == "account" && (op == "create" || op == "authenticate" || op == "doTakeOver")) ||
         (service == "friend" && op == "getPublicProfile") ||
         (service == "ranking" && op == "describeNearRankings");
}

// Folds the transport's outcomes into one Result. A declared error keeps its body and status, a
// lost connection becomes NoInternet, and both server failure and no answer become RequestFailure.
// The fallback texts apply only when the transport gave no detail.
Result<Json> ToResult(const WireAnswer& a) {
  switch (a.kind) {
    case AnswerKind::Record: return Result<Json>::Ok(a.body);
    case AnswerKind::Declared: return Result<Json>::Err(BackendError::FromDeclared(a.body, a.status));
    case AnswerKind::Network:
      return Result<Json>::Err(BackendError::NoInternet(a.detail.empty() ? "connection lost" : a.detail));
    case AnswerKind::Server:
    case AnswerKind::NoAnswer:
      return Result<Json>::Err(
          BackendError::RequestFailure(a.detail.empty() ? "server error" : a.detail, a.status));
  }
  return Result<Json>::Err(BackendError::RequestFailure("server error"));
}

}  // namespace

void PushInbox::Push(PushMessage m) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(m));
}

// Swapping hands over the whole batch in arrival order and leaves the queue empty, so the lock is
// held only briefly and the receive thread is not blocked while messages are processed.
std::vector<PushMessage> PushInbox::Drain() {
  std::lock_guard lock(mutex_);
  std::vector<PushMessage> out;
  out.swap(queue_);
  return out;
}

Call<Json> ServiceApi::Invoke(const char* operation, Json body, CallOptions options) {
  return client_.Start(service_, operation, std::move(body), std::move(options));
}

Client::Client(std::shared_ptr<Transport> transport, ClientOptions options)
    : transport_(std::move(transport)),
      options_(std::move(options)),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  if (!options_.clock) {
    options_.clock = [] {
      using namespace std::chrono;
      return int64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    };
  }
  // Shorter timeouts are raised, not rejected: 10000 becomes 40000, while 60000 stays.
  if (options_.timeoutMs < 40000) options_.timeoutMs = 40000;
}

Client::~Client() {
  // The flag goes down before the join, so transport answers arriving from here on return early.
  // The receive thread uses this object, so it must have ended before the members are destroyed.
  alive_->store(false);
  StopPush();
}

std::string Client::NewRequestId() { return crypto::RandomHex(16); }

std::optional<Session> Client::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

void Client::SetCredentials(const std::string& keyId, const std::string& userId,
                            const std::string& password) {
  std::lock_guard lock(mutex_);
  credentials_ = Credentials{keyId, userId, password};
}

std::size_t Client::pendingCalls() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

// Call with mutex_ held, because pumpCount_ is guarded by it. A custom frameSource therefore runs
// under the lock and must not call back into the client.
uint64_t Client::Frame() const {
  return options_.frameSource ? options_.frameSource() : pumpCount_;
}

Call<Json> Client::Start(const char* service, const char* operation, Json body,
                         CallOptions options) {
  auto state = std::make_shared<detail::CallState>();
  if (!body.is_object()) body = Json::object();
  // A namespace given by the caller wins; these defaults only fill a gap.
  if (!body.contains("namespaceName")) {
    std::string s = service;
    if (s == "account") body["namespaceName"] = options_.accountNamespace;
    else if (s == "gateway") body["namespaceName"] = "gateway-0001";
    else body["namespaceName"] = "master";
  }
  state->request.service = service;
  state->request.operation = operation;
  state->request.requestId = options.requestId.empty() ? NewRequestId() : options.requestId;
  state->request.clientId = options_.clientId;
  state->request.clientSecret = options_.clientSecret;
  state->request.body = Dump(body);
  state->sessionCall = !ClientOnly(service, operation);
  state->onDone = std::move(options.onDone);
  // The deadline runs from here, so time spent on a session renewal or a repeated send counts
  // against the same limit.
  state->deadline = options_.clock() + options_.timeoutMs;
  bool renewFirst = false;
  {
    std::lock_guard lock(mutex_);
    state->seq = nextSeq_++;
    state->frameStamp = Frame();
    // The call is listed before anything is sent. The callbacks hold only weak pointers, so this
    // entry keeps the call alive even if the caller drops its handle.
    pending_.push_back(state);
    // Renewal starts ahead of expiry. With the default margin of 300000 ms, a session with 299999
    // ms left is renewed first, while one with exactly 300000 ms left is used as it is. Without
    // credentials the call is sent anyway.
    renewFirst = state->sessionCall && credentials_ &&
                 (!session_ || session_->expiresAt - options_.clock() < options_.renewBeforeMs);
  }
  if (renewFirst) {
    std::weak_ptr<detail::CallState> weak = state;
    Renew([this, weak](std::optional<BackendError> error) {
      auto s = weak.lock();
      if (!s) return;
      if (error) Finish(s, Result<Json>::Err(*error), 0);
      else Send(s);
    });
  } else {
    Send(state);
  }
  return Call<Json>(state);
}

void Client::Send(const std::shared_ptr<detail::CallState>& state) {
  // Works on a copy so that a repeat after renewal starts from the same request id and body but
  // picks up the new token.
  WireRequest request = state->request;
  {
    std::lock_guard lock(mutex_);
    if (state->sessionCall && session_) request.accessToken = session_->accessToken;
  }
  std::weak_ptr<detail::CallState> weak = state;
  auto alive = alive_;
  transport_->Submit(std::move(request), [this, weak, alive](WireAnswer answer) {
    // The callback owns a share of this flag, so it can be read after the client is gone. The weak
    // pointer alone would not do, since a caller's handle can keep the call state alive longer
    // than the client.
    if (!alive->load()) return;
    if (auto s = weak.lock()) OnAnswer(s, std::move(answer));
  });
}

void Client::OnAnswer(const std::shared_ptr<detail::CallState>& state, WireAnswer answer) {
  Result<Json> result = ToResult(answer);
  bool canRenew = false;
  {
    std::lock_guard lock(mutex_);
    canRenew = !result.ok() && result.error().IsErrorWith(ErrorCode::unauthorized) &&
               state->sessionCall && !state->renewed && credentials_.has_value();
    // Marking the call limits it to one repeat: a second unauthorized answer is delivered as an
    // error instead of looping through logins.
    if (canRenew) state->renewed = true;
  }
  if (canRenew) {
    // An expired or revoked token: log in again once and repeat the call with the same id.
    std::weak_ptr<detail::CallState> weak = state;
    Renew([this, weak](std::optional<BackendError> error) {
      auto s = weak.lock();
      if (!s) return;
      if (error) Finish(s, Result<Json>::Err(*error), 0);
      else Send(s);
    });
    return;
  }
  // A successful login is kept: session, credentials, and the push channel if wanted.
  if (result.ok() && state->request.service == "account" &&
      state->request.operation == "authenticate") {
    auto body = ParseJson(state->request.body).value_or(Json::object());
    // Missing fields fall back to empty or 0. An ExpiresAt of 0 counts as expired, so the next
    // session call renews first.
    Session s{result.value().value("AccessToken", ""), result.value().value("UserId", ""),
              result.value().value("ExpiresAt", int64_t(0))};
    {
      std::lock_guard lock(mutex_);
      session_ = s;
      credentials_ = Credentials{body.value("keyId", ""), body.value("userId", ""),
                                 body.value("password", "")};
    }
    restDisconnected_.store(false);
    std::lock_guard plock(pushMutex_);
    // An explicit login replaces a channel that is already open, because that one was opened with
    // the earlier token.
    if (pushWanted_) OpenPushLocked(s.accessToken);
  }
  Finish(state, std::move(result), answer.delayMs);
}

void Client::Finish(const std::shared_ptr<detail::CallState>& state, Result<Json> result,
                    int64_t delayMs) {
  std::lock_guard lock(mutex_);
  // The first outcome wins. An answer that arrives after Pump has recorded a timeout is dropped
  // here.
  if (state->answered) return;
  state->answered = true;
  state->due = options_.clock() + delayMs;
  state->result = std::move(result);
}

// Callers queue their continuation, and only the first one sends a login. If three calls find the
// session stale together, one authenticate goes out and its outcome resumes all three.
void Client::Renew(std::function<void(std::optional<BackendError>)> then) {
  Credentials creds;
  {
    std::lock_guard lock(mutex_);
    renewWaiters_.push_back(std::move(then));
    if (renewing_) return;
    renewing_ = true;
    // The lock was released since the caller checked the credentials, so they may have been
    // cleared by Close; empty ones are then sent.
    creds = credentials_.value_or(Credentials{});
  }
  Json body = Json::object();
  body["namespaceName"] = options_.accountNamespace;
  body["keyId"] = creds.keyId;
  body["userId"] = creds.userId;
  body["password"] = creds.password;
  WireRequest request;
  request.service = "account";
  request.operation = "authenticate";
  request.requestId = NewRequestId();
  request.clientId = options_.clientId;
  request.clientSecret = options_.clientSecret;
  request.body = Dump(body);
  auto alive = alive_;
  engine::Log::Debug("Backend.Client > renewing the session");
  transport_->Submit(std::move(request), [this, alive](WireAnswer answer) {
    if (!alive->load()) return;
    Result<Json> r = ToResult(answer);
    std::vector<std::function<void(std::optional<BackendError>)>> waiters;
    std::optional<BackendError> error;
    std::string token;
    {
      std::lock_guard lock(mutex_);
      renewing_ = false;
      // The list is taken under the same lock that clears renewing_. A later caller thus starts a
      // fresh login rather than joining a list nobody will run.
      waiters.swap(renewWaiters_);
      if (r.ok()) {
        session_ = Session{r.value().value("AccessToken", ""), r.value().value("UserId", ""),
                           r.value().value("ExpiresAt", int64_t(0))};
        token = session_->accessToken;
      } else {
        error = r.error();
      }
    }
    if (error) {
      restDisconnected_.store(true);
      engine::Log::Warning("Backend.Client > session renewal failed");
    } else {
      // The push channel follows the session it was opened with; reopen it on the new one
      // only if the old one is gone.
      std::lock_guard plock(pushMutex_);
      if (pushWanted_ && !channel_) OpenPushLocked(token);
    }
    // Runs unlocked, because the continuations call Send or Finish, which lock mutex_ themselves.
    for (auto& w : waiters) w(error);
  });
}

void Client::Pump() {
  std::vector<std::shared_ptr<detail::CallState>> ready;
  {
    std::lock_guard lock(mutex_);
    ++pumpCount_;
    int64_t now = options_.clock();
    uint64_t frame = Frame();
    for (auto& s : pending_) {
      if (s->cancelled.load()) continue;
      if (!s->answered && now >= s->deadline) {
        s->answered = true;
        s->due = now;
        s->result = Result<Json>::Err(BackendError::NoInternet("timeout"));
      }
      // The strict comparison keeps a call out of the cycle it was made in. By default, a call
      // started from a callback during Pump 6 is stamped 6 and can complete in Pump 7 at the
      // earliest.
      if (s->answered && s->due <= now && frame > s->frameStamp) ready.push_back(s);
    }
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const std::shared_ptr<detail::CallState>& s) {
                                    return s->cancelled.load() ||
                                           std::find(ready.begin(), ready.end(), s) != ready.end();
                                  }),
                   pending_.end());
  }
  // Calls with equal due times complete in the order they were started: calls 1, 2 and 3 due at
  // 1050, 1020 and 1050 run as 2, 1, 3.
  std::stable_sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) {
    return a->due != b->due ? a->due < b->due : a->seq < b->seq;
  });
  for (auto& s : ready) {
    // The release store pairs with the acquire load in Call::done, so a thread that sees done also
    // sees the result. It precedes onDone, so the callback finds its own call completed.
    s->done.store(true, std::memory_order_release);
    if (s->onDone) s->onDone(s->result);
  }
}

// A message already being delivered may still reach the previous handler, since the receive thread
// calls a copy.
void Client::SetPushHandler(std::function<void(const PushMessage&)> handler) {
  std::lock_guard lock(handlerMutex_);
  pushHandler_ = std::move(handler);
}

void Client::EnablePush() {
  std::optional<Session> s = session();
  std::lock_guard lock(pushMutex_);
  pushWanted_ = true;
  if (s && !channel_) OpenPushLocked(s->accessToken);
}

// The caller must hold pushMutex_. An earlier receive thread is told to stop and joined before its
// channel is replaced, so two loops never run at once.
void Client::OpenPushLocked(const std::string& token) {
  if (receiveThread_.joinable()) {
    pushStop_->store(true);
    if (channel_) channel_->Close();
    receiveThread_.join();
  }
  channel_.reset();
  std::shared_ptr<PushChannel> channel(transport_->OpenPush(token).release());
  if (!channel) {
    pushDisconnected_.store(true);
    engine::Log::Warning("Backend.Client > push connection refused");
    return;
  }
  pushDisconnected_.store(false);
  channel_ = channel;
  // Each thread gets its own flag, so starting a new loop cannot reset the stop signal of an old
  // one.
  pushStop_ = std::make_shared<std::atomic<bool>>(false);
  receiveThread_ = std::thread(&Client::ReceiveLoop, this, channel, pushStop_);
}

void Client::ReceiveLoop(std::shared_ptr<PushChannel> channel,
                         std::shared_ptr<std::atomic<bool>> stop) {
  // Holds the highest sequence number received, passed to each poll as the point to continue from.
  int64_t after = 0;
  int failures = 0;
  while (!stop->load()) {
    bool failed = false;
    PollResult r = channel->Poll(after, transport_->pollWaitMs(), &failed);
    if (stop->load()) break;
    if (failed) {
      // Only consecutive failures count: two failures, a success and another failure leave the
      // count at 1, while a third in a row ends the loop.
      if (++failures >= 3) {
        pushDisconnected_.store(true);
        break;
      }
      continue;
    }
    failures = 0;
    for (const auto& m : r.messages) {
      after = std::max(after, m.seq);
      std::function<void(const PushMessage&)> handler;
      {
        std::lock_guard lock(handlerMutex_);
        handler = pushHandler_;
      }
      // Once a stop is requested, the rest of the batch is discarded rather than delivered.
      if (stop->load()) return;
      if (handler) handler(m);
    }
    if (r.closed) {
      pushDisconnected_.store(true);
      break;
    }
  }
}

// The thread is moved out and joined without pushMutex_, so a handler that needs that mutex can
// still finish. Never reach this from the push handler, since a thread cannot join itself.
void Client::StopPush() {
  std::thread t;
  {
    std::lock_guard lock(pushMutex_);
    if (pushStop_) pushStop_->store(true);
    if (channel_) channel_->Close();
    t = std::move(receiveThread_);
  }
  if (t.joinable()) t.join();
  std::lock_guard lock(pushMutex_);
  channel_.reset();
}

void Client::Close() {
  std::optional<Session> s;
  {
    std::lock_guard lock(mutex_);
    s = session_;
    for (auto& p : pending_) p->cancelled.store(true);
    pending_.clear();
  }
  {
    std::lock_guard lock(pushMutex_);
    // Cleared so that a later login does not reopen push by itself; EnablePush has to be called
    // again.
    pushWanted_ = false;
  }
  StopPush();
  if (s) {
    // Revoke the session; the answer is of no interest to anyone.
    Json body = Json::object();
    body["namespaceName"] = options_.accountNamespace;
    WireRequest request;
    request.service = "account";
    request.operation = "signOut";
    request.requestId = NewRequestId();
    request.accessToken = s->accessToken;
    request.clientId = options_.clientId;
    request.clientSecret = options_.clientSecret;
    request.body = Dump(body);
    // The callback captures nothing, so the answer may arrive after the client has been destroyed.
    transport_->Submit(std::move(request), [](WireAnswer) {});
  }
  std::lock_guard lock(mutex_);
  session_.reset();
  credentials_.reset();  // a closed client logs in again only when asked to
  restDisconnected_.store(true);
}

}  // namespace svc::backend
