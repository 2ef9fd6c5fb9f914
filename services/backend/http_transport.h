#pragma once
// The SDK's HTTP/JSON transport to `parkparty backend-server`: one ordered keep-alive sender
// thread per client (answers keep request order), and a long-poll push channel. Failures map
// onto the two network classes the game retries.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "services/backend/transport.h"

namespace svc::backend {

class HttpTransport final : public Transport {
 public:
  // baseUrl like "http://127.0.0.1:8480".
  explicit HttpTransport(std::string baseUrl, int64_t timeoutMs = 45000);
  ~HttpTransport() override;
  void Submit(WireRequest request, std::function<void(WireAnswer)> done) override;
  std::unique_ptr<PushChannel> OpenPush(const std::string& accessToken) override;
  int64_t pollWaitMs() const override { return 25000; }
  const std::string& baseUrl() const { return baseUrl_; }

  struct Job {
    WireRequest request;
    std::function<void(WireAnswer)> done;
  };

 private:
  static constexpr int kRateRetries = 3;
  static constexpr int64_t kLongestRateWait = 5;  // seconds
  void SenderLoop();

  std::string baseUrl_;
  int64_t timeoutMs_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  bool stop_ = false;
  std::thread sender_;
};

}  // namespace svc::backend
