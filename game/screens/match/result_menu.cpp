/*
 * Settles a finished run with the server and only then presents it. StartProcess dresses the
 * podium, reads the old ranking, sends rewards and consumed items, and finally shows the screen
 * and fires onStart; the registered operations let designer events run the later steps.
 * DisplayResult and DisplaySeasonInfo each start a routine, and the second waits for the first
 * through onResultDispleyed before going on to the rewarded advertisement. Both exits end in
 * OnNextScene, which leaves the room and loads once.
 */
#include "game/screens/match/result_menu.h"

#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/image.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/services/gs_inventory.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/room_hub/match_making.h"
#include "game/playerdata/google_review.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loader.h"
#include "game/screens/progress/season_display.h"
#include "game/screens/ingame/reward_interstitial_dlg.h"
#include "game/screens/match/match_cards.h"
#include "game/screens/match/result_menu_reward.h"
#include "game/screens/shop/gift_dlg.h"

ENGINE_REGISTER_COMPONENT(ResultMenu, "ResultMenu");
ENGINE_REGISTER_OPERATION(ResultMenu, "DisplayResult", &ResultMenu::DisplayResult)
ENGINE_REGISTER_OPERATION(ResultMenu, "OnDisplayPlayers", &ResultMenu::OnDisplayPlayers)
ENGINE_REGISTER_OPERATION(ResultMenu, "DisplaySeasonInfo", &ResultMenu::DisplaySeasonInfo)
ENGINE_REGISTER_OPERATION(ResultMenu, "OnDone", &ResultMenu::OnDone)
ENGINE_REGISTER_OPERATION(ResultMenu, "OnNext", &ResultMenu::OnNext)
ENGINE_REGISTER_OPERATION(ResultMenu, "OnBack", &ResultMenu::OnBack)
ENGINE_REGISTER_OPERATION(ResultMenu, "OnRewardMsg", &ResultMenu::OnRewardMsg)
ENGINE_REGISTER_OPERATION(ResultMenu, "OnBrakedown", &ResultMenu::OnBrakedown)
ENGINE_REGISTER_OPERATION(ResultMenu, "OnBrakedownBack", &ResultMenu::OnBrakedownBack)

ENGINE_ENUM_NAMES(ResultMenu::ResultType, {ResultMenu::ResultType::Single, "Single"},
                  {ResultMenu::ResultType::PointRace, "PointRace"}, {ResultMenu::ResultType::Battle, "Battle"},
                  {ResultMenu::ResultType::Challenge, "Challenge"});

using Project::Networking::MatchMaking;

namespace {
// Accepts null and returns null, so nested lookups can be chained and checked once at the end.
UICollection* Member(UICollection* ui, const char* name) { return ui ? ui->Find<UICollection>(name) : nullptr; }
}  // namespace

// ---- what the screen reads ------------------------------------------------------------------------

ResultMenu::Lobby::EntryPlayer* ResultMenu::SelfEntry() const { return match_screens::SelfEntry(); }

// Points into the lobby's entry rather than at a copy, so callers fetch it anew instead of keeping
// it across waits.
ResultMenu::Lobby::ScoreStatus* ResultMenu::SelfScore() const {
  Lobby::EntryPlayer* self = SelfEntry();
  return self ? &self->scoreStatus : nullptr;
}

bool ResultMenu::InPeriod() {
  GsSchedule* schedule = GsSchedule::instance();
  return schedule && schedule->GetSeasonEvent() != nullptr;
}

bool ResultMenu::IsAdRewardEvent() const { return menuReward && menuReward->IsAdRewardEvent(); }

// Challenge runs are ranked in a table of their own; all other result types use the season point
// table.
std::string ResultMenu::currentRankName() const {
  GsSetting& setting = GsSetting::instance();
  return resultType == ResultType::Challenge ? setting.currentChallengeRnakingName()
                                             : setting.currentSeasonPointRankingName();
}

std::string ResultMenu::eventRankName() { return GsSetting::instance().rankingEventRankName; }

bool ResultMenu::isErrorResult() const {
  Lobby* lobby = Lobby::instance();
  return lobby && lobby->roomStatus.isErrorResult;
}

// ---- lifecycle ------------------------------------------------------------------------------------

