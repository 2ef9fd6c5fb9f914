/*
 * Runs the stage roulette as a few cooperating routines. StartProcess builds the candidate list,
 * fills the carousel, draws a stage and starts RollStage and WaitBusy. RollStage keeps turning
 * while isRolling is set; WaitBusy has the master publish its draw, and the resulting room update
 * sets targetIdx and clears isRolling, which lets the carousel stop. The carousel, the debug menu
 * and the index fields all refer to positions in stageList, so its order must not change once the
 * panels exist. leaving_ lets only one of the exits NextScene and OnNextScene go ahead.
 */
#include "game/screens/match/stage_select.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/log.h"
#include "engine/math/random.h"
#include "engine/text/format.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/services/gs_ranking.h"
#include "game/core/debug_object.h"
#include "game/core/list_helper.h"
#include "game/core/localization_string.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/match_making.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loader.h"
#include "game/screens/collection/snap_carousel.h"
#include "game/screens/match/match_cards.h"

ENGINE_REGISTER_COMPONENT(StageSelect, "StageSelect");
ENGINE_REGISTER_OPERATION(StageSelect, "OnPlay", &StageSelect::OnPlay)
ENGINE_REGISTER_OPERATION(StageSelect, "OnBack", &StageSelect::OnBack)
ENGINE_REGISTER_OPERATION(StageSelect, "OnDebugStageSelect", &StageSelect::OnDebugStageSelect)

using Project::Networking::MatchMaking;
using Project::Networking::PhotonManager;

namespace {

// Plays the animation object `anim` of the member collection `member` (the roulette's stage
// content has one per transition).
void PlayAnimation(UICollection* ui, const char* member, const char* anim) {
  auto* content = ui ? ui->Find<UICollection>(member) : nullptr;
  if (auto* a = content ? content->Find<DoAnimation>(anim) : nullptr) a->Play();
}

// Zero or a negative number means no season limit. With a limit but no schedule the answer is
// false, so the stage stays hidden.
bool SeasonReached(int seasonNumber) {
  if (seasonNumber <= 0) return true;
  GsSchedule* schedule = GsSchedule::instance();
  return schedule && schedule->IsSeasonNumberOrLater(seasonNumber);
}

StageSelect::Lobby* Hub() { return StageSelect::Lobby::instance(); }

}  // namespace

// Counts from 0, so the first round reads 0 and displays add 1. Having no room also reads 0, so
// callers that need to tell the two apart must test the lobby itself.
int StageSelect::currentRoundCount() {
  Lobby* lobby = Hub();
  return lobby ? lobby->roomStatus.roundCount : 0;
}

// Out-of-range indices give null, which covers currentIdx before any panel is shown (-1) and an
// empty list.
StageObj* StageSelect::GetStageObj(int index) const {
  if (index < 0 || index >= static_cast<int>(stageList.size())) return nullptr;
  return stageList[static_cast<size_t>(index)];
}

int StageSelect::GetStageIdx(const std::string& stageId) const {
  for (size_t i = 0; i < stageList.size(); ++i)
    if (stageList[i] && stageList[i]->id == stageId) return static_cast<int>(i);
  return -1;
}

// ---- candidates and the draw ------------------------------------------------------------------

