#pragma once
// Master data: content/backend/*.json read at start or on a control-API reload, validated
// strictly (an unknown key is an error naming the file and JSON path), and kept as one
// immutable snapshot that is swapped whole. Operations only ever read a snapshot.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/json_util.h"
#include "services/backend/periods.h"

namespace svc::backend {

struct Action {
  std::string action;
  Json request;  // object; values may be whole-string placeholders "#{key}"
};

struct ClientInfo {
  std::string clientId;
  std::string secretSha256;  // hex
};

struct VersionTriple {
  int64_t current = 0, warning = 0, error = 0;  // as numbers: major*10000 + minor*100 + micro
};

struct BackendSettings {
  std::vector<ClientInfo> clients;
  std::string accountNamespace = "account";
  std::vector<std::string> accountKeyIds;
  std::string stampKeyId;
  std::string currentAccessMode, globalAccessPoint, gptModelName;
  std::vector<std::string> missionMenu, rankingMenu, rouletteMenu;
  bool maintenance = false;
  std::string maintenanceJp, maintenanceEn;
  int64_t photonRegionVersion = 1;
  VersionTriple build;
  int64_t userDataVersion = 1;
};

struct EventModel {
  std::string name, type;
  int64_t begin = 0, end = 0;
};

struct ItemModel {
  std::string name, catalogueId;
  int64_t stackingLimit = 1;
  bool allowMultipleStacks = false;
  int sortValue = 0;
  int64_t expiresInSeconds = 0;
  std::vector<std::string> tags;
  bool HasTag(const std::string& t) const;
};

struct InventoryModel {
  std::string name;
  std::vector<ItemModel> items;
  const ItemModel* Find(const std::string& item) const;
};

struct SalesItem {
  std::string name;
  Json metadata;  // object
  std::vector<Action> consumeActions, acquireActions;
};

struct DisplayItem {
  std::string displayItemId, salesPeriodEvent;
  SalesItem salesItem;
};

struct ShowcaseModel {
  std::string name, salesPeriodEvent;
  Json metadata;
  std::vector<DisplayItem> displayItems;
  const DisplayItem* Find(const std::string& id) const;
};

struct PlaceholderScope {  // the "#{itemName}" of a rate
  std::string inventory;
  std::string tag;  // empty: any item of the inventory
};

struct RateModel {
  std::string name;
  Json metadata;
  std::optional<PlaceholderScope> itemName;
  std::vector<Action> consumeActions, acquireActions;
};

struct Prize {
  std::string prizeId;
  int64_t weight = 0;
  std::vector<Action> acquireActions;
};

struct LotteryModel {
  std::string name, prizeTable;
  std::vector<std::string> pickupPrizes;
  bool jobDrawable = false;
};

struct PrizeTable {
  std::string name;
  std::vector<Prize> prizes;
  int64_t totalWeight = 0;
};

struct LimitModel {
  std::string name;
  Json metadata;
  ResetRule reset;
  std::vector<std::string> counters;
};

struct CounterModel {
  std::string name;
  Json metadata;
  ResetRule reset;
  std::string challengePeriodEvent;
};

struct TaskModel {
  std::string name;
  Json metadata;
  std::string counterName;
  int64_t targetValue = 0;
  std::vector<Action> completeAcquireActions;
  std::string challengePeriodEvent, premiseTask;
};

struct MissionGroup {
  std::string name;
  Json metadata;
  ResetRule reset;
  std::vector<TaskModel> tasks;
  const TaskModel* Find(const std::string& task) const;
};

struct MissionNamespace {
  std::string name;
  std::vector<CounterModel> counters;
  std::vector<MissionGroup> groups;
  const CounterModel* FindCounter(const std::string& name) const;
  const MissionGroup* FindGroup(const std::string& name) const;
};

struct ExperienceModel {
  std::string name;
  Json metadata;
  int64_t defaultExperience = 0, defaultRankCap = 1, maxRankCap = 1;
  std::vector<int64_t> thresholds;
};

struct NpcScore {
  std::string userId;
  int64_t score = 0;
  Json metadata;
};

struct RankingCategory {
  std::string name, event;
  int64_t maxScore = 0, maxIncrease = 0;  // 0: unbounded increase
  // What play can add per minute since the player's last put (0: no such bound).
  int64_t maxIncreasePerMinute = 0;
  std::vector<NpcScore> npcs;
};

struct MoldModel {
  std::string name;
  int64_t capacity = 1;
  std::string formName;
  std::map<std::string, int64_t> slotLimits;  // slot name -> max count
  std::vector<std::string> slotOrder;
};

struct GlobalMessage {
  std::string name;
  Json metadata;
  std::vector<Action> readAcquireActions;
  int64_t begin = 0, end = 0, expiresInSeconds = 0;
};

struct StarterMail {
  Json metadata;
  std::vector<Action> readAcquireActions;
  int64_t expiresInSeconds = 0;
};

struct StoreKey {
  std::string keyId, publicKey;  // raw 32 bytes
};

// Per-script rules of the client-pushable job scripts (jobs.json).
struct GrantRule {
  std::string namespaceName;  // mission scripts
  std::string name;           // item, counter, lottery
  int64_t maxPerJob = 0, perDay = 0, perPeriod = 0, debugMaxPerJob = 0;
  std::string mode;  // SetMissionCounter: "bits" or "max"
  int64_t max = 0;
  std::string starsOf;  // "max" counters that total the stars of a stage's levels
};

struct JobRules {
  std::vector<GrantRule> acquireItem, addMissionCounter, setMissionCounter, drawLottery;
  std::vector<std::string> consumeInventories;
  std::string expName;
  int64_t expMaxPerJob = 1000, expPerDay = 0, expGraceMs = 600000;
  const GrantRule* Find(const std::vector<GrantRule>& list, const std::string& ns,
                        const std::string& name) const;
};

struct MasterData {
  BackendSettings backend;
  std::vector<EventModel> events;
  std::vector<InventoryModel> inventories;
  std::vector<ShowcaseModel> showcases;
  std::vector<RateModel> rates;
  std::vector<LotteryModel> lotteries;
  std::vector<PrizeTable> prizeTables;
  std::vector<LimitModel> limits;
  std::vector<MissionNamespace> missions;
  std::vector<ExperienceModel> experiences;
  std::vector<RankingCategory> rankings;
  std::vector<std::string> dictionary;
  std::vector<MoldModel> molds;
  std::vector<GlobalMessage> globalMessages;
  std::vector<Action> starterGrants;
  std::vector<StarterMail> starterMails;
  std::vector<std::string> storeProducts;
  std::vector<StoreKey> storeKeys;
  JobRules jobs;
  // content hash per service file ("showcase", "inbox", …), for the version numbers
  std::map<std::string, std::string> contentSha;