void ResultMenu::Awake() {
  if (!systemUI) systemUI = UICollection::FindCollection("systemUI");
  UICollection* ui = systemUI.get();
  if (!ui) {
    engine::Log::Error("ResultMenu.Awake > no systemUI");
    return;
  }
  // The whole screen stays hidden until StartProcess has finished with the server.
  ui->gameObject()->SetActive(false);
  for (const char* name : {"result", "seasonInfo", "back", "next"}) ui->SetActive(name, false);
  if (!seasonInfo) seasonInfo = ui->Find<SeasonDisplay>("seasonInfo");
  if (SeasonDisplay* season = seasonInfo.get()) {
    season->onClickNextReward = [this] { OnDisplaySeasonProgress(); };
    screens::BindButton(ui, "seasonInfo", [this] { OnBrakedown(); });
  }
  cardTemplate_ = match_screens::TakeTemplate(ui, "playerInfo");
  // The line template must be known before CreateBrakedown empties the list, because it is the one
  // child spared there.
  if (UICollection* breakdown = Member(ui, "breakdown")) lineTemplate_ = match_screens::TakeTemplate(breakdown, "point");
  HidePlayers();
}

void ResultMenu::Start() { StartRoutine(StartProcess()); }

void ResultMenu::HidePlayers() {
  if (!actorCollection) return;
  for (const auto& o : actorCollection->objects)
    if (o) o->SetActive(false);
}

engine::Routine ResultMenu::StartProcess() {
  // Held until the podium actors are ready, so the player does not see them change skins.
  fading_.Take();
  engine::Until backendReady{[] { return GsManager::IsReady(); }};
  co_await backendReady;
  if (!Lobby::instance()) {
    // The result of a challenge run that was cut short, opened from the home screen.
    if (MatchMaking* making = MatchMaking::instance()) co_await making->CreateOrJoinRoom(true);
    if (UserPlayStatus* status = UserPlayStatus::instance(); status && status->IsPlayData()) status->LoadPlayData();
  }
  if (DebugObject::IsDebug())
    if (Lobby::ScoreStatus* score = SelfScore()) {
      // Debug amounts are added before the rewards are sent and the breakdown is built.
      if (isDebug_AddExp) score->AddTest(100);
      if (isDebug_AddGem && IsAdRewardEvent()) score->AddReward(Lobby::RewardItem{menuReward->adRewardItemName, 100});
    }

  CreatePlayers();
  engine::Until podiumReady{[this] {
    if (!actorCollection) return true;
    // Only active places are waited for. HidePlayers switched all of them off and CreatePlayers
    // turned on those in use, so an empty place cannot hold up the screen.
    for (const auto& o : actorCollection->objects) {
      if (!o || !o->activeInHierarchy()) continue;
      auto* actor = o->GetComponentInChildren<ActorController>();
      if (actor && !actor->isReady()) return false;
    }
    return true;
  }};
  co_await podiumReady;

  // The podium becomes visible here while the server work below still runs behind the hidden
  // interface.
  fading_.Release();
  UICollection* ui = systemUI.get();
  screens::BindButton(ui, "back", [this] { OnBack(); });
  screens::BindButton(ui, "next", [this] { OnNext(); });
  screens::BindButton(ui, "reward", [this] { OnRewardMsg(); });
  if (UICollection* breakdown = Member(ui, "breakdown")) screens::BindButton(breakdown, "back", [this] { OnBrakedownBack(); });
  // Except for single play, both exits stay disabled until OnAddExpComplated enables them again.
  if (resultType != ResultType::Single) SetButtonsInteractable(false);
  if (trackPlayer) trackPlayer->Play();
  if (seasonInfo) seasonInfo->LoadCurrentSeasoin();

  engine::Log::Info("Read Ranking");
  // Must run before the rewards are sent: it records the score and first-place count from before
  // this run, against which the new ones are compared.
  co_await ReadRankingScore();
  // After an error the routine stops here, so the interface stays hidden and onStart is not fired;
  // the same holds for the two checks below.
  if (GsManager::IsError()) co_return;
  engine::Log::Info("Send Reward");
  co_await SendReward();
  if (GsManager::IsError()) co_return;
  co_await GsInventory::instance().SendConsumeItems();
  if (GsManager::IsError()) co_return;
  engine::Log::Info("Server Sync Finish");

  CreateBrakedown();
  if (ui) {
    ui->gameObject()->SetActive(true);
    const Lobby::ScoreStatus* score = SelfScore();
    // Either first place or a new best counts as a victory, but never in a result marked as an
    // error.
    ui->SetActive("victory", !isErrorResult() && ((score && score->rank == 1) || isBest));
  }
  onStart.Invoke();
}

