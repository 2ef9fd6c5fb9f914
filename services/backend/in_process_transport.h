#pragma once
// The embedded transport: a request executes at submission on the calling thread (so the
// order across clients is deterministic) and its answer is due at now + latency + injected
// delay on the client clock. Push goes through the service's hub, drained by the SDK's
// receive thread as over HTTP.
#include <memory>

#include "services/backend/service.h"
#include "services/backend/transport.h"

namespace svc::backend {

class InProcessTransport final : public Transport {
 public:
  explicit InProcessTransport(Service& service, int64_t latencyMs = 0)
      : service_(service), latencyMs_(latencyMs) {}
  void Submit(WireRequest request, std::function<void(WireAnswer)> done) override;
  std::unique_ptr<PushChannel> OpenPush(const std::string& accessToken) override;
  int64_t pollWaitMs() const override { return 200; }
  void set_latency(int64_t ms) { latencyMs_ = ms; }

 private:
  Service& service_;
  int64_t latencyMs_;
};

}  // namespace svc::backend
