#pragma once
// What the SDK needs from a transport: submit a request and hear its answer once (on any
// thread, possibly synchronously), and open a push channel that long-polls. Two
// implementations: InProcessTransport (embedded) and HttpTransport (backend-server).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/backend/push_hub.h"
#include "services/backend/request.h"

namespace svc::backend {

struct WireRequest {
  std::string service, operation, requestId;
  std::string accessToken, clientId, clientSecret;
  std::string body = "{}";
};

struct WireAnswer {
  AnswerKind kind = AnswerKind::Record;
  int status = 200;
  Json body = Json::object();
  std::string detail;
  int64_t delayMs = 0;  // added to the answer's due time on the client clock
};

class PushChannel {
 public:
  virtual ~PushChannel() = default;
  // Waits up to about waitMs for messages after `after`; `failed` on a transport failure.
  virtual PollResult Poll(int64_t after, int64_t waitMs, bool* failed) = 0;
  // Unblocks a waiting Poll; later polls return at once.
  virtual void Close() = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // `done` runs exactly once when an answer arrives, or never when none does (the SDK's
  // own timeout then completes the call).
  virtual void Submit(WireRequest request, std::function<void(WireAnswer)> done) = 0;
  virtual std::unique_ptr<PushChannel> OpenPush(const std::string& accessToken) = 0;
  // How long a push poll waits before returning empty (the receive thread loops).
  virtual int64_t pollWaitMs() const = 0;
};

}  // namespace svc::backend
