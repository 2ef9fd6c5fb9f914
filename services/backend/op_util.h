#pragma once
// Helpers shared by the operation tables.
#include <cstdint>
#include <string>
#include <vector>

#include "services/backend/op_context.h"

namespace svc::backend {

bool UserExists(OpContext& ctx, const std::string& userId);
// "user:<id>" issuers and the player-card name used to stamp invitations.
std::string CardName(OpContext& ctx, const std::string& userId);
bool Blocks(OpContext& ctx, const std::string& blocker, const std::string& target);
bool AreFriends(OpContext& ctx, const std::string& a, const std::string& b);
bool Pending(OpContext& ctx, const std::string& from, const std::string& to);

// A user named in the request must be the caller or absent: else an audit row and forbidden.
void RequireSelf(OpContext& ctx, const std::optional<std::string>& named, const char* what);

// Paging: the token is a decimal offset.
int64_t PageOffset(const std::optional<std::string>& token);
std::string NextPageToken(int64_t offset, int64_t returned, int64_t total);

// Quota windows (quota table): current use of `key` in the window holding `now`.
int64_t QuotaUsed(OpContext& ctx, const std::string& key, int64_t windowMs);
void QuotaAdd(Db& db, const std::string& key, int64_t windowStart, int64_t amount);
int64_t WindowStart(int64_t now, int64_t windowMs);

Json ListOf(Json items);                                  // {"Items":[…]}
Json ListOf(Json items, const std::string& nextPageToken);  // {"Items":[…],"NextPageToken"}
// The page of `rows` from `offset`, at most `limit` long, with the token of the next page.
Json PageOf(const std::vector<Json>& rows, int64_t offset, int64_t limit);
Json ItemOf(Json item);                                   // {"Item":{…}}
Json ActionsRecord(const std::vector<Action>& actions);   // [{"Action","Request"}] as authored
std::string EventId(const std::string& eventName);        // "" for none

}  // namespace svc::backend
