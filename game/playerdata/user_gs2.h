#pragma once
// The saved record of the player's backend state: installation id, account and takeover
// credentials, coins, the local copies of backend data the service wrappers read at login, and
// the versions that tell which copies are out of date. The two passwords are kept only in the
// platform's protected form in the file and never reach the log.
#include <cstdint>
#include <string>
#include <vector>

#include "game/backend/core/gs_dictionary.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_version.h"
#include "game/backend/services/gs_exchange.h"
#include "game/backend/core/gs_experience.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/services/gs_inbox.h"
#include "game/backend/services/gs_inventory.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/services/gs_lottery.h"
#include "game/backend/core/gs_mission.h"
#include "game/backend/services/gs_ranking.h"
#include "game/backend/services/gs_showcase.h"
#include "game/playerdata/int_value.h"
#include "game/playerdata/single_level_data.h"
#include "game/playerdata/user_backup_base.h"

// A password held in memory as given and written only in protected form. A readable value met
// in a loaded record is taken over and written back protected at the next save. The protected
// text as loaded is written back unchanged until a new value is set, so a key that cannot be
// read for one run (the value then reads as empty) never costs the stored password.
class SecretText {
 public:
  const std::string& value() const { return value_; }
  void value(std::string v) {
    value_ = std::move(v);
    stored_.clear();
  }
  bool empty() const { return value_.empty(); }
  // Set when the last read met the secret in readable form (an older or foreign file).
  bool wasReadable() const { return wasReadable_; }

  RecordJson::Json ToJsonValue() const;
  static bool CheckJsonValue(const RecordJson::Json& j, std::string& error);
  void AssignJsonValue(const RecordJson::Json& j);

 private:
  std::string value_;
  std::string stored_;  // the protected text last read, while value_ is still what it holds
  bool wasReadable_ = false;
};

// The backend client's account record.
struct GsAccountData {
  std::string UserId;
  SecretText Password;
  std::int64_t CreatedAt = 0;
  template <class V> void Fields(V& v) {
    v("UserId", UserId);
    v("Password", Password);
    v("CreatedAt", CreatedAt);
  }
};

// The backend client's wallet record.
struct GsWalletData {
  int Slot = 0;
  int Paid = 0;
  int Free = 0;
  std::int64_t UpdatedAt = 0;
  template <class V> void Fields(V& v) {
    v("Slot", Slot);
    v("Paid", Paid);
    v("Free", Free);
    v("UpdatedAt", UpdatedAt);
  }
};

class UserGs2 : public UserBackupBase {
 public:
  static constexpr const char* kIdAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

  std::string identifyID;
  GsAccountData account;
  GsAccountData takeover;
  IntValue coin;
  GsWalletData coinBreakdown;
  GsMission::MissionData masterMission;
  GsMission::MissionData singleMission;
  std::vector<GsShowcase::Showcase> showcaseList;
  std::vector<GsShowcase::DisplayShowcase> displayShowcaseList;
  std::vector<GsInventory::InventoryData> inventoryList;
  std::vector<RecordJson::Json> statusModels;  // kept in the service's own form
  std::vector<GsExperience::EzStatus> statusList;
  std::vector<GsSchedule::EventData> currentEvents;
  std::vector<GsFriend::UserProfile> cashedUserProfile;
  GsFriend::FriendData playedPlayers;
  GsFriend::FriendData blackPlayrs;
  GsFriend::FriendData friendListCash;
  GsFriend::FriendData sendFriendListCash;
  GsFriend::FriendData recvFriendListCash;
  std::vector<GsRanking::RankingData> rankingCashList;
  std::vector<GsRanking::SelfRankData> selfRankList;
  SingleLevelData singleClearData;
  GsInbox::GlobalMailData globalMail;
  GsInbox::PersonalMailData personalMail;
  GsLottery::LotteryData lotteryData;
  std::vector<GsLottery::LotteryModelData> lotteryModelList;
  std::vector<GsJob::ScriptData> scriptList;
  GsDictionary::EntryData masterFlags;
  std::vector<GsLimit::CounterData> counterDataList;
  std::vector<GsExchange::EzRateModel> exchangeRateModelList;
  std::int64_t masterVersion = 0;
  std::int64_t userDataVersion = 0;
  int localVersion = 0;
  int bundleVersion = 0;
  GsVersion::Versions versions;
  bool isTakeover = false;

  static UserGs2* instance();
  std::string backupKey() const override { return "userGs2"; }

  const std::string& userId() const { return account.UserId; }
  bool IsAccountRegistered() const { return !account.UserId.empty(); }
  bool isRegistTakeover() const { return !takeover.UserId.empty(); }
  int userIdHashCode() const { return GetTextHash(userId()); }
  std::string displayUserId() const { return GetDisplayUserId(userId(), 8); }
  static std::string GetDisplayUserId(const std::string& userId, int length);
  // Two 32-bit accumulators from 5381 over the UTF-16 units: the hash all clients agree on.
  static int GetTextHash(const std::string& text);
  void ResetIdentificationId();

  bool isErrorRetry() const { return isErrorRetry_; }
  void isErrorRetry(bool v) { isErrorRetry_ = v; }
  bool isNewUser() const { return localVersion == 0; }
  bool isLocalDirty() const;
  bool isMasterDirty() const;
  bool isDataDirty() const;
  bool isVersionsDirty() const;
  bool isShowcaseDirty() const;
  bool isLotteryDirty() const;
  bool isExchangeDirty() const;
  bool isScheduleDirty() const;
  bool isInventoryDirty() const;
  bool isInboxDirty() const;
  bool isMissionDirty() const;
  bool isPhotonRegionDirty() const;
  bool isBundleDirty() const;

  void Reset() override;
  void Upgrade() override;
  void SaveLocal() override { Save(backupKey(), dirty, *this); }
  void LoadLocal() override;

  template <class V> void Fields(V& v) {
    UserBackupBase::Fields(v);
    v("identifyID", identifyID);
    v("account", account);
    v("takeover", takeover);
    v("coin", coin);
    v("coinBreakdown", coinBreakdown);
    v("masterMission", masterMission);
    v("singleMission", singleMission);
    v("showcaseList", showcaseList);
    v("displayShowcaseList", displayShowcaseList);
    v("inventoryList", inventoryList);
    v("statusModels", statusModels);
    v("statusList", statusList);
    v("currentEvents", currentEvents);
    v("cashedUserProfile", cashedUserProfile);
    v("playedPlayers", playedPlayers);
    v("blackPlayrs", blackPlayrs);
    v("friendListCash", friendListCash);
    v("sendFriendListCash", sendFriendListCash);
    v("recvFriendListCash", recvFriendListCash);
    v("rankingCashList", rankingCashList);
    v("selfRankList", selfRankList);
    v("singleClearData", singleClearData);
    v("globalMail", globalMail);
    v("personalMail", personalMail);
    v("lotteryData", lotteryData);
    v("lotteryModelList", lotteryModelList);
    v("scriptList", scriptList);
    v("masterFlags", masterFlags);
    v("counterDataList", counterDataList);
    v("exchangeRateModelList", exchangeRateModelList);
    v("masterVersion", masterVersion);
    v("userDataVersion", userDataVersion);
    v("localVersion", localVersion);
    v("bundleVersion", bundleVersion);
    v("versions", versions);
    v("isTakeover", isTakeover);
  }

 private:
  bool isErrorRetry_ = false;
};
