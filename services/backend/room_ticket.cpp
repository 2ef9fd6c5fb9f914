/*
 * Signs and checks the short text tickets that tie a room connection to a user, and fetches the
 * public key needed for checking. SignRoomTicket and CheckRoomTicket must agree on the layout: the
 * signature covers the prefix and the encoded claims together. The check result feeds
 * AdmitRoomTicket, which turns it into a yes or no and logs refusals.
 */
#include "services/backend/room_ticket.h"

#include <httplib.h>

#include <regex>

#include "engine/core/log.h"
#include "services/backend/crypto.h"
#include "services/backend/json_util.h"

namespace svc::backend {

namespace {

constexpr std::string_view kPrefix = "rt1.";
constexpr size_t kMaxTicket = 1024;

}  // namespace

const char* RoomTicketCheckName(RoomTicketCheck check) {
  switch (check) {
    case RoomTicketCheck::Ok: return "ok";
    case RoomTicketCheck::Missing: return "no ticket";
    case RoomTicketCheck::Malformed: return "malformed ticket";
    case RoomTicketCheck::BadSignature: return "signature does not verify";
    case RoomTicketCheck::Expired: return "ticket expired";
    case RoomTicketCheck::OtherUser: return "ticket of another user";
  }
  return "?";
}

bool AdmitRoomTicket(RoomTicketCheck check, std::string_view userId) {
  if (check == RoomTicketCheck::Ok) return true;
  engine::Log::Warning("Net.Auth > connection claiming " + std::string(userId) + " refused: " +
                       RoomTicketCheckName(check));
  return false;
}

std::string SignRoomTicket(std::string_view privateKey, std::string_view userId, int64_t expiresAt) {
  Json claims = Json::object();
  claims["u"] = std::string(userId);
  claims["exp"] = expiresAt;
  const std::string head = std::string(kPrefix) + crypto::B64UrlEncode(Dump(claims));
  auto signature = crypto::Ed25519Sign(privateKey, head);
  // A failed signing gives an empty string, which CheckRoomTicket reports as Missing.
  return signature ? head + "." + crypto::B64UrlEncode(*signature) : std::string();
}

RoomTicketCheck CheckRoomTicket(std::string_view publicKey, std::string_view ticket, std::string_view userId,
                                int64_t nowMs) {
  if (ticket.empty()) return RoomTicketCheck::Missing;
  // The size limit comes before any decoding or signature work, which bounds the cost of an
  // oversized ticket.
  if (ticket.size() > kMaxTicket || ticket.substr(0, kPrefix.size()) != kPrefix) return RoomTicketCheck::Malformed;
  const size_t dot = ticket.rfind('.');
  // The last dot must lie beyond the prefix and at least one payload character. In "rt1.abc.sig"
  // it is at 7 and passes; in "rt1." it is at 3, the prefix's own dot.
  if (dot <= kPrefix.size()) return RoomTicketCheck::Malformed;
  const std::string_view head = ticket.substr(0, dot);
  auto signature = crypto::B64UrlDecode(ticket.substr(dot + 1));
  if (!signature) return RoomTicketCheck::Malformed;
  // Verified over the text as received, before the claims are decoded, so nothing in the payload
  // is interpreted until the key has vouched for it.
  if (!crypto::Ed25519Verify(publicKey, head, *signature)) return RoomTicketCheck::BadSignature;
  auto payload = crypto::B64UrlDecode(head.substr(kPrefix.size()));
  auto claims = payload ? ParseJson(*payload) : std::nullopt;
  if (!claims || !claims->is_object()) return RoomTicketCheck::Malformed;
  auto user = GetString(*claims, "u");
  auto exp = GetInt(*claims, "exp");
  if (!user || !exp) return RoomTicketCheck::Malformed;
  // A ticket whose expiry equals nowMs is already expired.
  if (*exp <= nowMs) return RoomTicketCheck::Expired;
  if (*user != userId) return RoomTicketCheck::OtherUser;
  return RoomTicketCheck::Ok;
}

std::optional<std::string> FetchRoomTicketKey(const std::string& backendUrl, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  static const std::regex origin(R"(^(http://[^/]+)/?$)");
  std::smatch m;
  if (!std::regex_match(backendUrl, m, origin)) return fail("not an http://HOST:PORT address");
  httplib::Client client(m[1].str());
  // Two seconds to connect and five to read keep an unresponsive backend from holding the caller
  // indefinitely.
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(5, 0);
  auto answer = client.Get(kRoomTicketKeyPath);
  if (!answer) return fail(httplib::to_string(answer.error()));
  if (answer->status != 200) return fail("answer " + std::to_string(answer->status));
  // Each step passes an empty value on, so bad JSON, a missing field and bad base64 all end in the
  // one check below, along with any key that is not the 32 bytes of Ed25519.
  auto body = ParseJson(answer->body);
  auto text = body ? GetString(*body, "publicKey") : std::nullopt;
  auto key = text ? crypto::B64UrlDecode(*text) : std::nullopt;
  if (!key || key->size() != 32) return fail("no public key in the answer");
  return key;
}

}  // namespace svc::backend
