#pragma once
// Room tickets: the backend's word to the room service that a connection speaks for a user.
// "rt1." + b64url({"u": user id, "exp": expiry ms}) + "." + b64url(Ed25519 signature of what
// precedes the last dot). The backend signs with a key kept in its database; a room server
// checks with the public half only (read from the backend), so it can verify but never mint.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace svc::backend {

// A ticket lives this long; the game renews it well before.
constexpr int64_t kRoomTicketLifeMs = 10 * 60 * 1000;

enum class RoomTicketCheck { Ok, Missing, Malformed, BadSignature, Expired, OtherUser };
const char* RoomTicketCheckName(RoomTicketCheck check);

// Whether a room connection claiming `userId` is admitted on `check`; a refusal is logged with
// the claimed id and the reason (never the ticket).
bool AdmitRoomTicket(RoomTicketCheck check, std::string_view userId);

std::string SignRoomTicket(std::string_view privateKey, std::string_view userId, int64_t expiresAt);
// Whether `ticket` is signed by the key, unexpired at `nowMs` and names `userId`.
RoomTicketCheck CheckRoomTicket(std::string_view publicKey, std::string_view ticket, std::string_view userId,
                                int64_t nowMs);

// Where a backend serves its public room ticket key (GET, no credentials): {"publicKey": b64url}.
constexpr const char* kRoomTicketKeyPath = "/v1/room/ticketKey";
// The public key of the backend at `backendUrl` ("http://host:port"); none (with the reason in
// `error`) when it cannot be read.
std::optional<std::string> FetchRoomTicketKey(const std::string& backendUrl, std::string* error);

}  // namespace svc::backend
