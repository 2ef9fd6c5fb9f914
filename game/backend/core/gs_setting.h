#pragma once
// The backend names and versions the game is built with (one configuration, read by every
// backend wrapper). Only the part the player data relies on lives here so far.
#include <string>

class GsSetting {
 public:
  static GsSetting& instance();

  int localVersion = 1;   // the game's local data version
  int bundleVersion = 1;  // the asset bundle version
  std::string emptySeasonName = "Season2";  // season used while no season event runs
  std::string experienceSeasonPointName = "SeasonPoint";

  static constexpr const char* missionCounterName_DailyActivityPoint = "DailyActivityPoint";
  static constexpr const char* commonNamespaceName = "master";
};
