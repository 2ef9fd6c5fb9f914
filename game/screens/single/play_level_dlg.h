#pragma once
// PlayLevelDlg: the dialog of one single-play level, in the level list (Select), the result
// overlay (ResultClear, ResultComplate, ResultFailed) and the stage's pause (Pause). It shows the
// level's title, stars, best and new clear time and reward, reports its buttons to the owner's
// callbacks, and starts a level (the offline room, the level's stage entry, its scene).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_mission.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_pause.h"
#include "game/room_hub/match_making.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/ui_collection.h"

class StageObj;
class StarDisplay;

class PlayLevelDlg : public engine::Behaviour, public IPauseLevelDialog {
 public:
  enum class FrameMode { Select = 0, ResultClear = 1, ResultComplate = 2, ResultFailed = 3, Pause = 4 };

  static constexpr std::int64_t star2timeMs = 90000;
  static constexpr int maxLevel = 15;

  std::function<void(int)> onPlay;
  std::function<void()> onBack;
  std::function<void()> onContinue;
  std::function<void()> onRetire;
  FrameMode frameMode = FrameMode::Select;
  LocalizationString levelNameText{LocalizeKey::UI, "level"};
  LocalizationString stageNameText{LocalizeKey::UI, "stage"};
  int currentLevel = 0;
  int currentStar = 0;
  engine::Ref<Project::Networking::MatchMaking> making;
  std::int64_t curentClearTimeMs = 0;
  engine::Ref<UICollection> ui;
  bool currentReward = false;

  void Display(int level, FrameMode mode);
  // The stage's pause: the dialog in its pause frame, whose play (any level) is the pause's retry.
  void DisplayPause(int level, std::function<void()> back, std::function<void()> retire,
                    std::function<void()> play) override;
  void UpdateDisplay(int level);
  void DisplayResultButton();
  void HideButtons();
  void DisplayClearEffect();
  void PlayLevel(int level, std::function<void()> onDone);

  std::string GetLevelName(int level);
  std::string GetStageName(int stage);
  std::string GetTitleName(int level);
  static StageObj* GetStage(int level);
  static GsMission::TaskInfo* GetLevelTask(int level);
  static GsMission::TaskInfo* GetStageTask(int stage, int starCount);
  static int GetStarFlag(int level);
  // Shows a coin for a coin reward, the item's picture for a skin, accessory or emote reward.
  static void SetIcon(UICollection* icon, const GsMission::TaskInfo* task);

  // The stars of the play that just ended, from the local player's score in the room.
  static int GetResultStar();
  static std::int64_t GetResultClearTimeMs();
  static bool IsCheckStar1();
  static bool IsCheckStar2();
  static bool IsCheckStar3();
  static int StarsOf(bool isClear, std::int64_t totalTimeMs, int totalFallCount);

  void OnBack();
  void OnLevelPlay();
  void OnLevelRetry();
  void OnLevelNext();
  void OnLevelRetire();
  void OnContinue();
  void ShowHelp(const std::string& section);

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  UICollection* Section(const char* name) const;
  StarDisplay* Stars() const;
  void DisplayReward(bool isNew, float delay);
  void UpdateDisplayPlayData(std::int64_t timeMs);
  void SetButtons(std::initializer_list<const char*> shown);
  void Bind(UICollection* owner, const char* name, void (PlayLevelDlg::*handler)());
  engine::Routine OnPlayProcess(int level, std::function<void()> onDone);
  engine::Routine RewardEffect(float delay);
};

ENGINE_ENUM_NAMES(PlayLevelDlg::FrameMode, {PlayLevelDlg::FrameMode::Select, "Select"},
                  {PlayLevelDlg::FrameMode::ResultClear, "ResultClear"},
                  {PlayLevelDlg::FrameMode::ResultComplate, "ResultComplate"},
                  {PlayLevelDlg::FrameMode::ResultFailed, "ResultFailed"}, {PlayLevelDlg::FrameMode::Pause, "Pause"});
