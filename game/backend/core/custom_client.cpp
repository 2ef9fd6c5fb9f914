/*
 * Translates between typed arguments and the JSON of the backend services. Going out, an operation
 * lays its arguments under the service's key names, moves the call options into the client and
 * hands back the call it gets. Coming in, the FromModel functions copy the wanted members out of
 * an answer, so their results do not depend on the answer staying alive. Nothing is kept between
 * calls apart from the client reference.
 */
#include "game/backend/core/custom_client.h"

namespace {

// Returns a copy of the member. An absent key and an explicit null read alike: {} and {"Item":
// null} both give no value, so callers need one check for both.
std::optional<GsJson> Member(const GsJson& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return *it;
}

}  // namespace

GsCall Gs2JobQueue::CustomClient::PushByUserId(svc::backend::CallOptions o, const std::string& namespaceName,
                                               const std::string& userId, const std::vector<JobEntry>& jobs) {
  // Created as an array up front so that an empty job list is sent as [] and not as null.
  GsJson list = GsJson::array();
  // The args stay a JSON text inside the JSON, not a nested object, so whoever reads the job has
  // to parse them a second time, as GiftModel::GetAcquireItem does.
  for (const auto& j : jobs) list.push_back({{"scriptId", j.scriptId}, {"args", j.args}, {"maxTryCount", j.maxTryCount}});
  return client_.jobQueue().pushByUserId({{"namespaceName", namespaceName}, {"userId", userId}, {"jobs", list}},
                                         std::move(o));
}

GsCall Gs2Showcase::CustomClient::DescribeShowcases(svc::backend::CallOptions o, const std::string& namespaceName) {
  return client_.showcase().describeShowcases({{"namespaceName", namespaceName}}, std::move(o));
}

Gs2Showcase::EzDescribeShowcasesResult Gs2Showcase::EzDescribeShowcasesResult::FromModel(const GsJson& result) {
  EzDescribeShowcasesResult out;
  // Member returns a copy, which the if statement keeps alive for the whole loop. A missing or
  // non-list Items leaves the result empty, the same as a list without entries.
  if (auto items = Member(result, "Items"); items && items->is_array())
    for (const auto& i : *items) out.Items.push_back(i);
  return out;
}

GsCall Gs2Script::CustomClient::DescribeScripts(svc::backend::CallOptions o, const std::string& namespaceName) {
  return client_.script().describeScripts({{"namespaceName", namespaceName}}, std::move(o));
}

// There are two levels to check: no result at all means the call failed, while a result whose Item
// is empty means the call succeeded but its answer carried no item.
std::optional<Gs2Inbox::EzSendResult> Gs2Inbox::EzSendResult::FromModel(const GsResult& result) {
  if (!result.ok()) return std::nullopt;
  return EzSendResult{Member(result.value(), "Item")};
}

GsCall Gs2Inbox::CustomClient::Send(svc::backend::CallOptions o, const std::string& namespaceName,
                                    const std::string& userId, const std::string& metadata,
                                    const GsJson& readAcquireActions, std::optional<std::int64_t> expiresAt) {
  // Anything other than an array of actions, null included, is replaced by [], so a message
  // without attachments can be sent by passing a null value.
  GsJson body = {{"namespaceName", namespaceName}, {"userId", userId}, {"metadata", metadata},
                 {"readAcquireActions", readAcquireActions.is_array() ? readAcquireActions : GsJson::array()}};
  // Without an expiry the key is left out altogether instead of being sent as 0 or null.
  if (expiresAt) body["expiresAt"] = *expiresAt;
  return client_.inbox().sendMessageByUserId(std::move(body), std::move(o));
}

// Unlike the operations that name a target user, this body carries no user id.
GsCall Gs2Gateway::CustomClient::SetFirebaseToken(svc::backend::CallOptions o, const std::string& namespaceName,
                                                  const std::string& token) {
  return client_.gateway().setFirebaseToken({{"namespaceName", namespaceName}, {"token", token}}, std::move(o));
}

GsCall Gs2Gateway::CustomClient::SendNotification(svc::backend::CallOptions o, const std::string& namespaceName,
                                                  const std::string& userId, const std::string& subject,
                                                  const std::string& payload, const std::string& sound,
                                                  bool enableTransferMobileNotification) {
  return client_.gateway().sendNotification({{"namespaceName", namespaceName},
                                             {"userId", userId},
                                             {"subject", subject},
                                             {"payload", payload},
                                             {"sound", sound},
                                             {"enableTransferMobileNotification", enableTransferMobileNotification}},
                                            std::move(o));
}

// Takes the same fields as SendNotification except the transfer flag, and calls a separate mobile
// operation instead of asking for a transfer.
GsCall Gs2Gateway::CustomClient::SendMobileNotificationByUserId(svc::backend::CallOptions o,
                                                                const std::string& namespaceName,
                                                                const std::string& userId, const std::string& subject,
                                                                const std::string& payload, const std::string& sound) {
  return client_.gateway().sendMobileNotificationByUserId(
      {{"namespaceName", namespaceName}, {"userId", userId}, {"subject", subject}, {"payload", payload}, {"sound", sound}},
      std::move(o));
}

// A failed call gives no result. On success the four members are read independently, so one of
// them may be absent while the others are filled.
std::optional<Gs2Formation::SetFormResult> Gs2Formation::SetFormResult::FromModel(const GsResult& result) {
  if (!result.ok()) return std::nullopt;
  const GsJson& v = result.value();
  return SetFormResult{Member(v, "Item"), Member(v, "Mold"), Member(v, "MoldModel"), Member(v, "FormModel")};
}

GsCall Gs2Formation::CustomClient::SetForm(svc::backend::CallOptions o, const std::string& namespaceName,
                                           const std::string& userId, const std::string& moldName, int index,
                                           const std::optional<std::vector<Slot>>& slots) {
  GsJson body = {{"namespaceName", namespaceName}, {"userId", userId}, {"moldName", moldName}, {"index", index}};
  // Absent slots and an empty slot list both end up as [], so the request cannot tell the two
  // apart. The slots keep the order of the caller's vector.
  GsJson list = GsJson::array();
  if (slots)
    for (const auto& s : *slots) list.push_back({{"name", s.name}, {"propertyId", s.propertyId}, {"metadata", s.metadata}});
  body["slots"] = list;
  return client_.formation().setFormByUserId(std::move(body), std::move(o));
}

GsCall Gs2Dictionary::CustomClient::AddEntries(svc::backend::CallOptions o, const std::string& namespaceName,
                                               const std::string& userId,
                                               const std::vector<std::string>& entryModelNames) {
  // The vector of names converts directly to a JSON array of strings, in the caller's order and
  // with duplicates kept.
  return client_.dictionary().addEntries(
      {{"namespaceName", namespaceName}, {"userId", userId}, {"entryModelNames", entryModelNames}}, std::move(o));
}