std::vector<StageObj*> StageSelect::GetStageList() const {
  std::vector<StageObj*> list;
  for (const auto& item : CollectionData::instance().stageCollection.items()) {
    auto* stage = dynamic_cast<StageObj*>(item.get());
    if (stage && !stage->isDebugStage && SeasonReached(stage->displaySeasonNumber)) list.push_back(stage);
  }
  Lobby* lobby = Hub();
  // Without a room there are no round or history rules to apply, so the list is filtered by debug
  // flag and season only.
  if (!lobby) return list;
  std::erase_if(list, [this](const StageObj* s) {
    return std::find(StageGroups.begin(), StageGroups.end(), s->group) == StageGroups.end();
  });
  using Type = StageObj::StageType;
  auto keepOnly = [&list](Type type) { std::erase_if(list, [type](const StageObj* s) { return s->stageType != type; }); };
  const int round = currentRoundCount();
  switch (IngameConfig::gameMode) {
    case IngameMode::Single:
    case IngameMode::Challenge: keepOnly(Type::Athletic); break;
    case IngameMode::BattleMatch: keepOnly(Type::Survive); break;
    default:
      // The opening round is tested first, so it stays athletic even if it is also the final one.
      // IsFinalRound takes the 1-based number, hence round + 1. Rounds in between keep both types.
      if (round == 0) {
        keepOnly(Type::Athletic);
      } else if (lobby->IsFinalRound(round + 1)) {
        keepOnly(Type::Survive);
      }
      break;
  }
  // Every stage of the match is played once before any comes again.
  std::vector<std::string>& played = lobby->roomStatus.stageHist;
  // With candidates A, B and C and a history of A and C, only B is left. Once all three are in the
  // history it is emptied and all three are offered again. The history belongs to the room status,
  // so this const method does change shared state.
  std::vector<StageObj*> fresh;
  for (StageObj* s : list)
    if (std::find(played.begin(), played.end(), s->id) == played.end()) fresh.push_back(s);
  if (fresh.empty()) {
    played.clear();
    return list;
  }
  return fresh;
}

void StageSelect::LotteyStage() {
  if (stageList.empty()) {
    engine::Log::Error("StageSelect.LotteyStage > no candidate stage");
    return;
  }
  // The flag picks which weight each stage brings to the draw: the event weight applies only to
  // point matches.
  const bool useEvent = IngameConfig::gameMode == IngameMode::PointMatch;
  StageObj* drawn = List_Helper::Lottery(stageList, [useEvent](const StageObj* s) { return s->GetWeight(useEvent); });
  // Every client draws, but only a published draw counts for the others. The max turns a failed
  // lookup (-1) into 0, which is valid because the list isn't empty here.
  targetIdx = std::max(0, GetStageIdx(drawn ? drawn->id : std::string()));
}

// ---- lifecycle ------------------------------------------------------------------------------------

void StageSelect::Awake() {
  if (!making) making = GetComponent<MatchMaking>();
  if (!systemUI) systemUI = UICollection::FindCollection("systemUI");
  if (snapItem) {
    // Panels are copied from this hidden clone, so CreateStages doesn't depend on the panel that
    // StartProcess removes from the carousel. Each copy has to be activated.
    panelTemplate_ = engine::Instantiate(snapItem.get(), snapItem->transform()->parent());
    panelTemplate_->SetActive(false);
  }
  if (UICollection* ui = systemUI.get())
    for (const char* name : {"playerInfo", "playerInfoSimple", "playerInfoDistance", "playerInfoBestDistance", "play",
                             "back", "selectedItem", "selectedInfo"})
      ui->SetActive(name, false);
}

void StageSelect::Start() { StartRoutine(StartProcess()); }

void StageSelect::Update() {
  if (!DebugObject::IsDebug()) return;
  auto* drop = systemUI ? systemUI->Find<engine::Dropdown>("stageSelect") : nullptr;
  const bool expanded = drop && drop->IsExpanded();
  // Writes isPause only when the list opens or closes. Assigning it each frame would cancel the
  // pause that OnBack sets while its dialog is open.
  if (expanded != dropExpanded) isPause = expanded;
  dropExpanded = expanded;
}

void StageSelect::OnDestroy() {
  // The handlers are added late in StartProcess, so a screen destroyed before that has nothing to
  // remove.
  if (subscribed_ && making) {
    making->onUpdateRoomProperty.Remove(this, &StageSelect::Making_onUpdateRoomProperty);
    making->onErrorComplated.Remove(this, &StageSelect::Making_onErrorComplated);
  }
}

