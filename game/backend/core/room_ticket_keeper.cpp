/*
 * Polls one background request for a room ticket and keeps the last good answer with its user id
 * and expiry. Update first takes in a finished request, then decides whether to start another, so
 * two never run together; TicketFor only reads what is kept.
 */
#include "game/backend/core/room_ticket_keeper.h"

#include "engine/core/log.h"

void RoomTicketKeeper::Update(svc::backend::Client* client, const std::optional<svc::backend::Session>& session,
                              const std::string& accountNamespace, int64_t nowMs) {
  if (pending_.valid()) {
    if (!pending_.done()) return;
    const auto& result = pending_.result();
    svc::backend::Json item;
    if (result.ok() && result.value().is_object()) item = result.value().value("Item", svc::backend::Json());
    const bool readable = item.is_object() && item.value("Ticket", svc::backend::Json()).is_string() &&
                          item.value("UserId", svc::backend::Json()).is_string() &&
                          item.value("ExpiresAt", svc::backend::Json()).is_number_integer();
    if (readable) {
      ticket_ = item["Ticket"].get<std::string>();
      userId_ = item["UserId"].get<std::string>();
      expiresAt_ = item["ExpiresAt"].get<int64_t>();
    } else {
      engine::Log::Warning("GsManager.RoomTicket > not renewed: " +
                           (result.ok() ? std::string("unreadable answer") : result.error().message()));
      retryAt_ = nowMs + kRetryMs;
    }
    pending_ = {};
  }
  if (!client || !session || session->userId.empty()) return;
  // With expiresAt_ at 1,000,000, renewal starts at 700,000, yet TicketFor serves the old ticket
  // until 1,000,000. A change of user makes the ticket outdated at once.
  const bool current = userId_ == session->userId && nowMs < expiresAt_ - kRenewBeforeMs;
  if (current || nowMs < retryAt_) return;
  pending_ = client->account().issueRoomTicket({{"namespaceName", accountNamespace}});
}

std::string RoomTicketKeeper::TicketFor(const std::string& userId, int64_t nowMs) const {
  return !userId.empty() && userId == userId_ && nowMs < expiresAt_ ? ticket_ : std::string();
}

void RoomTicketKeeper::Clear() {
  // The running request is cancelled before the reset drops its handle.
  if (pending_.valid()) pending_.cancel();
  *this = RoomTicketKeeper();
}
