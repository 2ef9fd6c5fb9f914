// The network access point: the player's choice where the backend lets the player choose, else
// what the backend's run-time settings say, and the room service's region it names.
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_version.h"
#include "game/ingame/ingame_mode.h"
#include "game/playerdata/user_info.h"

std::string IngameConfig::CurrentAccessMode() {
  if (!GsManager::instance()) return "Auto";
  return GsVersion::settings().currentAccessMode;
}

bool IngameConfig::IsAccessModeDisplay() { return CurrentAccessMode() == "Manual"; }

UserInfo::AccessPoint IngameConfig::accessPoint() {
  UserInfo* info = UserInfo::instance();
  if (IsAccessModeDisplay()) return info ? info->accessPoint : UserInfo::AccessPoint::Auto;
  // Outside the manual mode a stored choice no longer holds.
  if (info && info->accessPoint != UserInfo::AccessPoint::Auto) {
    info->accessPoint = UserInfo::AccessPoint::Auto;
    info->SetDirty();
  }
  return CurrentAccessMode() == "Global" ? UserInfo::AccessPoint::Global : UserInfo::AccessPoint::Auto;
}

void IngameConfig::accessPoint(UserInfo::AccessPoint value) {
  if (!IsAccessModeDisplay()) return;
  if (UserInfo* info = UserInfo::instance()) {
    info->accessPoint = value;
    info->SetDirty();
  }
}

std::string IngameConfig::accessPointRegion() {
  if (accessPoint() != UserInfo::AccessPoint::Global) return {};
  return GsVersion::settings().globalAccessPoint;
}
