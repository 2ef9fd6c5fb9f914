/*
 * Posts a chat request on a detached thread and works out which endpoint it goes to.
 * StartChatTransfer returns a shared state at once; RunTransfer fills its plain fields and done is
 * set last, so a reader may touch them only after seeing done. The endpoint follows the settings,
 * and for the local choice LocalServiceUrl starts a ChatServer and keeps it.
 */
#include "game/talk/chat_transfer.h"

#include <httplib.h>

#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/backend/core/gs_backend_connection.h"
#include "services/backend/service.h"
#include "services/chat/chat_server.h"

namespace ChatAI {
namespace {

struct UrlParts {
  std::string origin, path;
};

// The search for the path begins behind the "://": after http the separator is at index 4, so it
// starts at 7. A URL without a path gets "/"; one without a scheme, such as the empty one from a
// failed local service, gives nothing.
std::optional<UrlParts> SplitUrl(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  auto slash = url.find('/', scheme + 3);
  if (slash == std::string::npos) return UrlParts{url, "/"};
  return UrlParts{url.substr(0, slash), url.substr(slash)};
}

void RunTransfer(const std::shared_ptr<ChatTransferState>& state, const std::string& url, const std::string& key,
                 const std::string& body) {
  auto parts = SplitUrl(url);
  if (!parts) {
    state->error = "bad chat endpoint";
    return;
  }
  httplib::Client client(parts->origin);
  client.set_connection_timeout(10);
  client.set_read_timeout(60);
  httplib::Headers headers = {{"Authorization", "Bearer " + key}};
  auto answer = client.Post(parts->path, headers, body, "application/json");
  if (!answer) {
    state->error = httplib::to_string(answer.error());
    return;
  }
  state->transferred = true;
  state->status = answer->status;
  state->body = answer->body;
}

// The local chat service of the embedded default: one for the process, made on first use.
std::string LocalServiceUrl() {
  static std::mutex mutex;
  static std::unique_ptr<svc::chat::ChatServer> server;
  // The lock keeps two callers from both starting a service. server is set only by a successful
  // start, so after a failure the next call tries again.
  std::lock_guard lock(mutex);
  if (!server) {
    std::string error;
    auto table = svc::chat::ReplyTable::Load((engine::Resources::contentRoot() / "chat" / "replies.json").string(), &error);
    if (!table) {
      engine::Log::Error("ChatGPTManager.Endpoint > local chat table rejected: " + error);
      return {};
    }
    svc::chat::ChatServer::Options options;
    options.table = std::move(*table);
    // The embedded backend hands out chat tickets: only those open the local service.
    options.verifyKey = [](std::string_view key) {
      svc::backend::Service* service = GsBackendConnection::embeddedService();
      return service ? service->VerifyChatTicket(key).has_value() : !key.empty();
    };
    server = svc::chat::ChatServer::Start(std::move(options), &error);
    if (!server) {
      engine::Log::Error("ChatGPTManager.Endpoint > local chat service: " + error);
      return {};
    }
  }
  return server->url();
}

}  // namespace

std::shared_ptr<const ChatTransferState> StartChatTransfer(const std::string& url, const std::string& key,
                                                           std::string body) {
  auto state = std::make_shared<ChatTransferState>();
  std::thread([state, url, key, body = std::move(body)] {
    RunTransfer(state, url, key, body);
    // The release store pairs with the reader's acquire load. If done were set any earlier, the
    // main thread could read half-written fields.
    state->done.store(true, std::memory_order_release);
    state->done.notify_all();
  }).detach();
  return state;
}

std::string ChatEndpointUrl() {
  // A false from ChatEndpointIsLocal means the settings loaded and hold a "chat" object, which
  // this dereference relies on.
  if (!ChatEndpointIsLocal()) return (*engine::Resources::LoadJson("settings"))["chat"].value("url", std::string());
  return LocalServiceUrl();
}

// Only the exact transport "http" leaves the local service; missing settings or another value keep
// it.
bool ChatEndpointIsLocal() {
  auto settings = engine::Resources::LoadJson("settings");
  if (settings && settings->contains("chat") && (*settings)["chat"].is_object())
    return (*settings)["chat"].value("transport", std::string("inProcess")) != "http";
  return true;
}

}  // namespace ChatAI