void ResultMenu::CreatePlayers() {
  if (!actorCollection) return;
  // Returns the dressed actor, or null when the place has none, so the caller can add to it. The
  // place is activated either way.
  auto dress = [](engine::SceneObject* o, const Lobby::EntryPlayer& entry, bool showName) {
    o->SetActive(true);
    auto* actor = o->GetComponentInChildren<ActorController>();
    if (!actor) return static_cast<ActorController*>(nullptr);
    actor->userId(entry.userId);
    actor->isDisplayUserName(showName);
    const GsFriend::PublicProfile& card = entry.status.profile;
    if (ActorSkinLoader* skin = actor->skinLoader.get()) {
      // An empty skin id leaves the skin the actor already wears.
      if (!card.skinId.empty()) skin->ChangeSkin(card.skinId);
      skin->ChangeAttachments(card.acces);
    }
    return actor;
  };
  const auto& podium = actorCollection->objects;
  if (resultType == ResultType::PointRace) {
    Lobby* lobby = Lobby::instance();
    if (!lobby) return;
    const auto ranked = lobby->sortEntryPlayersByRankList();
    // Stops at the shorter of the two lists: 3 places and 8 players show the first 3, while 2
    // players leave the third place hidden.
    for (size_t i = 0; i < podium.size() && i < ranked.size(); ++i) {
      if (!podium[i]) continue;
      const int rank = ranked[i]->scoreStatus.rank;
      ActorController* actor = dress(podium[i].get(), *ranked[i], rank < 4);
      // Added after dress has applied the player's own attachments. Every shown player of rank 1
      // gets it, so a tie for first gives more than one trophy.
      if (actor && rank == 1 && !isErrorResult() && !trophyItemId.empty() && actor->skinLoader)
        actor->skinLoader->ChangeAttachment(trophyItemId);
    }
    return;
  }
  // The other result types show only the own player, in the first place and without a name.
  if (Lobby::EntryPlayer* self = SelfEntry(); self && !podium.empty() && podium[0]) dress(podium[0].get(), *self, false);
}

engine::Routine ResultMenu::ReadRankingScore() {
  // The answers arrive later, so each callback checks that the screen still exists before writing
  // to it.
  engine::Ref<ResultMenu> self(this);
  std::function<void(GsRanking::SelfRankData*)> onOwn = [self](GsRanking::SelfRankData* data) {
    if (!self || !data) return;
    self->selfRankData = *data;
    const std::int64_t score = data->rankData ? data->rankData->Score : 0;
    // Both start from the stored score, or 0 for a player without a ranking entry; preRankingScore
    // is what the screen shows as the old best.
    self->rankingScore = self->preRankingScore = score;
    // Missing or unreadable metadata counts as no first places so far.
    self->preFirstCount = data->rankData ? GsRanking::GetMetadata(data->rankData->Metadata).value_or(GsRanking::RankingScoreMetadata{}).firstCount : 0;
  };
  co_await GsRanking::instance().GetSelfScore(onOwn, currentRankName());
  // Checked again after the wait, because the next lines use members of the screen.
  if (!self || GsManager::IsError()) co_return;
  // The event has a ranking of its own, which is read only while its reward applies.
  if (IsAdRewardEvent()) {
    std::function<void(GsRanking::SelfRankData*)> onEvent = [self](GsRanking::SelfRankData* data) {
      if (self && data) self->selfRankDataForEvent = *data;
    };
    co_await GsRanking::instance().GetSelfScore(onEvent, eventRankName());
  }
}

// ---- the presentation ----------------------------------------------------------------------------

