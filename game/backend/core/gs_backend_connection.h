#pragma once
// Where the game's backend runs, as content/settings.json "backend"."transport" chooses:
// "inProcess" (the default: the service inside the game over the database in the data folder)
// or "http" (`parkparty backend-server` at "backend"."serverUrl"). One connection for the
// process; every backend manager's client is made over it.
#include <memory>
#include <string>

#include "services/backend/service.h"
#include "services/backend/transport.h"

class GsBackendConnection {
 public:
  // The transport, made on first use from the settings.
  static std::shared_ptr<svc::backend::Transport> transport();
  // The in-process service, or none when the backend runs elsewhere.
  static svc::backend::Service* embeddedService();
  // The backend is a server of its own (over HTTP): it answers in real time, whatever the
  // game's clock does.
  static bool isOutside();

  // Opens the in-process service with these options (the data folder, content and clock are
  // filled in when empty) and uses it; none (logged) when it cannot open.
  static svc::backend::Service* OpenEmbedded(svc::backend::ServiceOptions options);
  // Uses `serverUrl` over HTTP.
  static void UseHttp(const std::string& serverUrl);
  // Puts `transport` in front of the current backend (a test's recorder, for instance); the
  // in-process service, if any, stays open behind it.
  static void UseTransport(std::shared_ptr<svc::backend::Transport> transport);
  // Whether `ticket` proves `userId` to the room service (the embedded room server asks): the
  // in-process service checks it, or the HTTP backend's public ticket key does (read once).
  // Refusals are logged. A process without any backend (the room layer's own tests) admits all.
  static bool AdmitRoomTicket(const std::string& userId, const std::string& ticket);
  // Forgets the connection (the next use opens it from the settings again).
  static void Reset();
};
