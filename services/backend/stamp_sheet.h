#pragma once
// Signed stamp sheets: "ss1." + b64url(payload) + "." + b64url(HMAC-SHA256(key, "ss1." +
// b64url(payload))). Issued by buys, exchanges, mail reads and mission rewards, stored at issue
// (hash of the payload), run at most once per txId in one transaction; later runs answer the
// stored completion.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/json_util.h"
#include "services/backend/op_context.h"

namespace svc::backend {

struct SheetAction {
  std::string action;
  Json request;  // object, placeholders already filled
};

struct SheetPayload {
  std::string txId, userId, kind, namespaceName, keyId;
  int64_t units = 1;
  std::vector<SheetAction> consumeActions, acquireActions;
  Json ref = Json::object();
  int64_t issuedAt = 0, expiresAt = 0;
};

Json SheetPayloadJson(const SheetPayload& p);
// Verifies the format and MAC and reads the payload. Nothing for anything else; never throws.
std::optional<SheetPayload> DecodeStampSheet(std::string_view text, std::string_view key);
std::string EncodeStampSheet(const SheetPayload& p, std::string_view key);

// Stores and signs a new sheet for the acting user.
std::string IssueStampSheet(OpContext& ctx, const std::string& kind, int64_t units,
                            std::vector<SheetAction> consume, std::vector<SheetAction> acquire,
                            Json ref);

// distributor.runStampSheet: {Action, Result}.
Json RunStampSheet(OpContext& ctx, const std::string& text, const std::string& keyId);

// Job script ids of the report jobs that follow a sheet.
inline constexpr const char* kReportDraw = "execute_lottery_draw_by_user_id";
inline constexpr const char* kReportCounter = "execute_mission_increase_counter_by_user_id";
void QueueReportJob(OpContext& ctx, const std::string& user, const std::string& scriptId,
                    const std::string& args, const Json& result);

}  // namespace svc::backend
