#pragma once
// GsSetting: every name by which the game addresses its backend (namespaces, client pair and
// key ids, season, ranking, schedule and event names, the build's version and store ids, the
// mission groups and counters). A scene component: the backend manager's scene carries one for
// the live backend and one for the debug backend and enables exactly one; the enabled one is
// the instance every wrapper reads. Client pair and key ids left empty in the scene come from
// the deployment's settings (content/settings.json "backend"), never from code.
#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"

class GsSetting : public engine::Behaviour {
 public:
  // The backend's version record: Major.Minor.Micro.
  struct Version {
    int Major = 0;
    int Minor = 0;
    int Micro = 0;
    void VisitFields(engine::FieldVisitor& v) { v("Major", Major)("Minor", Minor)("Micro", Micro); }
    std::int64_t ToLong() const { return static_cast<std::int64_t>(Major) * 10000 + Minor * 100 + Micro; }
  };

  std::string emptySeasonName = "Season2";
  std::string clientId;
  std::string clientSecret;
  std::string accountNamespaceName;
  std::string accountEncryptionKeyId;
  std::string gatewayNamespaceName = "gateway-0001";
  std::string inboxMatchingNamespaceName = "master_match";
  std::string stampEncryptionKeyId;
  std::string experienceSeasonPointName = "SeasonPoint";
  std::string missionSingleNamespaceName = "singleLevel";
  std::string missionSingleGroupName = "levelClear";
  std::string questGroupProgressName = "GameProgress";
  std::string rankingSeasonPointBaseName = "SeasonPoint_{0}";
  std::string rankingChallengeBaseName = "Challenge_{0}";
  std::string rankingEventRankName = "2023_GemRed";
  std::string dailyRouletteScheduleName = "dailyRoulette";
  std::string schedule_Event_2023_EndOfWinter = "Event_2023_EndOfWinter";
  std::string schedule_Event_2023_EndOfWinter_Exchange = "Event_2023_EndOfWinter_Exchange";
  Version buildVersion;
  int localVersion = 1;
  int bundleVersion = 1;
  std::string product_iOSAppId;
  std::string product_androidPackageId;
  // Which pair of content/settings.json "backend" fills the empty credentials: "live" or "debug".
  std::string deployment = "live";

  static constexpr const char* commonNamespaceName = "master";
  static constexpr const char* missionGroupName_DailyActivity = "DailyActivity";
  static constexpr const char* missionGroupName_DailyMission = "DailyMission";
  static constexpr const char* missionGroupName_Achievements = "Achievements";
  static constexpr const char* missionCounterName_DailyActivityPoint = "DailyActivityPoint";
  static constexpr const char* missionCounterName_DailyPointMatchCount = "DailyPointMatchCount";
  static constexpr const char* missionCounterName_DailyBattleMatchCount = "DailyBattleMatchCount";
  static constexpr const char* missionCounterName_DailyRouletteCount = "DailyRouletteCount";
  static constexpr const char* missionCounterName_DailyFoundTreasureCount = "DailyFoundTreasureCount";
  static constexpr const char* missionCounterName_DailyLoginCount = "DailyLoginCount";
  static constexpr const char* missionCounterName_AchievementsMatchPlayCount = "AchievementsMatchPlayCount";
  static constexpr const char* missionCounterName_AchievementsTrophyCount = "AchievementsTrophyCount";
  static constexpr const char* missionCounterName_AchievementsChallengeScore = "AchievementsChallengeScore";
  static constexpr const char* missionCounterName_AchievementsTreasureCount = "AchievementsTreasureCount";

  // The settings object enabled last; before any is enabled, one with the defaults.
  static GsSetting& instance();
  static bool hasInstance();

  std::string currentSeasonMissionCounterName() const;
  std::string currentSeasonPointRankingName() const;
  std::string currentChallengeRnakingName() const;
  std::string GetSeasonPointRankingName(const std::string& seasonName) const;
  std::string GetSeasonChallengeRankingName(const std::string& seasonName) const;
  std::string currentEventRankingName() const { return rankingEventRankName; }
  std::int64_t buildVersionToLong() const { return buildVersion.ToLong(); }

  // Fills the empty credentials and key ids from the deployment settings.
  void ApplyDeploymentSettings();

  void OnEnable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
