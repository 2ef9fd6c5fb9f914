#pragma once
// GsVersion: reads the backend's version service at login and again once an hour. From three
// version models it learns whether the service is under maintenance, whether this build is
// still allowed, which master and user data versions the backend holds, which services' cached
// data changed, which seasons and menus the screens offer, and the run-time settings the
// backend hands to the game. The chat key among them is kept in memory only: never logged,
// never saved.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"

class GsVersion : public GsBase {
 public:
  struct Versions {
    int showcase = 0;
    int lottery = 0;
    int exchange = 0;
    int schedule = 0;
    int inbox = 0;
    int inventory = 0;
    int mission = 0;
    int photonRegion = 0;
    template <class V> void Fields(V& v) {
      v("showcase", showcase);
      v("lottery", lottery);
      v("exchange", exchange);
      v("schedule", schedule);
      v("inbox", inbox);
      v("inventory", inventory);
      v("mission", mission);
      v("photonRegion", photonRegion);
    }
    bool Equals(const Versions* other) const {
      return other && showcase == other->showcase && lottery == other->lottery && exchange == other->exchange &&
             schedule == other->schedule && inbox == other->inbox && inventory == other->inventory &&
             mission == other->mission && photonRegion == other->photonRegion;
    }
  };

  struct Displays {
    std::vector<std::string> missionMenu{"Season1"};
    std::vector<std::string> rankingMenu{"Season1"};
    std::vector<std::string> rouletteMenu{"daily_roulette"};
  };

  struct Settings {
    std::string currentAccessMode;
    std::string globalAccessPoint;
    std::string gptApiKey;  // in memory only
    std::string gptModelName;
  };

  struct VersionMetadata {
    struct Maintenance {
      bool enable = false;
      std::string jp, en;
      std::string localizedMessage() const;
    };
    Maintenance maintenance;
    Versions versions;
    Displays displays;
    Settings settings;
    // None when the text is not a JSON object.
    static std::optional<VersionMetadata> Parse(const std::string& json);
  };

  struct VersionData {
    static constexpr std::int64_t expiredSeconds = 3600;
    std::int64_t updateDate = 0;
    std::int64_t masterVersion = 0;
    std::int64_t userDataVersion = 0;
    Versions versions;
    Displays displays;
    Settings settings;
    bool IsExpired() const;
  };

  struct VersionResult {
    bool versionPassed = false;
    bool isUpdated() const;
  };

  // The manager's version service, or the one set for a test.
  static GsVersion* instance();
  static void SetInstance(GsVersion* version);
  static const Settings& settings();
  static const Displays& displays();

  // The backend's version record as a number: Major * 10000 + Minor * 100 + Micro; 0 for none.
  static std::int64_t VersionToLong(const GsJson* record);

  engine::Routine ListVersionModels(std::function<void(const GsJson&)> onResult);
  engine::Routine CheckServerVersion(std::function<void(const VersionResult&)> onVersionPassed,
                                     bool checkWarningBuildVer);
  engine::Routine CheckUpdateVersion(std::function<void()> onUpdated);
  engine::Routine Accept(std::string versionName);
  void OpenStorePage();
  void NewAppErrorMessage(std::function<void(const std::string&)> onFinish);
  void NewAppWarningMessage(std::function<void(const std::string&)> onFinish);
  void UpdateVersionMessage();
  void DateChangeMessage();

  // The store's app-details page (host of this deployment).
  std::string storePageUrl = "https://play.google.com/store/apps/details";

  VersionData versionData;
};
