#pragma once
// SeasonDisplay: the season panel of the home screen, the season pass and the match results:
// the season's name, level and experience bar, the days left, the receivable season rewards and
// the next one, and in the results the counted addition of the experience just earned. The
// panel works on its own copy of the season's status: counting never writes to the wrapper.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_experience.h"
#include "game/presentation/sound.h"
#include "game/presentation/ui_collection.h"

class SeasonDisplay : public UICollection {
 public:
  static constexpr int daysShown = 100;

  std::function<void()> onClickNextReward;
  bool isReady = false;
  UISound rankUpSe;
  UISound addExpSe;
  bool displayReward = true;
  std::string currentSeasonName;
  int _currentRank = 0;
  int _currentExp = 0;
  int _totalAddExp = 0;
  std::optional<GsExperience::EzStatus> _seasonPoint;
  bool isLoaded = false;

  bool InPeriod() const;
  const GsExperience::EzStatus* seasonPoint();

  void LoadSeason(const std::string& seasonName);
  void LoadCurrentSeasoin();
  void UpdateInfo();
  int GetRewardComplatedCount() const;
  bool IsReward() const { return GetRewardComplatedCount() > 0; }
  void DisplayReward();
  void DisplayNextReward();
  void HideReward();
  void DisplayResult();
  void ActiveAdButton(std::function<void()> onAdClick);
  void DisableAd();
  void AddExp(int addExp, std::function<void()> onComplated);
  void ResetTotalExp() { _totalAddExp = 0; }

  // Texts of the panel.
  static std::string LevelText(int level);
  static std::string ExpText(std::int64_t exp, std::int64_t span);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine RewardProcess();
  engine::Routine CountProcess(int amount, std::function<void()> onComplated);
  engine::Routine CountSound(std::shared_ptr<bool> running);
  void SetBar(float value, bool animate);
  void StartRewardProcess();

  // A panel loaded while hidden (the results show it later) shows its rewards once it is shown.
  bool rewardPending_ = false;
};