  const EventModel* FindEvent(const std::string& name) const;
  const InventoryModel* FindInventory(const std::string& name) const;
  const ShowcaseModel* FindShowcase(const std::string& name) const;
  const RateModel* FindRate(const std::string& name) const;
  const LotteryModel* FindLottery(const std::string& name) const;
  const PrizeTable* FindPrizeTable(const std::string& name) const;
  const LimitModel* FindLimit(const std::string& name) const;
  const MissionNamespace* FindMission(const std::string& ns) const;
  const ExperienceModel* FindExperience(const std::string& name) const;
  const RankingCategory* FindRanking(const std::string& name) const;
  const MoldModel* FindMold(const std::string& name) const;
  bool EventInPeriod(const std::string& name, int64_t now) const;  // empty name: true
};

// Loads and validates a content/backend folder. On failure, nothing and an error that names
// the file and the JSON path.
std::shared_ptr<const MasterData> LoadMasterData(const std::string& dir, std::string* error);

// "1.2.3" -> 10203; nothing for malformed text.
std::optional<int64_t> ParseVersionText(const std::string& text);
// "2024-01-31T00:00:00Z" -> UTC ms; nothing for malformed text.
std::optional<int64_t> ParseUtcTime(const std::string& text);

// Resource ids: "bk:{namespace}:{kind}:{name}".
std::string ResourceId(const std::string& ns, const std::string& kind, const std::string& name);

// Placeholder keys clients may fill (5.6).
bool IsPlaceholderKey(const std::string& key);
// "#{key}" -> key; nothing for any other value.
std::optional<std::string> PlaceholderOf(const Json& value);

}  // namespace svc::backend
