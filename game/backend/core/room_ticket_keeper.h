#pragma once
// RoomTicketKeeper: the logged-in player's room ticket, which the room service asks of every
// connection as proof of the user id it claims. The backend manager keeps one: fetched once a
// session exists and renewed in the background well before it runs out, outside the request
// guard (no busy indicator, no error dialog: a missed renewal is retried, and a room join
// without a valid ticket fails as any refused connection does). In memory only, never logged.
#include <cstdint>
#include <optional>
#include <string>

#include "services/backend/client.h"

class RoomTicketKeeper {
 public:
  // Once per frame, after the client's pump. `nowMs`: server time.
  void Update(svc::backend::Client* client, const std::optional<svc::backend::Session>& session,
              const std::string& accountNamespace, int64_t nowMs);
  // The kept ticket when it is for `userId` and unexpired at `nowMs`; "" otherwise.
  std::string TicketFor(const std::string& userId, int64_t nowMs) const;
  void Clear();

  // Renewed once less than this is left; a failed fetch is tried again this much later.
  static constexpr int64_t kRenewBeforeMs = 5 * 60 * 1000;
  static constexpr int64_t kRetryMs = 10 * 1000;

 private:
  std::string ticket_, userId_;
  int64_t expiresAt_ = 0;
  int64_t retryAt_ = 0;
  svc::backend::Call<svc::backend::Json> pending_;
};
