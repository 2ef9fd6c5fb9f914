/*
 * Keeps push connections in one map, guarded by one mutex, and moves messages from senders to long
 * polls. A connection starts unbound in Open, receives messages once Bind has marked it, and is
 * drained by Poll, whose afterSeq acknowledges what the caller already has. The Close methods and
 * Shutdown only set flags and wake the pollers; the entry goes away when a poll reports the
 * closure or when ExpireLocked finds it long abandoned. Expiry has no timer: it runs inside Open,
 * HasBound and Deliver.
 */
#include "services/backend/push_hub.h"

#include <chrono>

#include "services/backend/crypto.h"

namespace svc::backend {

std::string PushHub::Open(const std::string& tokenSha, const std::string& userId) {
  auto c = std::make_shared<Conn>();
  c->id = crypto::RandomHex(16);
  c->tokenSha = tokenSha;
  c->userId = userId;
  // Opening counts as a poll, so a new connection has the full idle allowance before its first
  // real one.
  c->lastPoll = clock_->NowMs();
  std::lock_guard lock(mutex_);
  ExpireLocked(c->lastPoll);
  conns_[c->id] = c;
  return c->id;
}

bool PushHub::Bind(const std::string& tokenSha, const std::string& userId, bool allowConcurrent,
                   bool* duplicate) {
  if (duplicate) *duplicate = false;
  std::lock_guard lock(mutex_);
  // The check and the binding below share one lock, so two sessions of a user cannot both pass
  // before either is marked.
  if (!allowConcurrent) {
    for (auto& [id, c] : conns_)
      if (!c->closed && c->bound && c->userId == userId && c->tokenSha != tokenSha) {
        if (duplicate) *duplicate = true;
        return false;
      }
  }
  for (auto& [id, c] : conns_)
    if (!c->closed && c->tokenSha == tokenSha && c->userId == userId) c->bound = true;
  // True also when the session has no open connection, in which case nothing was bound.
  return true;
}

bool PushHub::HasBound(const std::string& userId) {
  std::lock_guard lock(mutex_);
  ExpireLocked(clock_->NowMs());
  for (auto& [id, c] : conns_)
    if (!c->closed && c->bound && c->userId == userId) return true;
  return false;
}

int PushHub::Deliver(const std::string& userId, PushMessage message, int64_t delayMs) {
  int delivered = 0;
  {
    std::lock_guard lock(mutex_);
    int64_t now = clock_->NowMs();
    ExpireLocked(now);
    for (auto& [id, c] : conns_) {
      if (c->closed || !c->bound || c->userId != userId) continue;
      PushMessage m = message;
      // Each connection numbers its own copy from 1, so one message can carry different seq values
      // on different connections.
      m.seq = c->nextSeq++;
      // Messages already returned but not yet acknowledged count toward the limit too. The 257th
      // entry pushes out the oldest, which the poller sees as a gap in seq.
      c->queue.emplace_back(now + delayMs, std::move(m));
      while (c->queue.size() > kMaxQueued) c->queue.pop_front();
      ++delivered;
    }
  }
  cv_.notify_all();
  return delivered;
}

PollResult PushHub::Poll(const std::string& connectionId, int64_t afterSeq, int64_t waitMs,
                         const std::atomic<bool>* cancel) {
  using namespace std::chrono;
  auto deadline = steady_clock::now() + milliseconds(waitMs);
  std::unique_lock lock(mutex_);
  std::shared_ptr<Conn> held;
  // Drops the poller count on every way out of Poll. It is declared after the lock and after held,
  // so it is destroyed first, while the mutex is still owned and the connection still exists.
  struct Unpoll {
    std::shared_ptr<Conn>* conn;
    ~Unpoll() {
      if (*conn) --(*conn)->pollers;
    }
  } unpoll{&held};
  for (;;) {
    // Looked up again on each pass because the wait releases the mutex, and another poll may have
    // erased the entry meanwhile.
    auto it = conns_.find(connectionId);
    if (it == conns_.end()) return PollResult{{}, true, true};
    Conn& c = *it->second;
    if (!held) {
      held = it->second;
      ++c.pollers;
    }
    int64_t now = clock_->NowMs();
    // Acknowledged messages leave the queue here; the others stay after being returned, so a poll
    // repeated with the same afterSeq gets them again.
    c.lastPoll = now;
    while (!c.queue.empty() && c.queue.front().second.seq <= afterSeq) c.queue.pop_front();
    PollResult r;
    for (auto& [due, m] : c.queue) {
      if (due > now) break;  // a delayed message holds back the later ones: arrival order
      r.messages.push_back(m);
    }
    // Messages that are due go out before a closure is reported. A closed connection therefore
    // needs a further poll to learn of it, and messages not yet due are dropped with the entry.
    if (!r.messages.empty()) return r;
    if (c.closed) {
      r.closed = true;
      conns_.erase(it);
      return r;
    }
    // Tested after the queue, so a waitMs of 0 still collects whatever is ready.
    if (shutdown_ || (cancel && cancel->load()) || steady_clock::now() >= deadline) return r;
    // Short slices: a delayed message becomes due on the service clock, which may be a
    // hand-driven test clock that never signals us.
    cv_.wait_for(lock, milliseconds(20));
  }
}

std::size_t PushHub::WaitingPolls() {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [id, c] : conns_) n += std::size_t(c->pollers);
  return n;
}

bool PushHub::Owns(const std::string& connectionId, const std::string& tokenSha) {
  std::lock_guard lock(mutex_);
  auto it = conns_.find(connectionId);
  return it != conns_.end() && it->second->tokenSha == tokenSha;
}

void PushHub::CloseConnection(const std::string& connectionId) {
  {
    std::lock_guard lock(mutex_);
    auto it = conns_.find(connectionId);
    if (it != conns_.end()) it->second->closed = true;
  }
  cv_.notify_all();
}

void PushHub::CloseSession(const std::string& tokenSha) {
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, c] : conns_)
      if (c->tokenSha == tokenSha) c->closed = true;
  }
  cv_.notify_all();
}

void PushHub::CloseUser(const std::string& userId) {
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, c] : conns_)
      if (c->userId == userId) c->closed = true;
  }
  cv_.notify_all();
}

void PushHub::CloseUserBound(const std::string& userId) {
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, c] : conns_)
      if (c->userId == userId && c->bound) c->closed = true;
  }
  cv_.notify_all();
}

void PushHub::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    for (auto& [id, c] : conns_) c->closed = true;
  }
  cv_.notify_all();
}

void PushHub::ExpireLocked(int64_t now) {
  for (auto it = conns_.begin(); it != conns_.end();) {
    Conn& c = *it->second;
    // Idle for over 60 s closes, over 120 s erases; a connection first examined after 130 s goes
    // through both in one pass. A waiting poll prevents either.
    if (c.pollers == 0 && !c.closed && now - c.lastPoll > kUnpolledCloseMs) c.closed = true;
    // Closed connections nobody polls any more are forgotten after a further minute.
    if (c.pollers == 0 && c.closed && now - c.lastPoll > 2 * kUnpolledCloseMs)
      it = conns_.erase(it);
    else
      ++it;
  }
}

}  // namespace svc::backend
