#pragma once
// The HTTP/JSON face of the backend (`parkparty backend-server`): POST /v1/{service}/{operation}
// through the same Dispatcher, the push connect/poll endpoints, the chat relay and, with
// --control, the Control API behind a token. Loopback only: TLS would be required elsewhere.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace svc::backend {

class Service;

struct BackendServerOptions {
  std::string listen = "127.0.0.1:8480";  // port 0 picks a free one
  std::string dataDir;
  std::string contentDir;  // master data; empty: backend/ under the content root
  bool control = false;     // serve /v1/control/* (token printed once at start)
  bool debugJobs = false;   // the debug-only job scripts and grants
  std::string chatUpstream;  // URL of the chat service's completions endpoint
  std::string chatKeyFile;   // file with the chat service key; else $PARKPARTY_CHAT_KEY
  int64_t clockOffsetMs = 0;
  int workers = 8;
  // Called once listening (tests and the app print what they need).
  std::function<void(int port, const std::string& controlToken)> onReady;
  // Optional external stop flag; the server also stops on SIGINT and SIGTERM.
  std::atomic<bool>* stop = nullptr;
};

// Runs the server until stopped; 0 on a clean stop, 1 when it cannot start.
int RunBackendServer(const BackendServerOptions& options);

// The server over an existing service (embedded tests, the bench).
class BackendHttpServer {
 public:
  struct Settings {
    std::string host = "127.0.0.1";
    int port = 0;
    bool control = false;
    std::string chatUpstream, chatKey;
    // Threads kept ready for connections; more start while every one is busy (a connection
    // holds its thread while it lives, a waiting poll included), up to maxConnections.
    int workers = 8;
    int maxConnections = 1024;
  };
  static std::unique_ptr<BackendHttpServer> Start(Service& service, const Settings& settings,
                                                  std::string* error);
  ~BackendHttpServer();
  int port() const;
  const std::string& controlToken() const;
  void Stop();

  struct Impl;

 private:
  explicit BackendHttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace svc::backend
