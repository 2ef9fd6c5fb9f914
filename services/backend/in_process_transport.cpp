/*
 * Hands requests straight to a Service in the same process, and opens push channels that read from
 * that service's hub. Both keep plain references, so the service must outlive the transport and
 * its channels.
 */
#include "services/backend/in_process_transport.h"

#include <atomic>

namespace svc::backend {
namespace {

class InProcessPush final : public PushChannel {
 public:
  InProcessPush(PushHub& hub, std::string id) : hub_(hub), id_(std::move(id)) {}
  ~InProcessPush() override { hub_.CloseConnection(id_); }
  PollResult Poll(int64_t after, int64_t waitMs, bool* failed) override {
    *failed = false;
    if (cancel_.load()) return PollResult{};
    return hub_.Poll(id_, after, waitMs, &cancel_);
  }
  // Only raises the flag that Poll passes to the hub; the hub's connection is closed later, by the
  // destructor.
  void Close() override { cancel_.store(true); }

 private:
  PushHub& hub_;
  std::string id_;
  std::atomic<bool> cancel_{false};
};

}  // namespace

// Calls done before returning, so a caller must not hold a lock that done takes. Nothing sleeps
// here: latency 50 with an injected 20 is just handed on as delayMs 70.
void InProcessTransport::Submit(WireRequest w, std::function<void(WireAnswer)> done) {
  Request r;
  r.service = std::move(w.service);
  r.operation = std::move(w.operation);
  r.requestId = std::move(w.requestId);
  r.accessToken = std::move(w.accessToken);
  r.clientId = std::move(w.clientId);
  r.clientSecret = std::move(w.clientSecret);
  r.body = std::move(w.body);
  r.peer = "local";
  Answer a = service_.Handle(r);
  if (a.kind == AnswerKind::NoAnswer) return;  // the SDK's timeout decides
  WireAnswer out;
  out.kind = a.kind;
  out.status = a.status;
  out.body = std::move(a.body);
  out.detail = std::move(a.detail);
  out.delayMs = latencyMs_ + a.delayMs;
  done(std::move(out));
}

std::unique_ptr<PushChannel> InProcessTransport::OpenPush(const std::string& accessToken) {
  auto id = service_.OpenPush(accessToken);
  if (!id) return nullptr;
  return std::make_unique<InProcessPush>(service_.push(), *id);
}

}  // namespace svc::backend
