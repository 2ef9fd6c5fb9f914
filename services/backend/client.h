#pragma once
// svc::backend::Client: the SDK the game's backend code calls. One method per service
// operation on a per-service accessor (client.inventory().listItemSets(body)); each returns a
// Call<Json> that completes only inside Client::Pump(), on the thread that pumps (the game's
// main thread), never in the Pump cycle it was made in, in due-time order. Sessions renew
// silently from the kept credentials. Push messages arrive on a receive thread and go to the
// push handler; PushInbox hands them to the main thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/backend/errors.h"
#include "services/backend/json_util.h"
#include "services/backend/push_hub.h"
#include "services/backend/transport.h"

namespace svc::backend {

template <class T>
class Result {
 public:
  Result() : error_(BackendError::NoInternet("pending")) {}
  static Result Ok(T value) {
    Result r;
    r.value_ = std::move(value);
    return r;
  }
  static Result Err(BackendError error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }
  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  const BackendError& error() const { return error_; }

 private:
  std::optional<T> value_;
  BackendError error_;
};

namespace detail {
struct CallState;
}

// A pending backend call. Copies share the same call.
template <class T>
class Call {
 public:
  Call() = default;
  explicit Call(std::shared_ptr<detail::CallState> s) : state_(std::move(s)) {}
  bool done() const;
  const Result<T>& result() const;
  // Discards the answer: the call never completes (the service may still have executed it,
  // which is why guarded requests carry a request id).
  void cancel();
  bool valid() const { return state_ != nullptr; }

 private:
  std::shared_ptr<detail::CallState> state_;
};

struct CallOptions {
  std::string requestId;  // 32 hex digits; empty: the SDK makes one
  // Runs in Pump() right after the call completes (optional).
  std::function<void(const Result<Json>&)> onDone;
};

struct Session {
  std::string accessToken, userId;
  int64_t expiresAt = 0;
};

struct ClientOptions {
  std::string clientId, clientSecret;
  std::string accountNamespace = "account";
  std::function<int64_t()> clock;         // UTC ms; required (the engine's time, or a test's)
  std::function<uint64_t()> frameSource;  // optional frame counter; default counts Pump calls
  int64_t timeoutMs = 40000;              // >= 40 s, so the game's 30-s guard decides
  int64_t renewBeforeMs = 5 * 60000;
};

// A mutex-guarded queue for push messages: the handler appends on the receive thread, the
// main thread drains once per frame.
class PushInbox {
 public:
  void Push(PushMessage m);
  std::vector<PushMessage> Drain();

 private:
  std::mutex mutex_;
  std::vector<PushMessage> queue_;
};

class Client;

class ServiceApi {
 public:
  ServiceApi(Client& client, const char* service) : client_(client), service_(service) {}
  Call<Json> Invoke(const char* operation, Json body, CallOptions options);

