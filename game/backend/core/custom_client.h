#pragma once
// The game's own backend operations beside the client's standard ones: operations by user id
// (pushing jobs, sending mail and notifications, storing forms, adding dictionary entries),
// raw list reads and the push-token registration. One extension client per service, all over
// the manager's backend client; CustomClient bundles them. Each operation starts the call and
// returns it pending; none interprets errors (the request guard does).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"
#include "game/playerdata/form_slot.h"

namespace Gs2JobQueue {
// A job as pushed: the script's resource id, its argument JSON text and the tries allowed.
struct JobEntry {
  std::string scriptId;
  std::string args;
  int maxTryCount = 1;
};
class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client) : client_(client) {}
  GsCall PushByUserId(svc::backend::CallOptions o, const std::string& namespaceName, const std::string& userId,
                      const std::vector<JobEntry>& jobs);

 private:
  svc::backend::Client& client_;
};
}  // namespace Gs2JobQueue

namespace Gs2Showcase {
class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client) : client_(client) {}
  GsCall DescribeShowcases(svc::backend::CallOptions o, const std::string& namespaceName);

 private:
  svc::backend::Client& client_;
};
struct EzDescribeShowcasesResult {
  std::vector<GsJson> Items;
  static EzDescribeShowcasesResult FromModel(const GsJson& result);
};
}  // namespace Gs2Showcase

namespace Gs2Script {
class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client) : client_(client) {}
  GsCall DescribeScripts(svc::backend::CallOptions o, const std::string& namespaceName);

 private:
  svc::backend::Client& client_;
};
}  // namespace Gs2Script

namespace Gs2Inbox {
struct EzSendResult {
  std::optional<GsJson> Item;
  static std::optional<EzSendResult> FromModel(const GsResult& result);
};
class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client) : client_(client) {}
  GsCall Send(svc::backend::CallOptions o, const std::string& namespaceName, const std::string& userId,
              const std::string& metadata, const GsJson& readAcquireActions, std::optional<std::int64_t> expiresAt);

 private:
  svc::backend::Client& client_;
};
}  // namespace Gs2Inbox

namespace Gs2Gateway {
class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client) : client_(client) {}
  GsCall SetFirebaseToken(svc::backend::CallOptions o, const std::string& namespaceName, const std::string& token);
  GsCall SendNotification(svc::backend::CallOptions o, const std::string& namespaceName, const std::string& userId,
                          const std::string& subject, const std::string& payload, const std::string& sound,
                          bool enableTransferMobileNotification);
  GsCall SendMobileNotificationByUserId(svc::backend::CallOptions o, const std::string& namespaceName,
                                        const std::string& userId, const std::string& subject,
                                        const std::string& payload, const std::string& sound);

 private:
  svc::backend::Client& client_;
};
}  // namespace Gs2Gateway

namespace Gs2Formation {
// The stored form with its mold and models, each absent when the answer lacks it.
struct SetFormResult {
  std::optional<GsJson> Item, Mold, MoldModel, FormModel;
  static std::optional<SetFormResult> FromModel(const GsResult& result);
};
class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client) : client_(client) {}
  GsCall SetForm(svc::backend::CallOptions o, const std::string& namespaceName, const std::string& userId,
                 const std::string& moldName, int index, const std::optional<std::vector<Slot>>& slots);

 private:
  svc::backend::Client& client_;
};
}  // namespace Gs2Formation

namespace Gs2Dictionary {
class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client) : client_(client) {}
  GsCall AddEntries(svc::backend::CallOptions o, const std::string& namespaceName, const std::string& userId,
                    const std::vector<std::string>& entryModelNames);

 private:
  svc::backend::Client& client_;
};
}  // namespace Gs2Dictionary

class CustomClient {
 public:
  explicit CustomClient(svc::backend::Client& client)
      : Inbox(client), Showcase(client), Formation(client), Gateway(client), Job(client), Script(client),
        Dictionary(client) {}
  Gs2Inbox::CustomClient Inbox;
  Gs2Showcase::CustomClient Showcase;
  Gs2Formation::CustomClient Formation;
  Gs2Gateway::CustomClient Gateway;
  Gs2JobQueue::CustomClient Job;
  Gs2Script::CustomClient Script;
  Gs2Dictionary::CustomClient Dictionary;
};