engine::Routine StageSelect::StartProcess() {
  // The fading lock is held through the setup; every early exit below has to release it.
  fading_.Take();
  UICollection* ui = systemUI.get();
  if (!ui || !making) {
    engine::Log::Error("StageSelect.Start > no systemUI or MatchMaking");
    fading_.Release();
    co_return;
  }
  screens::BindButton(ui, "play", [this] { OnPlay(); });
  screens::BindButton(ui, "back", [this] { OnBack(); });
  const bool challenge = IngameConfig::gameMode == IngameMode::Challenge;
  // Later rounds have ranks and scores to show and use the full card; a first round or a challenge
  // uses the simple one.
  cardTemplate_ = ui->Find(currentRoundCount() > 0 && !challenge ? "playerInfo" : "playerInfoSimple");
  if (challenge) co_await ReadBestDistance();
  engine::Until backendReady{[] { return GsManager::IsReady(); }};
  co_await backendReady;

  if (!Hub()) {
    // A challenge started from the home screen plays in an offline room of its own.
    co_await making->CreateOrJoinRoom(true);
    if (Lobby* lobby = Hub()) lobby->SetMatchStart();
    if (UserPlayStatus* status = UserPlayStatus::instance(); status && status->IsPlayData()) status->LoadPlayData();
  }
  Lobby* lobby = Hub();
  // Creating the room can fail, so the lobby is looked up again after the wait.
  if (!lobby) {
    engine::Log::Error("StageSelect.Start > no room");
    fading_.Release();
    co_return;
  }
  lobby->SetDeadlineRank();
  ui->SetText("round", lobby->GetRoundName(currentRoundCount() + 1));

  // Must come before the menu, the panels and the draw, which all index this list.
  stageList = GetStageList();
  if (snap) {
    // Takes the existing panel out first, so that panel i shows stageList[i] when the scene
    // supplies one.
    if (snap->PanelCount() > 0) snap->RemoveLastPanel();
    snap->onPanelSelecting.Add(this, [this](int) { OnPanelChange(true); });
    snap->onPanelCentered.Add(this, [this](int, int) { OnPanelChange(false); });
  }
  if (DebugObject::IsDebug()) SetStageSelectMenu();
  CreateStages();
  LotteyStage();
  co_await engine::NextFrame{};

  if (PhotonManager::instance() && !PhotonManager::isMessageQueueRunning()) PhotonManager::isMessageQueueRunning(true);
  // Set before the handlers are added below, because a room update clears it. In the opposite
  // order an early update could be overwritten and the carousel would not stop on it.
  isRolling = true;
  PlayAnimation(ui, "stageContent", "start");
  roll_ = StartRoutine(RollStage());
  making->onUpdateRoomProperty.Add(this, &StageSelect::Making_onUpdateRoomProperty);
  making->onErrorComplated.Add(this, &StageSelect::Making_onErrorComplated);
  subscribed_ = true;
  making->SetEventCallbacks(true);
  fading_.Release();
  if (trackBgm) trackBgm->Play();

  if (IngameConfig::gameMode != IngameMode::Single) StartRoutine(DisplayEntryPlayers());
  if (challenge) {
    DisplayDistance();
    ui->SetActive("back", true);
  }
  StartRoutine(WaitBusy());
}

engine::Routine StageSelect::ReadBestDistance() {
  std::int64_t* best = &baseDistance;
  engine::Ref<StageSelect> self(this);
  std::function<void(GsRanking::SelfRankData*)> onResult = [self, best](GsRanking::SelfRankData* data) {
    // The answer may arrive after the screen is gone, so self is tested before writing through the
    // pointer into it. With no rank data baseDistance keeps its value.
    if (self && data && data->rankData) *best = data->rankData->Score;
  };
  co_await GsRanking::instance().GetSelfScore(onResult, GsSetting::instance().currentChallengeRnakingName());
}

