#pragma once
// Service side of the push channel: one queue per connection (at most 256 undelivered, the
// oldest dropped), long polls that wait for the next message, and the user binding that
// gateway.setUserId makes. Delivery is at most once; an unbound user gets nothing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/clock.h"

namespace svc::backend {

struct PushMessage {
  std::string issuer, subject, payload;
  int64_t sentAt = 0;
  int64_t seq = 0;
};

struct PollResult {
  std::vector<PushMessage> messages;
  bool closed = false;   // the server closed the connection (revoked, expired, disconnected)
  bool unknown = false;  // no such connection
};

class PushHub {
 public:
  explicit PushHub(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
  ~PushHub() { Shutdown(); }

  static constexpr std::size_t kMaxQueued = 256;
  static constexpr int64_t kUnpolledCloseMs = 60000;

  // A new connection for a session (token hash) of a user. Returns its id.
  std::string Open(const std::string& tokenSha, const std::string& userId);
  // Binds the session's open connections to its user. False with `duplicate` when another
  // session of the user holds a bound connection and concurrency is off.
  bool Bind(const std::string& tokenSha, const std::string& userId, bool allowConcurrent,
            bool* duplicate);
  bool HasBound(const std::string& userId);
  // Queues a message for every bound connection of the user; returns how many took it.
  int Deliver(const std::string& userId, PushMessage message, int64_t delayMs = 0);
  // Waits up to waitMs (real time) for messages after `afterSeq`; acknowledges the earlier.
  PollResult Poll(const std::string& connectionId, int64_t afterSeq, int64_t waitMs,
                  const std::atomic<bool>* cancel = nullptr);
  // Polls waiting now (for inspection and tests).
  std::size_t WaitingPolls();
  // Whether the connection belongs to this session (checked by the HTTP poll endpoint).
  bool Owns(const std::string& connectionId, const std::string& tokenSha);

  void CloseConnection(const std::string& connectionId);
  void CloseSession(const std::string& tokenSha);
  void CloseUser(const std::string& userId);
  void CloseUserBound(const std::string& userId);  // PushDisconnect fault
  void Shutdown();

 private:
  struct Conn {
    std::string id, tokenSha, userId;
    bool bound = false, closed = false;
    int64_t nextSeq = 1;
    int64_t lastPoll = 0;
    int pollers = 0;  // a waiting poll keeps the connection alive
    std::deque<std::pair<int64_t, PushMessage>> queue;  // (due ms, message)
  };
  void ExpireLocked(int64_t now);

  std::shared_ptr<Clock> clock_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, std::shared_ptr<Conn>> conns_;
  bool shutdown_ = false;
};

}  // namespace svc::backend
