/*
 * Decides at start whether a stored run may go on, and saves and restores that run. The manager
 * loads the record, calls ReadLastFocus and then asks IsResetPlayData; if that is true,
 * ResetPlayData drops the run. SavePlayData stores a challenge run and marks play as normal, and
 * LoadPlayData hands the run back together with the random state. The run lives in the save store,
 * while the last focus lives in the preferences, where it is written at once. ChatAIData shares
 * none of this: it keeps texts by key and reads its stamina from the item inventory.
 */
#pragma once
// The saved record of play in progress (treasure per park scene, a challenge run that survives
// a restart, single-play level, counters, review prompt, ad exemption) and the detection of a
// run that was left without focus; also the staff chat presets record.
#include <cstdint>
#include <string>
#include <vector>

#include "game/ingame/ingame_mode.h"
#include "game/room_hub/score_status.h"
#include "game/playerdata/user_backup_base.h"

class UserPlayStatus : public UserBackupBase {
 public:
  struct TresureboxData {
    int tresureSyncId = 0;
    bool displayed = false;
    bool received = false;
    std::string appearanceName;
    template <class V> void Fields(V& v) {
      v("tresureSyncId", tresureSyncId);
      v("displayed", displayed);
      v("received", received);
      v("appearanceName", appearanceName);
    }
  };

  struct SceneTresureData {
    std::string sceneId;
    std::int64_t expiresAt = 0;
    bool calculated = false;
    std::vector<TresureboxData> tresureboxList;
    template <class V> void Fields(V& v) {
      v("sceneId", sceneId);
      v("expiresAt", expiresAt);
      v("calculated", calculated);
      v("tresureboxList", tresureboxList);
    }
    // Tested by RemoveTresureExpireds on each load, which drops the scene with its whole box list.
    bool IsExpired() const;
    TresureboxData* Find(int syncId);
  };

  struct PlayData {
    int playCount = 0;
    int playReviewVer = 0;
    template <class V> void Fields(V& v) {
      v("playCount", playCount);
      v("playReviewVer", playReviewVer);
    }
    // Raising this number makes the review due again for everyone: a stored playReviewVer of 1 no
    // longer equals 2. A new record holds 0 and so counts as not viewed.
    static int ReviewVer() { return 1; }
    bool IsViewdReview() const { return playReviewVer == ReviewVer(); }
    void ViewedReviews() { playReviewVer = ReviewVer(); }
  };

  struct SinglePlayData {
    int level = 0;
    template <class V> void Fields(V& v) { v("level", level); }
  };

  // The shared random generator's state, four 32-bit words.
  struct RandomState {
    std::int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    template <class V> void Fields(V& v) {
      v("s0", s0);
      v("s1", s1);
      v("s2", s2);
      v("s3", s3);
    }
  };

  struct ChallengePlayData {
    Project::Networking::LobbyMainConnect::ScoreStatus playData;
    // Taken when the run is saved and put back when it is loaded, so that random draws go on from
    // the same point.
    RandomState currentRandomState;
    std::vector<std::string> stageHist;
    bool isLive = false;
    int continueCount = 0;
    template <class V> void Fields(V& v) {
      v("playData", playData);
      v("currentRandomState", currentRandomState);
      v("stageHist", stageHist);
      v("isLive", isLive);
      v("continueCount", continueCount);
    }
  };

  // A key in the preferences, not in the save store, so it is not part of Fields.
  static constexpr const char* lastPlayFocusKey = "lastPlayFocus";

  std::vector<SceneTresureData> sceneTresureList;
  // Anything but None means a run is stored. SetPlayFocus does nothing while this is None.
  IngameMode currentGameMode = IngameMode::None;
  PlayData playData;
  SinglePlayData singlePlayData;
  ChallengePlayData challengePlayData;
  int exemptAdCount = 0;

  static UserPlayStatus* instance();
  std::string backupKey() const override { return "userPlayStatus"; }

  bool isNoAbnormalityInPlay() const { return _isNoAbnormalityInPlay; }
  void isNoAbnormalityInPlay(bool v) { _isNoAbnormalityInPlay = v; }
  bool currentPlayFocus() const { return currentPlayFocus_; }

  void ReadLastFocus();
  void SetPlayFocus(bool focus);
  bool IsResetPlayData() const;
  void ResetPlayData();
  // True only for a run carried over from an earlier start: the flag begins false at each launch,
  // and SavePlayData and ResetPlayData both set it.
  bool IsPlayData(IngameMode mode) const { return !_isNoAbnormalityInPlay && currentGameMode == mode; }
  bool IsPlayData() const { return !_isNoAbnormalityInPlay && currentGameMode != IngameMode::None; }
  void SavePlayData();
  void SaveChallengePlayData();
  void LoadPlayData();
  void LoadChallangePlayData();
  // After a cleared stage of a challenge run: the stage selection while the run goes on, else
  // the challenge's victory stand.
  void GotoClearScene();
  void RemoveTresureExpireds();
  // Sets the count rather than adding to it, so repeated calls still exempt a single ad.
  void ExemptFollowingAds() { exemptAdCount = 1; }
  bool UpdateAdCounter();

  void SaveLocal() override { Save(backupKey(), dirty, *this); }
  void LoadLocal() override;

  template <class V> void Fields(V& v) {
    UserBackupBase::Fields(v);
    v("sceneTresureList", sceneTresureList);
    v("currentGameMode", currentGameMode);
    v("playData", playData);
    v("singlePlayData", singlePlayData);
    v("challengePlayData", challengePlayData);
    v("exemptAdCount", exemptAdCount);
  }

 private:
  // Neither flag is in Fields. This one therefore starts false at every launch, and
  // currentPlayFocus_ is filled by ReadLastFocus.
  bool _isNoAbnormalityInPlay = false;
  bool currentPlayFocus_ = false;
};

class ChatAIData : public UserBackupBase {
 public:
  // The json text is stored as given; nothing here parses it.
  struct PresetData {
    std::string presetKey;
    std::string json;
    template <class V> void Fields(V& v) {
      v("presetKey", presetKey);
      v("json", json);
    }
  };

  std::vector<PresetData> chatPresets;
  bool _onResetPreset = false;

  static ChatAIData* instance();
  std::string backupKey() const override { return "chatAiData"; }

  int chatStamina() const;
  bool IsChatAvailable() const { return chatStamina() > 0; }
  void ConsumeChatStamina(int value);
  void SavePreset(const std::string& presetKey, const std::string& json);
  std::optional<std::string> LoadPreset(const std::string& presetKey) const;
  void ResetPreset();

  // Marks the record before clearing; the write itself waits for the manager's next save.
  void Reset() override {
    SetDirty();
    chatPresets.clear();
  }
  void Upgrade() override { SetDirty(); }
  void SaveLocal() override { Save(backupKey(), dirty, *this); }
  void LoadLocal() override { Load(backupKey(), *this); }

  template <class V> void Fields(V& v) {
    UserBackupBase::Fields(v);
    v("chatPresets", chatPresets);
    v("_onResetPreset", _onResetPreset);
  }
};

// The lowest and highest stored number for a game mode. A new IngameMode value above 7 needs a
// higher max here.
template <> struct RecordJson::EnumBounds<IngameMode> { static constexpr int min = 0, max = 7; };