void ResultMenu::DisplayResult() {
  UICollection* ui = systemUI.get();
  UICollection* result = Member(ui, "result");
  UICollection* rank = Member(result, "rank");
  UICollection* point = Member(result, "point");
  const Lobby::ScoreStatus* score = SelfScore();
  if (!ui || !result || !score) return;
  // Hidden while the panel opens; ShowRankValue reveals it after 1.5 s.
  if (rank) rank->SetActive("value", false);
  ui->SetActive("result", true);
  if (resultType == ResultType::Challenge) {
    if (rank) {
      rank->SetText("value", engine::text::Format("{0}<size=75%> m</size>", score->totalDistance));
      // The old best goes in first, and OnUpdateBest replaces it if this run has beaten it.
      rank->SetText("bestValue", engine::text::Format("{0}<size=75%> m</size>", preRankingScore));
    }
    Lobby* lobby = Lobby::instance();
    // The round in which the run ended is not counted: a roundCount of 5 shows 4.
    if (point) point->SetText("value", engine::text::Format("{0}", lobby ? lobby->roomStatus.roundCount - 1 : 0));
  } else {
    // An error result has no valid place, so dashes stand in for the rank.
    if (rank) rank->SetText("value", isErrorResult() ? std::string("---") : score->rankString());
    if (point && (resultType == ResultType::PointRace || resultType == ResultType::Battle))
      point->SetText("value", engine::text::Format("{0}<size=22> pt</size>", score->score()));
  }
  StartRoutine(ShowRankValue());
}

engine::Routine ResultMenu::ShowRankValue() {
  co_await engine::Seconds{1.5f};
  if (UICollection* rank = Member(Member(systemUI.get(), "result"), "rank")) rank->SetActive("value", true);
  OnUpdateFirstCount();
  OnUpdateBest();
  co_await engine::Seconds{0.75f};
  // Set 2.25 s after the start; SeasonInfoProcess waits for this flag before it offers the
  // rewarded advertisement.
  onResultDispleyed = true;
}

void ResultMenu::OnUpdateFirstCount() {
  if (resultType != ResultType::PointRace && resultType != ResultType::Battle) return;
  const int first = selfRankData.rankData ? GsRanking::GetMetadata(selfRankData.rankData->Metadata).value_or(GsRanking::RankingScoreMetadata{}).firstCount : 0;
  // The mark shows only when the count has risen since ReadRankingScore: 2 before and 3 now shows
  // it, 3 and 3 hides it.
  if (UICollection* result = Member(systemUI.get(), "result")) result->SetActive("winner", first > preFirstCount);
}

void ResultMenu::OnUpdateBest() {
  if (!isBest) return;
  UICollection* rank = Member(Member(systemUI.get(), "result"), "rank");
  if (!rank) return;
  rank->SetText("bestValue", engine::text::Format("{0}<size=75%> m</size>", rankingScore));
  if (auto* best = rank->Find<DoAnimation>("best")) best->Play();
}

void ResultMenu::OnDisplayPlayers() {
  if (resultType != ResultType::PointRace || isErrorResult()) return;
  Lobby* lobby = Lobby::instance();
  UICollection* ui = systemUI.get();
  if (!lobby || !ui) return;
  for (const Lobby::EntryPlayer* e : lobby->sortEntryPlayersByRankList()) {
    // The default delay counts the cards already in the list, so each one enters 0.2 s after the
    // one before.
    UICollection* card = match_screens::AddPlayerCard(cardTemplate_.get(), ui->Find("list"), *e);
    if (!card) continue;
    card->SetText("rank", e->scoreStatus.rankString());
    card->SetText("score", engine::text::Format("{0}<size=22> pt</size><size=30>", e->scoreStatus.score()));
  }
}

void ResultMenu::DisplaySeasonInfo() {
  if (!seasonInfo) {
    // The routine runs even without a season panel, because the reward display and the
    // advertisement offer follow from it.
    StartRoutine(SeasonInfoProcess());
    return;
  }
  seasonInfo->gameObject()->SetActive(true);
  seasonInfo->DisplayResult();
  StartRoutine(SeasonInfoProcess());
}

