#pragma once
// One chat-completion POST, run on a worker thread so the main thread only looks at done
// frame by frame (or, for the local service, waits for it: see ChatEndpointIsLocal). The worker
// owns nothing but the shared state it fills; a transfer whose caller has gone simply finishes
// unread.
#include <atomic>
#include <memory>
#include <string>

namespace ChatAI {

struct ChatTransferState {
  std::atomic<bool> done{false};
  bool transferred = false;  // an HTTP answer arrived (any status)
  int status = 0;            // its status, 0 when there was none
  std::string body;
  std::string error;         // the transfer's error text (never holds the request's headers)
};

// Starts POSTing `body` as JSON to `url` with "Authorization: Bearer <key>".
std::shared_ptr<const ChatTransferState> StartChatTransfer(const std::string& url, const std::string& key,
                                                           std::string body);

// Where chat requests go, from content/settings.json "chat": "transport" "inProcess" (the
// default: the local chat service, started on first use on loopback, checking the embedded
// backend's chat tickets) or "http" (the service at "url", normally the backend's chat relay).
std::string ChatEndpointUrl();
// Whether ChatEndpointUrl is the local service. Its answers take no time worth a frame, so a
// caller may take them after a fixed simulated delay and wait for the worker there: the frames a
// talk takes then follow the simulated clock alone, and a run repeats frame for frame.
bool ChatEndpointIsLocal();

}  // namespace ChatAI