void StageSelect::CreateStages() {
  if (!snap || !panelTemplate_) return;
  for (StageObj* stage : stageList) {
    engine::SceneObject* panel = snap->AddPanel(panelTemplate_.get());
    if (!panel) continue;
    panel->SetActive(true);
    if (auto* c = panel->GetComponent<UICollection>()) {
      c->_key = StringHash(stage->id);
      if (auto* image = c->Find<engine::Image>("image")) image->sprite(engine::Sprite(stage->stagePicture));
    }
  }
}

// ---- the roll ------------------------------------------------------------------------------------

void StageSelect::SendState() {
  // Publishes the local targetIdx to the room and remembers it in sendIdx, which tells RollStage
  // that nothing is left to send. Without a room or a valid stage it does nothing.
  Lobby* lobby = Hub();
  StageObj* stage = GetStageObj(targetIdx);
  if (!lobby || !stage) return;
  lobby->SetStage(stage->id);
  sendIdx = targetIdx;
}

void StageSelect::MoveTo(int position) {
  if (snap) snap->GoToPanel(position);
}

engine::Routine StageSelect::WaitBusy() {
  Lobby* lobby = Hub();
  if (!lobby) co_return;
  engine::Ref<Lobby> hub(lobby);
  std::function<void()> onLimit = [hub] {
    if (hub) hub->OnError("networkError");
  };
  // Reported before waiting for all players to reach Busy. After 15 s without that, onLimit raises
  // the network error and the routine ends.
  lobby->SetPlayerPing();
  co_await lobby->WaitPlayerState(Lobby::PlayerState::Busy, onLimit, 15.0f);
  if (!hub || hub->isError) co_return;
  if (rollSe) rollSe->Play();
  onStartRoll.Invoke();
  // Gives the carousel time to be seen turning before the master publishes and so ends the roll.
  co_await engine::Seconds{startWait};
  // A client that becomes master while nothing has arrived publishes its own draw.
  while (isRolling) {
    if (!hub) co_return;
    if (hub->isMaster()) {
      SendState();
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

engine::Routine StageSelect::RollStage() {
  const int n = static_cast<int>(stageList.size());
  if (n == 0) co_return;
  engine::Ref<Lobby> hub(Hub());
  std::function<void()> onLimit = [hub] {
    if (hub) hub->OnError("networkError");
  };
  // The start depends on the local draw: with 6 stages, shiftCount 20 and targetIdx 4 it is 24 % 6
  // = 0.
  int position = (shiftCount + targetIdx) % n;
  MoveTo(position);
  if (hub) hub->SetTimelift(60.0f);
  while (true) {
    if (hub) hub->UpdateTimeleft(onLimit, shiftWait);
    if (making && making->isError()) co_return;
    if (hub && hub->isError) co_return;
    position = (position + 1) % n;
    MoveTo(position);
    co_await engine::Seconds{shiftWait};
    // The stop comes one panel past the target, and MoveTo below then steps back onto it. With 6
    // stages and target 2 it turns until 3, then returns to 2; target 5 is left at 0. isPause
    // doesn't freeze the carousel, it only keeps it from stopping.
    if (isRolling || isPause || position != (targetIdx + 1) % n) continue;
    // A room update makes the two equal, so this sends only when targetIdx was changed afterwards,
    // as the debug menu does.
    if (sendIdx != targetIdx) SendState();
    MoveTo(targetIdx);
    co_await engine::Seconds{finishWait};
    break;
  }
  // From here OnPanelChange ignores the carousel, so currentIdx holds the chosen stage and no
  // longer the passing panel.
  isDone = true;
  currentIdx = targetIdx;
  OnFinishDisplay();

  if (hub) {
    if (hub->isMaster()) co_await hub->UpdateMasterOptimization(10.0f);
    // The room can vanish during any of these waits, so the reference is tested after each one.
    if (!hub) co_return;
    co_await hub->WaitPlayerState(Lobby::PlayerState::Ready, onLimit, 15.0f);
    if (!hub || hub->isError) co_return;
  }
  // A room update that arrived while waiting for the others may have moved the target; the display
  // then follows it before the stage is loaded.
  if (targetIdx != currentIdx) {
    currentIdx = targetIdx;
    OnFinishDisplay();
  }
  UICollection* ui = systemUI.get();
  // A new challenge waits for the player: OnPlay continues from here. All other cases go on by
  // themselves.
  if (IngameConfig::gameMode == IngameMode::Challenge && currentRoundCount() == 0) {
    if (ui) ui->SetActive("play", true);
    co_return;
  }
  if (ui) ui->SetActive("back", false);
  co_await engine::Seconds{1.0f};
  while (isPause) co_await engine::NextFrame{};
  if (hub && hub->joinedHumanEntryCount() == 1) co_await hub->SwitchToOfflineMode();
  // Stops message handling for the scene change; StartProcess turns it on again when this screen
  // next opens.
  if (PhotonManager::instance()) PhotonManager::isMessageQueueRunning(false);
  OnNextScene();
}

void StageSelect::Making_onUpdateRoomProperty(Lobby::PropertyType type) {
  if (type != Lobby::PropertyType::StageStatus) return;
  Lobby* lobby = Hub();
  if (!lobby) return;
  const int index = GetStageIdx(lobby->roomStatus.stageId);
  if (index < 0) {
    // Every client builds the same candidates; a stage outside them is a peer's mistake.
    engine::Log::Warning("StageSelect.Making_onUpdateRoomProperty > stage not among the candidates: " +
                         lobby->roomStatus.stageId);
    return;
  }
  // Setting both indices marks the stage as already sent. Clearing isRolling then lets RollStage
  // stop and ends WaitBusy's loop on clients that aren't master.
  targetIdx = sendIdx = index;
  isRolling = false;
  PlayAnimation(systemUI.get(), "stageContent", "fadeOut");
}

void StageSelect::Making_onErrorComplated() {
  if (trackBgm) trackBgm->Stop();
  Lobby* lobby = Hub();
  // Before the first round is over there is no result to show, so the way leads home. Later the
  // result screen opens with the error flag set.
  if (currentRoundCount() == 0 || !lobby) {
    NextScene(SceneNames::_home);
    return;
  }
  lobby->roomStatus.isErrorResult = true;
  IngameConfig::ToResultScene();
}

// ---- displays ------------------------------------------------------------------------------------

void StageSelect::ShowStageName(int index) {
  StageObj* stage = GetStageObj(index);
  UICollection* ui = systemUI.get();
  if (!stage || !ui) return;
  ui->SetText("stageName", stage->displayName());
  ui->SetText("stageNameShadow", stage->displayName());
}

// Needs currentIdx set beforehand. RollStage may call it twice, the second time when the target
// changed during the wait, so each step simply overwrites the last display.
void StageSelect::OnFinishDisplay() {
  UICollection* ui = systemUI.get();
  StageObj* stage = GetStageObj(currentIdx);
  if (!ui || !stage) return;
  ui->SetActive("selectItem", false);
  ui->SetActive("selectedItem", true);
  ui->SetActive("selectedInfo", true);
  ui->SetText("stageDesc", stage->displayDescription());
  if (auto* selected = ui->Find<UICollection>("selectedItem"))
    if (auto* image = selected->Find<engine::Image>("image")) image->sprite(engine::Sprite(stage->stagePicture));
  ShowStageName(currentIdx);
  if (rollFinishSe) rollFinishSe->Play();
}

void StageSelect::OnPanelChange(bool selected) {
  if (isDone || !snap) return;
  // The carousel centres whole panels, so the nearest panel is the centred one.
  (void)selected;
  const int index = snap->CurrentPanel();
  // Both carousel events end here, so repeated reports of one panel are dropped and the name
  // changes once per panel.
  if (index == currentIdx) return;
  currentIdx = index;
  ShowStageName(index);
}

engine::Routine StageSelect::DisplayEntryPlayers() {
  Lobby* lobby = Hub();
  if (!lobby) co_return;
  co_await engine::Seconds{0.2f};
  const bool firstRound = currentRoundCount() == 0;
  // Keeps ids rather than entry pointers, because a player may leave during the pauses between
  // cards. Each one is looked up again and skipped if gone. After the first round only ranked
  // players are listed.
  std::vector<std::string> ids;
  for (const Lobby::EntryPlayer* e : lobby->sortEntryPlayersByRankList())
    if (firstRound || e->scoreStatus.rank > 0) ids.push_back(e->userId);
  for (const std::string& id : ids) {
    Lobby* now = Hub();
    const Lobby::EntryPlayer* entry = now ? now->FindEntry(id) : nullptr;
    if (entry) AddPlayer(*entry, 1);
    co_await engine::Seconds{0.1f};
  }
}

void StageSelect::AddPlayer(const Lobby::EntryPlayer& entry, int add) {
  // The sign decides: negative removes the player's card, zero does nothing and any positive value
  // adds a single card.
  if (add < 0) {
    match_screens::RemovePlayerCard(playerList, entry.userId);
    return;
  }
  if (add == 0) return;
  UICollection* ui = systemUI.get();
  UICollection* card =
      match_screens::AddPlayerCard(cardTemplate_.get(), ui ? ui->Find("list") : nullptr, entry, 0.0f);
  if (!card) return;
  playerList.emplace_back(card);
  if (auto* frame = card->Find<engine::Image>("frame")) {
    engine::Color c = frame->color();
    // Black for players still in, red for those who are out; the frame's own alpha is kept.
    const float red = entry.IsAlive ? 0.0f : 1.0f;
    frame->color(engine::Color(red, 0.0f, 0.0f, c.a));
  }
  const bool afterFirst = currentRoundCount() > 0;
  card->SetActive("rank", afterFirst);
  card->SetActive("score", afterFirst);
  if (afterFirst) {
    const Lobby::ScoreStatus& s = entry.scoreStatus;
    card->SetText("rank", s.rankString());
    // The bracket shows the gain since the last score: 120 now and 90 before gives 120 pt (+30).
    // Players who are out get the drop-out text instead.
    card->SetText("score", entry.IsAlive
                               ? engine::text::Format("{0}<size=22> pt</size><size=30> <color=#7fff7f>(+{1})</color></size>",
                                                      s.score(), s.score() - s.lastScore)
                               : "<color=#3E0000><size=25>" + LocalizationString::GetUIText("dropOut"));
  }
  match_screens::ScrollToBottom(ui, "Scroll Rect");
}

void StageSelect::DisplayDistance() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  float delay = 0.3f;
  if (baseDistance >= 1) {
    if (auto* best = ui->Find<UICollection>("playerInfoBestDistance")) {
      ui->SetActive("playerInfoBestDistance", true);
      best->SetText("distance", engine::text::Format("{0}<size=20> m</size>", baseDistance));
      if (auto* mover = best->Find<DoAnimation>("mover")) {
        mover->startDelay = 0.3f;
        mover->Play();
      }
    }
    // With a best distance present, the player's own row starts 0.1 s after it; otherwise it
    // starts at 0.3 s itself.
    delay = 0.4f;
  }
  if (currentRoundCount() == 0) return;
  const Lobby::EntryPlayer* self = match_screens::SelfEntry();
  if (auto* own = ui->Find<UICollection>("playerInfoDistance"); own && self) {
    ui->SetActive("playerInfoDistance", true);
    own->SetText("distance", engine::text::Format("{0}<size=30> m</size>", self->scoreStatus.totalDistance));
    if (auto* mover = own->Find<DoAnimation>("mover")) {
      mover->startDelay = delay;
      mover->Play();
    }
  }
}

// ---- buttons and scene changes --------------------------------------------------------------------

void StageSelect::OnPlay() {
  // Disabled first so that a second press can't come in while the scene changes.
  screens::SetInteractable(systemUI.get(), "play", false);
  OnNextScene();
}

void StageSelect::OnBack() {
  if (!msgDlg) return;
  // Keeps the roulette from stopping and moving on while the question is open. Any answer except
  // yes lifts the pause again.
  isPause = true;
  msgDlg->message(LocalizationString::GetUIText("retireMsg"));
  msgDlg->SetActiveButtons({"yes", "no"});
  engine::Ref<StageSelect> self(this);
  msgDlg->Display([self](const std::string& button) {
    if (!self) return;
    if (button == "yes") {
      self->OnRetire();
    } else {
      self->isPause = false;
    }
  });
}

void StageSelect::OnRetire() {
  // Stopped first, or the roll could go on to load the stage after the player has chosen to leave.
  if (roll_.running()) StopRoutine(roll_);
  if (trackBgm) trackBgm->Stop();
  NextScene(SceneNames::_home);
}

void StageSelect::NextScene(SceneNames scene) {
  if (leaving_) return;
  leaving_ = true;
  match_screens::LeaveRoomAndLoad(scene);
}

void StageSelect::OnNextScene() {
  if (leaving_) return;
  // Checked before leaving_ is set, so a missing stage doesn't block a later attempt to leave.
  StageObj* stage = GetStageObj(currentIdx);
  if (!stage) {
    engine::Log::Error("StageSelect.OnNextScene > no stage shown");
    return;
  }
  leaving_ = true;
  if (trackBgm) trackBgm->Stop();
  Lobby* lobby = Hub();
  // Later rounds clear only the round's scores and keep the match totals; the first round logs the
  // start and resets everything.
  if (currentRoundCount() > 0) {
    if (lobby) lobby->ResetRoundScores();
  } else {
    FirebaseManager::LogLevelStart(IngameConfig::GetGameModeNameKey(IngameConfig::gameMode), 0);
    if (UserPlayStatus* status = UserPlayStatus::instance()) status->ResetPlayData();
    if (lobby) lobby->ResetScores();
  }
  engine::Log::Info("StageSelect.OnNextScene > " + stage->id + " " + stage->sceneName);
  SceneLoader::LoadSceneKey(stage->sceneName);
  SceneLoadingManager::SetTransitionFader(false, stage->transitionName);
}

void StageSelect::OnDebugStageSelect(int selection) {
  if (stageList.empty()) return;
  // Entry 0 is Random, so entry i + 1 stands for stageList[i]: choosing 3 gives index 2. Larger
  // values are ignored. Only the local target changes here; RollStage publishes it when it stops.
  if (selection == 0) {
    targetIdx = engine::Random::Range(0, static_cast<int>(stageList.size()));
  } else if (selection - 1 < static_cast<int>(stageList.size())) {
    targetIdx = selection - 1;
  }
}

void StageSelect::SetStageSelectMenu() {
  auto* drop = systemUI ? systemUI->Find<engine::Dropdown>("stageSelect") : nullptr;
  if (!drop) return;
  drop->ClearOptions();
  std::vector<std::string> names{"Random"};
  for (const StageObj* s : stageList) names.push_back(s->displayName());
  drop->AddOptions(names);
}

void StageSelect::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("snap", snap)("snapItem", snapItem)("shiftCount", shiftCount)("shiftWait", shiftWait)("startWait", startWait);
  v("finishWait", finishWait)("systemUI", systemUI)("msgDlg", msgDlg)("making", making)("rollSe", rollSe);
  v("rollFinishSe", rollFinishSe)("trackBgm", trackBgm)("StageGroups", StageGroups);
}
