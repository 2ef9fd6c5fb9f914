#pragma once
// ResultMenu: the victory stands that end a match (_victoryStandPoint, _victoryStandBattle,
// _victoryStandChallenge, _victoryStandSingle). The room is still connected and holds every
// entry with its score; the screen puts the players on the podium, reports the match to the
// backend (experience with the mission counters and the ranking scores while a season runs, the
// reward items won in every case, the players met), then presents the rank, points, best
// distance and season progress, offers the rewarded advertisements, counts the play for the
// review prompt and leads to the next match, the next challenge stage or home.
//
// The report and the bonus side live in result_menu_report.cpp.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/designer_event.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/services/gs_ranking.h"
#include "game/core/scene_names.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/social/screen_widgets.h"

class GiftDlg;
class ResultMenuReward;
class RewardInterstitialDlg;
class SeasonDisplay;

class ResultMenu : public engine::Behaviour {
 public:
  using Lobby = Project::Networking::LobbyMainConnect;
  enum class ResultType : int { Single = 0, PointRace = 1, Battle = 2, Challenge = 3 };

  int rewardInterstitialBonusExp = 100;
  ResultType resultType = ResultType::PointRace;
  engine::Ref<UICollection> actorCollection;
  engine::Ref<UICollection> systemUI;
  engine::Ref<TrackSoundPlayer> trackPlayer;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<RewardInterstitialDlg> rewardDlg;
  engine::Ref<GiftDlg> giftDlg;
  engine::Ref<engine::SceneObject> seasonProgressMenu;
  engine::Ref<ResultMenuReward> menuReward;
  engine::DesignerEvent<> onStart;
  bool isBrakedownInitalized = false;
  engine::Ref<SeasonDisplay> seasonInfo;
  std::string trophyItemId;
  bool isDebug_AddExp = false;
  bool isDebug_AddGem = false;
  bool onResultDispleyed = false;
  GsRanking::SelfRankData selfRankData;
  GsRanking::SelfRankData selfRankDataForEvent;
  std::int64_t rankingScore = 0;
  std::int64_t preRankingScore = 0;
  int preFirstCount = 0;
  bool isBest = false;

  Lobby::EntryPlayer* SelfEntry() const;
  Lobby::ScoreStatus* SelfScore() const;
  static bool InPeriod();
  bool IsAdRewardEvent() const;
  std::string currentRankName() const;
  static std::string eventRankName();
  bool isErrorResult() const;

  // ---- presentation (called by the scene after onStart) ----
  void DisplayResult();
  void OnDisplayPlayers();
  void DisplaySeasonInfo();
  void OnDone();

  // ---- buttons and scene changes ----
  void OnNext();
  void OnBack();
  void OnRewardMsg();
  void OnBrakedown();
  void OnBrakedownBack();
  void OnDisplaySeasonProgress();
  void OnNextScene(SceneNames scene);
  void OnAdNextScene(SceneNames scene);
  void OnButtonActives(bool active);
  void AddPlayCount();
  void AddHistItem(const Lobby::ScoreHistory& line);

  // ---- the report and the bonuses (result_menu_report.cpp) ----
  engine::Routine SendReward();
  engine::Routine SendAddExp(int addExp, bool isMission);
  engine::Routine AcquireEventRewards();
  engine::Routine AddEventReward(std::function<void()> onDone, Lobby::RewardItem reward);
  engine::Routine SendRankingScore();
  engine::Routine SendAdReward(int addExp, std::function<void()> onComplated);
  engine::Routine RecieveSeasonRewardAll(std::function<void()> onDone);
  void OnDisplayRewardInterstitial();
  void OnEventRewardInterstitialAd(std::function<void()> onNext);
  void OnDefaultRewardInterstitialAd(std::function<void()> onNext);
  void OnWatchAd();
  void OnAdComplated(bool done);
  void AddRewardDisplay();
  void OnDisplayAd();
  void OnAddExpComplated();

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine ReadRankingScore();
  engine::Routine ShowRankValue();
  engine::Routine SeasonInfoProcess();
  engine::Routine AddRewardDisplayProcess();
  engine::Routine AdRewardProcess(int value);
  void CreatePlayers();
  void HidePlayers();
  void CreateBrakedown();
  void OnUpdateFirstCount();
  void OnUpdateBest();
  void RunSeasonRewardsThenAd();
  void SetButtonsInteractable(bool interactable);

  engine::Ref<engine::SceneObject> cardTemplate_;
  engine::Ref<engine::SceneObject> lineTemplate_;
  bool leaving_ = false;
  screens::FadingLockHolder fading_;
};
