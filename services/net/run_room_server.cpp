/*
 * Runs a room server over an ENet listener until a signal, the caller's stop flag or the run time
 * ends the loop. Each pass sets how long the transport may block, then services the server once.
 * Afterwards the earlier signal handlers go back before the shutdown, which gets a short spell of
 * servicing of its own.
 */
#include "services/net/run_room_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>

#include "engine/core/log.h"
#include "services/net/enet_transport.h"
#include "services/net/room_server.h"

namespace svc::net {

namespace {

volatile std::sig_atomic_t g_signalled = 0;

extern "C" void OnStopSignal(int) { g_signalled = 1; }

constexpr double kMaxWaitSeconds = 0.1;

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int RunRoomServer(const RoomServerOptions& options) {
  EnetHostLimits hostLimits;
  hostLimits.maxPacket = options.config.limits.maxReliableMessage;
  auto transport = ListenEnet(options.host, options.port, 1024, hostLimits);
  if (!transport) return 1;
  const uint16_t port = transport->port();
  // Taken before the move below, because the wait is still set through the ENet type once the
  // server owns the transport.
  EnetServerTransport* raw = transport.get();
  // Zero or a negative rate becomes 1, as the wait below is divided by it.
  const double rate = options.clockRate > 0 ? options.clockRate : 1.0;
  RoomServer server(options.config, [rate] { return SteadySeconds() * rate; }, std::move(transport));
  engine::Log::Info("Net.Server > listening on " + options.host + ":" + std::to_string(port));
  if (options.onListening) options.onListening(port);

  g_signalled = 0;
  auto oldInt = std::signal(SIGINT, OnStopSignal);
  auto oldTerm = std::signal(SIGTERM, OnStopSignal);
  const double start = SteadySeconds();
  while (!g_signalled && !(options.stop && options.stop->load()) &&
         !(options.runSeconds > 0 && SteadySeconds() - start >= options.runSeconds)) {
    // An idle server sleeps in the host's socket wait until input or its next timer; the cap
    // bounds how late it sees a stop request.
    const double wait = std::min(server.SecondsUntilTimers() / rate, kMaxWaitSeconds);
    // Rounded up so a wait below a millisecond does not become 0 and spin: 0.0004 s gives 1 ms.
    raw->SetWaitMs(static_cast<uint32_t>(std::ceil(wait * 1000.0)));
    server.Service();
  }
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);

  engine::Log::Info("Net.Server > shutting down");
  server.Shutdown();
  // Give the goodbyes a moment to leave the socket.
  raw->SetWaitMs(5);
  const double until = SteadySeconds() + 0.2;
  while (SteadySeconds() < until) server.Service();
  return 0;
}

}  // namespace svc::net