 private:
  Client& client_;
  const char* service_;
};

#define SVC_BACKEND_OP(name) \
  Call<Json> name(Json body = Json::object(), CallOptions o = {}) { return Invoke(#name, std::move(body), std::move(o)); }

class AccountApi : public ServiceApi {
 public:
  explicit AccountApi(Client& c) : ServiceApi(c, "account") {}
  SVC_BACKEND_OP(create)
  SVC_BACKEND_OP(authenticate)
  SVC_BACKEND_OP(signOut)
  SVC_BACKEND_OP(issueRoomTicket)
  SVC_BACKEND_OP(addTakeOverSetting)
  SVC_BACKEND_OP(deleteTakeOverSetting)
  SVC_BACKEND_OP(doTakeOver)
};
class GatewayApi : public ServiceApi {
 public:
  explicit GatewayApi(Client& c) : ServiceApi(c, "gateway") {}
  SVC_BACKEND_OP(setUserId)
  SVC_BACKEND_OP(setFirebaseToken)
  SVC_BACKEND_OP(sendNotification)
  SVC_BACKEND_OP(sendMobileNotificationByUserId)
};
class FriendApi : public ServiceApi {
 public:
  explicit FriendApi(Client& c) : ServiceApi(c, "friend") {}
  SVC_BACKEND_OP(sendRequest)
  SVC_BACKEND_OP(deleteRequest)
  SVC_BACKEND_OP(reject)
  SVC_BACKEND_OP(accept)
  SVC_BACKEND_OP(deleteFriend)
  SVC_BACKEND_OP(registerBlackList)
  SVC_BACKEND_OP(unregisterBlackList)
  SVC_BACKEND_OP(describeFriends)
  SVC_BACKEND_OP(describeSendRequests)
  SVC_BACKEND_OP(describeReceiveRequests)
  SVC_BACKEND_OP(getBlackList)
  SVC_BACKEND_OP(updateProfile)
  SVC_BACKEND_OP(getProfile)
  SVC_BACKEND_OP(getPublicProfile)
};
class InboxApi : public ServiceApi {
 public:
  explicit InboxApi(Client& c) : ServiceApi(c, "inbox") {}
  SVC_BACKEND_OP(describeMessages)
  SVC_BACKEND_OP(readMessage)
  SVC_BACKEND_OP(deleteMessage)
  SVC_BACKEND_OP(receiveGlobalMessage)
  SVC_BACKEND_OP(sendMessageByUserId)
};
class InventoryApi : public ServiceApi {
 public:
  explicit InventoryApi(Client& c) : ServiceApi(c, "inventory") {}
  SVC_BACKEND_OP(listItemModels)
  SVC_BACKEND_OP(listItemSets)
  SVC_BACKEND_OP(consumeItemSet)
};
class MoneyApi : public ServiceApi {
 public:
  explicit MoneyApi(Client& c) : ServiceApi(c, "money") {}
  SVC_BACKEND_OP(getWallet)
};
class ShowcaseApi : public ServiceApi {
 public:
  explicit ShowcaseApi(Client& c) : ServiceApi(c, "showcase") {}
  SVC_BACKEND_OP(describeShowcases)
  SVC_BACKEND_OP(buy)
};
class ExchangeApi : public ServiceApi {
 public:
  explicit ExchangeApi(Client& c) : ServiceApi(c, "exchange") {}
  SVC_BACKEND_OP(listRateModels)
  SVC_BACKEND_OP(exchange)
};
class LotteryApi : public ServiceApi {
 public:
  explicit LotteryApi(Client& c) : ServiceApi(c, "lottery") {}
  SVC_BACKEND_OP(listLotteryModels)
  SVC_BACKEND_OP(listProbabilities)
};
class LimitApi : public ServiceApi {
 public:
  explicit LimitApi(Client& c) : ServiceApi(c, "limit") {}
  SVC_BACKEND_OP(listLimitModels)
  SVC_BACKEND_OP(listCounters)
};
class MissionApi : public ServiceApi {
 public:
  explicit MissionApi(Client& c) : ServiceApi(c, "mission") {}
  SVC_BACKEND_OP(listCounterModels)
  SVC_BACKEND_OP(listMissionGroupModels)
  SVC_BACKEND_OP(listMissionTaskModels)
  SVC_BACKEND_OP(listCounters)
  SVC_BACKEND_OP(listCompletes)
  SVC_BACKEND_OP(receiveRewards)
};
class ExperienceApi : public ServiceApi {
 public:
  explicit ExperienceApi(Client& c) : ServiceApi(c, "experience") {}
  SVC_BACKEND_OP(listExperienceModels)
  SVC_BACKEND_OP(listStatuses)
};
class RankingApi : public ServiceApi {
 public:
  explicit RankingApi(Client& c) : ServiceApi(c, "ranking") {}
  SVC_BACKEND_OP(putScore)
  SVC_BACKEND_OP(describeRankings)
  SVC_BACKEND_OP(getRanking)
  SVC_BACKEND_OP(describeNearRankings)
};
class ScheduleApi : public ServiceApi {
 public:
  explicit ScheduleApi(Client& c) : ServiceApi(c, "schedule") {}
  SVC_BACKEND_OP(describeEvents)
};
class VersionApi : public ServiceApi {
 public:
  explicit VersionApi(Client& c) : ServiceApi(c, "version") {}
  SVC_BACKEND_OP(listVersionModels)
  SVC_BACKEND_OP(accept)
};
class DictionaryApi : public ServiceApi {
 public:
  explicit DictionaryApi(Client& c) : ServiceApi(c, "dictionary") {}
  SVC_BACKEND_OP(listEntries)
  SVC_BACKEND_OP(addEntries)
};
class FormationApi : public ServiceApi {
 public:
  explicit FormationApi(Client& c) : ServiceApi(c, "formation") {}
  SVC_BACKEND_OP(getForm)
  SVC_BACKEND_OP(setFormByUserId)
};
class ScriptApi : public ServiceApi {
 public:
  explicit ScriptApi(Client& c) : ServiceApi(c, "script") {}
  SVC_BACKEND_OP(describeScripts)
};
class JobQueueApi : public ServiceApi {
 public:
  explicit JobQueueApi(Client& c) : ServiceApi(c, "jobQueue") {}
  SVC_BACKEND_OP(pushByUserId)
  SVC_BACKEND_OP(run)
};
class DistributorApi : public ServiceApi {
 public:
  explicit DistributorApi(Client& c) : ServiceApi(c, "distributor") {}
  SVC_BACKEND_OP(runStampSheet)
};

#undef SVC_BACKEND_OP

class Client {
 public:
  Client(std::shared_ptr<Transport> transport, ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Completes due calls (and times out silent ones) on the calling thread.
  void Pump();
  // Revokes the session and its push connection, joins the receive thread, drops pending
  // calls and forgets the credentials; no callback follows. The client can log in again.
  void Close();

  // Push: the handler runs on the receive thread in arrival order (keep it to an append).
  // EnablePush opens the channel now if a session exists, else right after the next login.
  void SetPushHandler(std::function<void(const PushMessage&)> handler);
  void EnablePush();
  bool restDisconnected() const { return restDisconnected_.load(); }
  bool pushDisconnected() const { return pushDisconnected_.load(); }

  std::optional<Session> session() const;
  // Credentials for silent renewal (kept automatically after a successful authenticate).
  void SetCredentials(const std::string& keyId, const std::string& userId,
                      const std::string& password);
  static std::string NewRequestId();
  const ClientOptions& options() const { return options_; }
  std::size_t pendingCalls() const;

  AccountApi& account() { return account_; }
  GatewayApi& gateway() { return gateway_; }
  FriendApi& friends() { return friends_; }
  InboxApi& inbox() { return inbox_; }
  InventoryApi& inventory() { return inventory_; }
  MoneyApi& money() { return money_; }
  ShowcaseApi& showcase() { return showcase_; }
  ExchangeApi& exchange() { return exchange_; }
  LotteryApi& lottery() { return lottery_; }
  LimitApi& limit() { return limit_; }
  MissionApi& mission() { return mission_; }
  ExperienceApi& experience() { return experience_; }
  RankingApi& ranking() { return ranking_; }
  ScheduleApi& schedule() { return schedule_; }
  VersionApi& version() { return version_; }
  DictionaryApi& dictionary() { return dictionary_; }
  FormationApi& formation() { return formation_; }
  ScriptApi& script() { return script_; }
  JobQueueApi& jobQueue() { return jobQueue_; }
  DistributorApi& distributor() { return distributor_; }

 private:
  friend class ServiceApi;
  Call<Json> Start(const char* service, const char* operation, Json body, CallOptions options);
  void Send(const std::shared_ptr<detail::CallState>& state);
  void OnAnswer(const std::shared_ptr<detail::CallState>& state, WireAnswer answer);
  void Finish(const std::shared_ptr<detail::CallState>& state, Result<Json> result,
              int64_t delayMs);
  void Renew(std::function<void(std::optional<BackendError>)> then);
  void OpenPushLocked(const std::string& token);
  void StopPush();
  void ReceiveLoop(std::shared_ptr<PushChannel> channel, std::shared_ptr<std::atomic<bool>> stop);
  uint64_t Frame() const;

  std::shared_ptr<Transport> transport_;
  ClientOptions options_;
  std::shared_ptr<std::atomic<bool>> alive_;

  mutable std::mutex mutex_;
  std::optional<Session> session_;
  struct Credentials {
    std::string keyId, userId, password;
  };
  std::optional<Credentials> credentials_;
  bool renewing_ = false;
  std::vector<std::function<void(std::optional<BackendError>)>> renewWaiters_;
  std::vector<std::shared_ptr<detail::CallState>> pending_;
  uint64_t nextSeq_ = 1;
  uint64_t pumpCount_ = 0;

  std::mutex pushMutex_;     // channel and thread
  std::mutex handlerMutex_;  // the handler alone, so the receive thread never waits on a join
  bool pushWanted_ = false;
  std::function<void(const PushMessage&)> pushHandler_;
  std::shared_ptr<PushChannel> channel_;
  std::shared_ptr<std::atomic<bool>> pushStop_;
  std::thread receiveThread_;

  std::atomic<bool> restDisconnected_{false};
  std::atomic<bool> pushDisconnected_{false};

  AccountApi account_{*this};
  GatewayApi gateway_{*this};
  FriendApi friends_{*this};
  InboxApi inbox_{*this};
  InventoryApi inventory_{*this};
  MoneyApi money_{*this};
  ShowcaseApi showcase_{*this};
  ExchangeApi exchange_{*this};
  LotteryApi lottery_{*this};
  LimitApi limit_{*this};
  MissionApi mission_{*this};
  ExperienceApi experience_{*this};
  RankingApi ranking_{*this};
  ScheduleApi schedule_{*this};
  VersionApi version_{*this};
  DictionaryApi dictionary_{*this};
  FormationApi formation_{*this};
  ScriptApi script_{*this};
  JobQueueApi jobQueue_{*this};
  DistributorApi distributor_{*this};
};

// ---- Call implementation ----------------------------------------------------------------

namespace detail {
struct CallState {
  uint64_t seq = 0;
  WireRequest request;
  bool sessionCall = true;
  bool renewed = false;
  int64_t deadline = 0;
  uint64_t frameStamp = 0;
  // Guarded by the owning client's mutex until `done` is published.
  bool answered = false;
  int64_t due = 0;
  std::atomic<bool> done{false};
  std::atomic<bool> cancelled{false};
  Result<Json> result;
  std::function<void(const Result<Json>&)> onDone;
};
}  // namespace detail

template <class T>
bool Call<T>::done() const {
  return state_ && state_->done.load(std::memory_order_acquire);
}
template <class T>
const Result<T>& Call<T>::result() const {
  return state_->result;
}
template <class T>
void Call<T>::cancel() {
  if (state_) state_->cancelled.store(true);
}

}  // namespace svc::backend
