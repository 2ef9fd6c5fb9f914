/*
 * Runs a room server over a simulated network inside the process and services it once a frame from
 * a PreUpdate system. Configure only fills a process-wide pending slot that the constructor reads,
 * so it has to be called before Get first makes a Runtime's service. Clients connect through Dial,
 * which uses the address the server listens on and the link conditions captured at construction.
 */
#include "game/network/embedded_room_service.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/platform/reachability.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_backend_connection.h"

namespace Project::Networking {

namespace {

struct Pending {
  std::optional<svc::net::RoomServerConfig> config;
  svc::net::LinkParams link;
};

// The values are read but not cleared, so each later service gets them too until Configure is
// called again.
Pending& Next() {
  static Pending p;
  return p;
}

// A missing file, a missing "net" entry or a rejected one all end in the default configuration;
// the rejected one is also logged.
svc::net::RoomServerConfig ConfigFromSettings() {
  svc::net::RoomServerConfig config;
  if (!engine::Resources::Resolve("settings", {".json"})) return config;
  auto settings = engine::Resources::LoadJson("settings");
  if (!settings || !settings->is_object() || !settings->contains("net")) return config;
  std::string error;
  auto parsed = svc::net::RoomServerConfig::FromJson(nlohmann::json::parse((*settings)["net"].dump()), &error);
  if (!parsed) {
    engine::Log::Error("EmbeddedRoomService > settings.json " + error + "; using the defaults");
    return config;
  }
  return *parsed;
}

}  // namespace

EmbeddedRoomService::EmbeddedRoomService() {
  svc::net::Clock clock = [] { return engine::Time::unscaledTimeAsDouble(); };
  svc::net::RoomServerConfig config = Next().config ? *Next().config : ConfigFromSettings();
  // Every connection proves the user id it claims with the backend's room ticket.
  if (!config.verifyAuth)
    config.verifyAuth = [](const svc::net::AuthRequest& r) { return GsBackendConnection::AdmitRoomTicket(r.userId, r.token); };
  link_ = Next().link;
  net_ = std::make_unique<svc::net::SimNetwork>(clock, 1);
  // The network must exist before the server, which takes its listener. Members are destroyed in
  // reverse order, so the server also goes before the network.
  server_ = std::make_unique<svc::net::RoomServer>(std::move(config), clock, net_->Listen(kAddress));
  if (engine::Runtime* rt = engine::Runtime::current()) {
    // Before the clients' pumps, so what a client sent last frame is answered this frame.
    system_ = rt->AddSystem(
        engine::Phase::PreUpdate,
        [this] {
          // Reachability is applied before the server is serviced, so this frame's pass already
          // sees it.
          net_->SetReachable(engine::Reachability::Current() != engine::NetworkReachability::NotReachable);
          server_->Service();
        },
        -100, "EmbeddedRoomService");
  }
}

EmbeddedRoomService::~EmbeddedRoomService() {
  // The system's callback captures this, so it must not outlive the service.
  if (engine::Runtime* rt = engine::Runtime::current(); rt && system_) rt->RemoveSystem(system_);
}

EmbeddedRoomService* EmbeddedRoomService::Get() {
  engine::Runtime* rt = engine::Runtime::current();
  // One server for every client world of the process, as the real service would be.
  return rt ? &rt->SharedService<EmbeddedRoomService>() : nullptr;
}

void EmbeddedRoomService::Configure(std::optional<svc::net::RoomServerConfig> config, svc::net::LinkParams link) {
  Next().config = std::move(config);
  Next().link = std::move(link);
}

std::unique_ptr<svc::net::ClientTransport> EmbeddedRoomService::Dial(const std::string& linkName) {
  // Works on a copy, so the name applies to this link alone while the other conditions stay
  // shared.
  svc::net::LinkParams params = link_;
  params.name = linkName;
  return net_->Dial(kAddress, params);
}

}  // namespace Project::Networking