engine::Routine ResultMenu::SeasonInfoProcess() {
  if (SeasonDisplay* season = seasonInfo.get()) {
    engine::Ref<SeasonDisplay> panel(season);
    // A destroyed panel also ends the wait, which would otherwise never finish.
    engine::Until ready{[panel] { return !panel || panel->isReady; }};
    co_await ready;
    const Lobby::ScoreStatus* score = SelfScore();
    if (panel && score && score->exp() > 0) {
      // Shared between the routine and the panel's callback, so it stays valid whichever of the
      // two ends last.
      auto counted = std::make_shared<bool>(false);
      panel->AddExp(score->exp(), [counted] { *counted = true; });
      engine::Until countedUp{[counted, panel] { return *counted || !panel; }};
      co_await countedUp;
    }
  }
  co_await AddRewardDisplayProcess();
  // The experience count can finish before the rank is revealed. DisplayResult must have been
  // started as well, or this wait does not end.
  engine::Until presented{[this] { return onResultDispleyed; }};
  co_await presented;
  co_await engine::Seconds{0.5f};
  OnDisplayRewardInterstitial();
}

void ResultMenu::OnDone() {
  AddPlayCount();
  OnButtonActives(true);
}

void ResultMenu::OnDisplayAd() {
  const Lobby::ScoreStatus* score = SelfScore();
  // The button is offered only during a season and only when the run earned experience.
  if (seasonInfo && InPeriod() && score && score->exp() > 0) seasonInfo->ActiveAdButton([this] { OnWatchAd(); });
  OnAddExpComplated();
  AddPlayCount();
  OnButtonActives(true);
}

// Lifts the button lock set in StartProcess, then shows either the reward just reached or the next
// one to aim for.
void ResultMenu::OnAddExpComplated() {
  SetButtonsInteractable(true);
  if (SeasonDisplay* season = seasonInfo.get()) {
    season->HideReward();
    if (season->IsReward()) {
      season->DisplayReward();
    } else {
      season->DisplayNextReward();
    }
  }
}

void ResultMenu::AddPlayCount() {
  UserPlayStatus* status = UserPlayStatus::instance();
  if (!status) return;
  UserPlayStatus::PlayData& play = status->playData;
  ++play.playCount;
  // The count has already gone up, so a stored 4 becomes 5 and asks during this very play. Once
  // marked as viewed it is not asked again; without the review component nothing is marked and the
  // next play tries again.
  if (!play.IsViewdReview() && play.playCount >= 5)
    if (auto* review = GetComponent<GoogleReview>()) {
      review->RequestReview();
      play.ViewedReviews();
    }
  // Comes last so that both the count and the review mark are covered.
  status->SetDirty();
}

void ResultMenu::SetButtonsInteractable(bool interactable) {
  screens::SetInteractable(systemUI.get(), "back", interactable);
  screens::SetInteractable(systemUI.get(), "next", interactable);
}

// Controls whether the buttons are visible, while SetButtonsInteractable controls whether they
// respond; a usable button needs both.
void ResultMenu::OnButtonActives(bool active) {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  ui->SetActive("back", active);
  ui->SetActive("next", active);
  if (active && DebugObject::IsPromotionMode()) {
    const Lobby::EntryPlayer* self = SelfEntry();
    // Clients move on one after another by seat: index 0 at once, index 3 after 6 s.
    const float wait = 2.0f * static_cast<float>(self ? self->index : 0);
    engine::Ref<ResultMenu> me(this);
    // The lambda takes parameters instead of captures because a coroutine copies its parameters
    // into its frame, whereas captures would vanish with the temporary lambda at the end of this
    // statement.
    StartRoutine([](engine::Ref<ResultMenu> screen, float seconds) -> engine::Routine {
      co_await engine::Seconds{seconds};
      if (screen) screen->OnNext();
    }(me, wait));
  }
}

// ---- the score breakdown ---------------------------------------------------------------------------

void ResultMenu::CreateBrakedown() {
  // The lines are built once, and later calls leave them alone.
  if (isBrakedownInitalized) return;
  isBrakedownInitalized = true;
  UICollection* breakdown = Member(systemUI.get(), "breakdown");
  engine::SceneObject* content = breakdown ? breakdown->Find("Content") : nullptr;
  if (!content) return;
  // Clears placeholder lines left in the layout but keeps the template. Counting down keeps the
  // remaining indices valid even if a child is removed at once.
  for (int i = content->transform()->childCount() - 1; i >= 0; --i) {
    engine::SceneObject* child = content->transform()->GetChild(i)->gameObject();
    if (child != lineTemplate_.get()) engine::Destroy(child);
  }
  if (const Lobby::ScoreStatus* score = SelfScore())
    for (const Lobby::ScoreHistory& line : score->history) AddHistItem(line);
}

