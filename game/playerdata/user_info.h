#pragma once
// The saved profile and settings: the name shown to others, the chosen flag, the sound, camera
// and chat settings and the network access point; also the flag image table.
#include <string>

#include "engine/core/event.h"
#include "game/playerdata/user_backup_base.h"

class ImageAsset;

struct UserSetting {
  float bgmVolume = 1.0f;
  float sfxVolume = 1.0f;
  float cameraControlRate = 1.0f;
  bool chatDisplay = true;

  template <class V> void Fields(V& v) {
    v("bgmVolume", bgmVolume);
    v("sfxVolume", sfxVolume);
    v("cameraControlRate", cameraControlRate);
    v("chatDisplay", chatDisplay);
  }
  // Hands the volumes to the audio manager when one exists.
  void Apply() const;
};

class UserInfo : public UserBackupBase {
 public:
  enum class AccessPoint : int { Auto = 0, Global = 1, Count = 2 };

  std::string playerName = "Player";
  std::string nationalFlag;
  UserSetting setting;
  AccessPoint accessPoint = AccessPoint::Auto;
  engine::Event<const std::string&> onChangePlayerName;

  static UserInfo* instance();
  std::string backupKey() const override { return "userInfo"; }

  void SetPlayerName(const std::string& name);
  std::string displayedPlayerName() const;
  static ImageAsset* GetFlagIcon(const std::string& countryCode);
  static void GenerateFlagIcons();

  void Reset() override;
  void Upgrade() override { SetDirty(); }
  void SaveLocal() override { Save(backupKey(), dirty, *this); }
  void LoadLocal() override;

  template <class V> void Fields(V& v) {
    UserBackupBase::Fields(v);
    v("playerName", playerName);
    v("nationalFlag", nationalFlag);
    v("setting", setting);
    v("accessPoint", accessPoint);
  }
};

template <> struct RecordJson::EnumBounds<UserInfo::AccessPoint> { static constexpr int min = 0, max = 1; };
