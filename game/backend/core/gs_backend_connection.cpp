/*
 * Holds the process's single backend connection as shared state and switches it between an
 * embedded service and an HTTP server. The first request for a transport reads the settings and
 * opens one, and later requests get the same object back. Opening either kind first clears the
 * previous connection, so a service and a server URL are never set together. The room ticket check
 * uses the same state to decide who verifies a ticket.
 */
#include "game/backend/core/gs_backend_connection.h"

#include <mutex>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "services/backend/clock.h"
#include "services/backend/http_transport.h"
#include "services/backend/in_process_transport.h"
#include "services/backend/room_ticket.h"

namespace {

// The transport is built on a reference to the service, so the service is declared first and is
// therefore destroyed last.
struct Connection {
  std::unique_ptr<svc::backend::Service> service;
  std::shared_ptr<svc::backend::Transport> transport;
  std::string serverUrl;       // of the HTTP backend
  std::string roomTicketKey;   // its public room ticket key, once read
};

Connection& Current() {
  static Connection c;
  return c;
}

// A missing file, a "backend" that is not an object and a value that is not text all give the
// fallback. With "serverUrl": 8480 written as a number, the default URL is used.
std::string SettingText(const char* key, const std::string& fallback) {
  auto settings = engine::Resources::LoadJson("settings");
  if (!settings) return fallback;
  auto backend = settings->find("backend");
  if (backend == settings->end() || !backend->is_object()) return fallback;
  auto it = backend->find(key);
  return it != backend->end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

std::shared_ptr<svc::backend::Transport> GsBackendConnection::transport() {
  Connection& c = Current();
  if (c.transport) return c.transport;
  const std::string kind = SettingText("transport", "inProcess");
  if (kind == "http") {
    UseHttp(SettingText("serverUrl", "http://127.0.0.1:8480"));
  } else {
    if (kind != "inProcess") engine::Log::Error("GsBackendConnection > unknown transport \"" + kind + "\"; in-process");
    OpenEmbedded({});
  }
  // Still null when the embedded service failed to open. Nothing is stored then, so the next call
  // tries to open it again.
  return c.transport;
}

svc::backend::Service* GsBackendConnection::embeddedService() { return Current().service.get(); }

bool GsBackendConnection::isOutside() { return !Current().serverUrl.empty(); }

svc::backend::Service* GsBackendConnection::OpenEmbedded(svc::backend::ServiceOptions options) {
  Reset();
  if (options.dataDir.empty()) options.dataDir = engine::DataFolder::Path().string();
  // The literal "content/backend" counts as unset, just like an empty path, and is replaced by the
  // folder under the content root.
  if (options.contentDir.empty() || options.contentDir == "content/backend")
    options.contentDir = (engine::Resources::contentRoot() / "backend").string();
  // Embedded, the service keeps the platform's settable clock, like the rest of the game.
  if (!options.clock)
    options.clock = std::make_shared<svc::backend::FunctionClock>([] { return engine::Clock::NowUnixMillis(); });
  std::string error;
  auto service = svc::backend::Service::Open(options, &error);
  if (!service) {
    engine::Log::Error("GsBackendConnection > the in-process backend did not open: " + error);
    return nullptr;
  }
  Connection& c = Current();
  c.service = std::move(service);
  c.transport = std::make_shared<svc::backend::InProcessTransport>(*c.service);
  return c.service.get();
}

void GsBackendConnection::UseHttp(const std::string& serverUrl) {
  Reset();
  Current().transport = std::make_shared<svc::backend::HttpTransport>(serverUrl);
  Current().serverUrl = serverUrl;
}

// The checks run in order: an open service decides first, then the server's key. With neither, a
// ticket is admitted only if no transport is set either, so a transport put in by UseTransport
// alone refuses everyone.
bool GsBackendConnection::AdmitRoomTicket(const std::string& userId, const std::string& ticket) {
  Connection& c = Current();
  if (c.service) return svc::backend::AdmitRoomTicket(c.service->CheckRoomTicket(ticket, userId), userId);
  if (c.serverUrl.empty()) return !c.transport;
  if (c.roomTicketKey.empty()) {
    std::string error;
    auto key = svc::backend::FetchRoomTicketKey(c.serverUrl, &error);
    if (!key) {
      engine::Log::Error("GsBackendConnection > no room ticket key from " + c.serverUrl + ": " + error);
      return false;
    }
    // Stored only after a successful read, so a failed fetch refuses this ticket and the next one
    // asks the server again. Reset clears it, because the key belongs to one server.
    c.roomTicketKey = *key;
  }
  return svc::backend::AdmitRoomTicket(
      svc::backend::CheckRoomTicket(c.roomTicketKey, ticket, userId, engine::Clock::NowUnixMillis()), userId);
}

void GsBackendConnection::UseTransport(std::shared_ptr<svc::backend::Transport> transport) {
  Current().transport = std::move(transport);
}

void GsBackendConnection::Reset() {
  Connection& c = Current();
  // Dropped before the service it was built on.
  c.transport.reset();
  c.service.reset();
  c.serverUrl.clear();
  c.roomTicketKey.clear();
}