void ResultMenu::AddHistItem(const Lobby::ScoreHistory& line) {
  UICollection* breakdown = Member(systemUI.get(), "breakdown");
  engine::SceneObject* content = breakdown ? breakdown->Find("Content") : nullptr;
  if (!content || !lineTemplate_) return;
  engine::SceneObject* copy = engine::Instantiate(lineTemplate_.get(), content->transform());
  copy->name(line.name);
  copy->SetActive(true);
  if (auto* row = copy->GetComponent<UICollection>()) {
    row->SetText("name", line.displayName);
    row->SetText("value", line.valueString());
  }
}

void ResultMenu::OnBrakedown() {
  if (UICollection* ui = systemUI.get()) ui->SetActive("breakdown", true);
}

void ResultMenu::OnBrakedownBack() {
  if (UICollection* ui = systemUI.get()) ui->SetActive("breakdown", false);
}

// ---- buttons and scene changes --------------------------------------------------------------------

void ResultMenu::OnNext() {
  // Disabled first so that a second press cannot start another advertisement or scene change.
  SetButtonsInteractable(false);
  if (trackPlayer) trackPlayer->Stop();
  switch (resultType) {
    case ResultType::PointRace:
    case ResultType::Battle: OnAdNextScene(SceneNames::_matchMenu); break;
    case ResultType::Challenge: OnAdNextScene(SceneNames::_stageSelectMenu); break;
    // Single play goes home directly and does not pass through the advertisement check.
    case ResultType::Single: OnNextScene(SceneNames::_home); break;
  }
}

void ResultMenu::OnBack() {
  SetButtonsInteractable(false);
  if (trackPlayer) trackPlayer->Stop();
  OnAdNextScene(SceneNames::_home);
}

void ResultMenu::OnRewardMsg() {
  if (!messageDlg) return;
  messageDlg->message(LocalizationString::GetUIText("resultRewardMsg"));
  messageDlg->SetActiveButtons({"ok"});
  // The message has only an "ok" and nothing depends on the answer, so the callback is empty.
  messageDlg->Display([](const std::string&) {});
}

void ResultMenu::OnDisplaySeasonProgress() {
  if (seasonProgressMenu) seasonProgressMenu->SetActive(true);
}

void ResultMenu::OnNextScene(SceneNames scene) {
  // A press and a finished advertisement can both arrive here; only the first leaves the room and
  // loads.
  if (leaving_) return;
  leaving_ = true;
  // The next scene does not wait for the room to close.
  if (Lobby* lobby = Lobby::instance()) lobby->DisconnectAndDestroy(true, {});
  SceneLoader::LoadScene(scene);
}

void ResultMenu::OnAdNextScene(SceneNames scene) {
  UserPlayStatus* status = UserPlayStatus::instance();
  AdManager* ads = AdManager::instance();
  // The counter is tested last, so it is left alone when no advertisement could be shown anyway,
  // such as in promotion mode.
  if (ads && status && !DebugObject::IsPromotionMode() && status->UpdateAdCounter()) {
    engine::Ref<ResultMenu> self(this);
    // The result is ignored: the scene changes whether or not the advertisement played.
    ads->Show("interstitial", [self, scene](bool) {
      if (self) self->OnNextScene(scene);
    });
    return;
  }
  OnNextScene(scene);
}

void ResultMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("rewardInterstitialBonusExp", rewardInterstitialBonusExp)("resultType", resultType)("actorCollection", actorCollection);
  v("systemUI", systemUI)("trackPlayer", trackPlayer)("messageDlg", messageDlg)("rewardDlg", rewardDlg)("giftDlg", giftDlg);
  v("seasonProgressMenu", seasonProgressMenu)("menuReward", menuReward)("onStart", onStart.calls)("trophyItemId", trophyItemId);
  v("isDebug_AddExp", isDebug_AddExp)("isDebug_AddGem", isDebug_AddGem);
}
