#pragma once
// The state-changing primitives every grant path shares (sheets, jobs, mail, starter grants):
// wallet, items, limit and mission counters, experience and lottery draws. All run inside the
// caller's transaction; balances move only by conditional statements and every change writes
// a journal row, so per key the journal deltas sum to the stored value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/master_data.h"
#include "services/backend/op_context.h"

namespace svc::backend::grants {

// Shop grants (buys and exchanges) refuse to pass the stacking limit; other grants pass it
// only for multiple-stack models and otherwise stop at it.
enum class GrantKind { Shop, Other };

constexpr int64_t kWalletMax = 99999999;
constexpr int64_t kItemMax = 99999999;

struct Wallet {
  int64_t paid = 0, free = 0, updatedAt = 0;
};
Wallet GetWallet(OpContext& ctx, const std::string& user, int slot);
Wallet Deposit(OpContext& ctx, const std::string& user, int slot, int64_t count, bool paid,
               const std::string& ref);
Wallet Withdraw(OpContext& ctx, const std::string& user, int slot, int64_t count, bool paidOnly,
                const std::string& ref);

struct ItemState {
  int64_t count = 0, expiresAt = 0;
  std::string itemSetId;
};
ItemState GetItem(OpContext& ctx, const std::string& user, const std::string& inventory,
                  const std::string& item);  // unexpired count
ItemState GrantItem(OpContext& ctx, const std::string& user, const InventoryModel& inv,
                    const ItemModel& item, int64_t count, GrantKind kind, const std::string& ref);
ItemState ConsumeItem(OpContext& ctx, const std::string& user, const InventoryModel& inv,
                      const ItemModel& item, int64_t count, const std::string& ref);
// Takes min(count, owned); returns the new count.
ItemState ConsumeUpTo(OpContext& ctx, const std::string& user, const InventoryModel& inv,
                      const ItemModel& item, int64_t count, const std::string& ref);

int64_t LimitCount(OpContext& ctx, const std::string& user, const LimitModel& limit,
                   const std::string& counter);
int64_t CountUp(OpContext& ctx, const std::string& user, const LimitModel& limit,
                const std::string& counter, int64_t value, int64_t maxValue,
                const std::string& ref);
void ResetLimitCounter(OpContext& ctx, const std::string& user, const LimitModel& limit,
                       const std::string& counter, const std::string& ref);

int64_t MissionValue(OpContext& ctx, const std::string& user, const std::string& ns,
                     const CounterModel& counter);
int64_t MissionAdd(OpContext& ctx, const std::string& user, const std::string& ns,
                   const CounterModel& counter, int64_t value, const std::string& ref);
int64_t MissionRaiseTo(OpContext& ctx, const std::string& user, const std::string& ns,
                       const CounterModel& counter, int64_t value, const std::string& ref);

struct ExpStatus {
  int64_t exp = 0, rank = 1, rankCap = 1;
};
int64_t RankFor(const ExperienceModel& model, int64_t total, int64_t cap);
ExpStatus GetExp(OpContext& ctx, const std::string& user, const ExperienceModel& model,
                 const std::string& propertyId);
ExpStatus AddExp(OpContext& ctx, const std::string& user, const ExperienceModel& model,
                 const std::string& propertyId, int64_t value, const std::string& ref);
// The first season event in period, in authored order; empty when none.
std::string CurrentSeason(const MasterData& md, int64_t now);

// Draws `count` prizes and grants them; {"items":[{"prizeId","acquireActions":[…]}]}.
Json Draw(OpContext& ctx, const std::string& user, const LotteryModel& lottery, int64_t count,
          const std::string& ref);

// The integer in a request: a JSON integer or its decimal text (after placeholders).
std::optional<int64_t> ReqInt(const Json& request, const char* key);

// A user's copy of an action: pushed job args become JSON text with the user's id.
Json UserRequest(const Action& a, const std::string& user);
Json ActionRecord(const std::string& action, const Json& request);  // {"Action","Request"}

// Effects of one acquire or consume action, applied `units` times; the result as 5.5 lists.
struct PushedJob {
  std::string scriptId, args;
  Json result;
};
Json ApplyAcquire(OpContext& ctx, const std::string& user, const std::string& action,
                  const Json& request, int64_t units, GrantKind kind, const std::string& ref,
                  std::vector<PushedJob>* pushed);
Json ApplyConsume(OpContext& ctx, const std::string& user, const std::string& action,
                  const Json& request, int64_t units, const std::string& ref);

// Mission rewards: whether a task was received this period, the receive checks
// (unavailable / duplicate) and the mark.
bool TaskReceived(OpContext& ctx, const std::string& user, const MissionNamespace& ns,
                  const MissionGroup& group, const TaskModel& task);
void CheckReceivable(OpContext& ctx, const std::string& user, const MissionNamespace& ns,
                     const MissionGroup& group, const TaskModel& task);
void MarkReceived(OpContext& ctx, const std::string& user, const MissionNamespace& ns,
                  const MissionGroup& group, const TaskModel& task);

// Internal job scripts (only inside push actions).
Json RunInternalScript(OpContext& ctx, const std::string& user, const std::string& script,
                       const Json& args, const std::string& ref);

}  // namespace svc::backend::grants
