#pragma once
// RouletteMenu: the roulette overlay. A wheel of eight prize panels over one of three lotteries
// (the daily roulette, and two season roulettes played with tickets), each drawn through an
// exchange. A play spends the free daily spin, a rewarded advertisement or a ticket; the spin
// stops on the panel of the won prize; each prize is shown in turn, and surplus prizes are
// turned into other rewards (an owned skin into coins, a ticket into its own roulette's draw,
// pieces of a complete item into coins). roulette_menu.cpp holds the flow, roulette_wheel.cpp
// the panels, the spin and the lights.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/designer_event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_types.h"
#include "game/backend/services/gs_exchange.h"
#include "game/backend/services/gs_lottery.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/gift_dlg.h"

class ItemObj;

class RouletteMenu : public engine::Behaviour {
 public:
  enum class RouletteType { Daily = 0, SeasonTicket = 1, SeasonGoldTicket = 2 };

  struct RateData {
    std::string name;
    float rate = 0;
  };

  static constexpr const char* rouletteTitleNames[] = {"dailyTitle", "pupaTitle", "pupaTitleGold"};
  static constexpr const char* freeLotteryCounterName = "freeLotteryCounter";

  RouletteType rouletteType = RouletteType::Daily;
  engine::Ref<UICollection> rouletteUI;
  engine::Ref<SceneLoader> closeLoader;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<MessageDialog> noteDlg;
  engine::Ref<GiftDlg> giftDlg;
  engine::DesignerEvent<> onStart;
  GsLottery::LotteryData::ProbabilityData currentLottery;
  std::string lotterySe, lotteryHit, lotteryJackpot, lotterySelect;
  std::vector<engine::Sprite> rouletteBackgrounds;

  // ---- the wheel ----
  engine::Ref<UICollection> panelRoot;
  engine::Ref<UICollection> lightsRoot;
  int currentIdx = -1;
  int targetIdx = 0;
  int numberOfTurns = 40;
  float turnTime = 5.0f;
  engine::Ease turnEaseType = engine::Ease::OutQuad;
  bool isPlayRoulette = false;
  bool isSkip = false;
  float playLightSpeed = 0.5f;
  // The last wheel sound asked for (the sounds themselves play through the audio manager).
  std::string playedSound;

  std::map<RouletteType, engine::Ref<UICollection>> sideMenus;
  std::string infoText;
  bool isPlayFree = false;
  bool isPlayAd = false;
  bool isPlayTicket = false;
  bool isPlayDisable = false;
  std::vector<GsExchange::EzRateModel*> exchangeList;

  // ---- what can be played ----
  static int GetBadgeCount(RouletteType type);
  static int GetFreeCount();
  static bool IsDisplayRoulette(const std::string& name);
  static std::string GetRouletteName(RouletteType type);
  static std::string GetTargetEventName(RouletteType type);
  static ItemObj* GetTicketItem(RouletteType type);
  static int GetExchangeCount(const std::string& exchangeName);
  // Plays counted today and the daily limit.
  static int DailyPlayCount();
  static int DailyPlayLimit();
  std::string GetExchangeName(RouletteType type) const;
  ItemObj* ConsumeTicket() const { return GetTicketItem(rouletteType); }
  // The rates dialog's text for the current lottery.
  std::string CreateInfoText() const;
  // x % written as "{0,3}" of its whole part and the two-decimal fraction without its leading 0.
  static std::string FormatPercent(float rate);

  // ---- buttons ----
  void OnPlay();
  void OnBack();
  void OnInfo();
  void OnReset();
  void OnTicket();
  void OnSideMenuChanged(RouletteType type);
  void OnPlayError();
  void EnableButtons(bool on);

  // ---- the wheel (roulette_wheel.cpp) ----
  engine::Routine CreateRouletteItems();
  UICollection* GetPanel(int index) const;
  void UpdatePanelColor();
  void SetCurrentIdx(int step);
  engine::Routine StartRotate();
  void EnableSkip(bool on);
  void StartLight(engine::Routine pattern);
  engine::Routine LightDefault(float waitTime);
  engine::Routine LightRound(float waitTime);
  engine::Routine LightRoundTrip(float waitTime);
  void SetLight(const std::function<bool(int)>& predicate);
  void PlayLight(float rate);
  void PlayCharacter(const std::string& name);
  // The round-trip pattern's lit pair at its frame r: lights i with i = r or 8 - i = r.
  static bool RoundTripLit(int light, int r) { return light == r || 8 - light == r; }
  // r of the round trip's k-th frame: 0, 1, 2, 3, 4, 3, 2, 1, 0, then again from 0.
  static int RoundTripStep(int k);

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartUp();
  engine::Routine LoadCurrentRoulette();
  engine::Routine PlayProcess();
  engine::Routine Lottery();
  engine::Routine CheckAndDisplayGift(std::vector<Gs2Data::GiftModel> gifts);
  engine::Routine Exchange(Gs2Data::GiftModel gift, int retention, GsExchange::EzRateModel* model,
                           std::function<void(const GsExchange::GiftList&)> onResult);
  engine::Routine ResetCountdown();
  engine::Routine StartLights();
  void PlayWheelSound(const std::string& name);
  engine::Routine DebugRefresh(engine::Routine job);
  engine::Routine PlayLightRoutine(float rate);
  void CreateSideMenus();
  void UpdateSideMenuBadge(RouletteType type);
  void UpdateBalloonTip();
  void CreateExchangeItems();
  void DisplayPeriod();
  std::string GetBalloonMsg() const;
  bool HasEvent(RouletteType type) const;

  engine::RoutineHandle currentLight_;
  engine::RoutineHandle currentPlayLight_;
  engine::RoutineHandle resetCountdown_;
  std::shared_ptr<engine::Tween> spin_;
};

ENGINE_ENUM_NAMES(RouletteMenu::RouletteType, {RouletteMenu::RouletteType::Daily, "Daily"},
                  {RouletteMenu::RouletteType::SeasonTicket, "SeasonTicket"},
                  {RouletteMenu::RouletteType::SeasonGoldTicket, "SeasonGoldTicket"});
