/*
 * Drives the dialog around one single-player level: choosing it, pausing it, showing its result
 * and starting it. Display stores and draws the saved stars, best time and reward state. For a
 * result, UpdateDisplay then reads the saved state again and animates what changed, so Display has
 * to run before the play's progress is saved and UpdateDisplay after it. DisplayResultButton comes
 * last, since Display hides the buttons and UpdateDisplay refreshes the stars it reads. Button
 * presses leave through callbacks set by the owner, while PlayLevel prepares the room and loads
 * the stage.
 */
#include "game/screens/single/play_level_dlg.h"

#include <bit>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/backend/core/gs_formation.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/firebase_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/screens/single/star_display.h"

ENGINE_REGISTER_COMPONENT(PlayLevelDlg, "PlayLevelDlg")

using Project::Networking::LobbyMainConnect;
using Project::Networking::MatchMaking;
using Project::Networking::PhotonManager;

namespace {
constexpr const char* kHeaders[] = {"none", "clear", "complate", "failed"};
constexpr const char* kButtons[] = {"play", "retry", "retire", "next", "continue"};
constexpr const char* kHelpSections[] = {"star1", "star2", "star3", "reward", "description"};

const char* HeaderOf(PlayLevelDlg::FrameMode mode) {
  switch (mode) {
    case PlayLevelDlg::FrameMode::ResultClear: return "clear";
    case PlayLevelDlg::FrameMode::ResultComplate: return "complate";
    case PlayLevelDlg::FrameMode::ResultFailed: return "failed";
    default: return "none";
  }
}

// Null both when there is no clear data at all and when it holds no record for the level; Display
// treats the two alike.
const Gs2Data::ClearData* ClearRecord(int level) {
  const SingleLevelData* data = GsFormation::singleClearData();
  return data ? data->GetClearData(level) : nullptr;
}

// Points into the player's own room entry, so it must not be kept across a wait. Null without a
// room or an own entry.
const LobbyMainConnect::ScoreStatus* SelfScore() {
  LobbyMainConnect* room = LobbyMainConnect::instance();
  LobbyMainConnect::EntryPlayer* self = room ? IngameLobby::SelfEntry(*room) : nullptr;
  return self ? &self->scoreStatus : nullptr;
}

void PlayTween(engine::SceneObject* owner) {
  if (DoAnimation* tween = owner ? DoAnimation::FindAnimation(owner, "") : nullptr) tween->Play();
}
}  // namespace

// ---- names and lookups ----

std::string PlayLevelDlg::GetLevelName(int level) { return engine::text::Format("{0} {1}", levelNameText.text(), level); }

std::string PlayLevelDlg::GetStageName(int stage) { return engine::text::Format("{0} {1}", stageNameText.text(), stage); }

std::string PlayLevelDlg::GetTitleName(int level) {
  return engine::text::Format("{0} {1}-{2}", stageNameText.text(), SingleLevelData::GetStageFromLevel(level),
                              SingleLevelData::GetStageLevelFormLevel(level));
}

// Stage entries are found by name, such as "level_2_3" for the third level of stage 2.
// OnPlayProcess stops with an error when the lookup gives null.
StageObj* PlayLevelDlg::GetStage(int level) {
  const std::string name = engine::text::Format("level_{0}_{1}", SingleLevelData::GetStageFromLevel(level),
                                                SingleLevelData::GetStageLevelFormLevel(level));
  return CollectionData::instance().stageCollection.FindName<StageObj>(name);
}

GsMission::TaskInfo* PlayLevelDlg::GetLevelTask(int level) {
  return GsMission::instanceSingle().GetTask(GsSetting::instance().missionSingleGroupName,
                                             SingleLevelData::GetLevelCounterName(level));
}

GsMission::TaskInfo* PlayLevelDlg::GetStageTask(int stage, int starCount) {
  return GsMission::instanceSingle().GetTask(GsSetting::instance().missionSingleGroupName,
                                             SingleLevelData::GetStageTaskName(stage, starCount));
}

// The saved stars are the counter's value read as one bit per star; a missing counter means no
// stars.
int PlayLevelDlg::GetStarFlag(int level) {
  const GsMission::MissionCounter* counter = GsMission::instanceSingle().GetCounter(SingleLevelData::GetLevelCounterName(level));
  return counter ? counter->value() : 0;
}

// Both pictures are switched off first, so a missing reward, or one that is neither coins nor
// equipment, leaves neither of them showing.
void PlayLevelDlg::SetIcon(UICollection* icon, const GsMission::TaskInfo* task) {
  if (!icon) return;
  icon->SetActive("coin", false);
  icon->SetActive("picture", false);
  const Gs2Data::GiftModel* reward = task ? task->reward() : nullptr;
  if (!reward) return;
  if (reward->type == Gs2Data::GiftType::Coin) {
    icon->SetActive("coin", true);
  } else if (reward->IsEquipmentItem()) {
    const ProductItemObj* product = reward->GetProductObj();
    if (auto* picture = icon->Find<engine::Image>("picture")) picture->sprite(engine::Sprite(product ? product->displaySprite() : ""));
    icon->SetActive("picture", true);
  }
}

// ---- the play's stars ----

int PlayLevelDlg::StarsOf(bool isClear, std::int64_t totalTimeMs, int totalFallCount) {
  // Bit 1 is the clear, 2 the time and 4 a play without a fall; a time equal to the limit still
  // counts. A clear in time with one fall gives 1 | 2 = 3, a late clear without falls 1 | 4 = 5.
  // Without a clear, time and falls earn nothing.
  if (!isClear) return 0;
  int bits = 1;
  if (totalTimeMs <= star2timeMs) bits |= 2;
  if (totalFallCount == 0) bits |= 4;
  return bits;
}

// Judges the current play by the room's score, whereas GetStarFlag reads the saved stars; the two
// can differ.
int PlayLevelDlg::GetResultStar() {
  const LobbyMainConnect::ScoreStatus* s = SelfScore();
  return s ? StarsOf(s->IsRoundClear, s->totalTimeMs, s->totalFallCount) : 0;
}

std::int64_t PlayLevelDlg::GetResultClearTimeMs() {
  const LobbyMainConnect::ScoreStatus* s = SelfScore();
  return s ? s->totalTimeMs : 0;
}

bool PlayLevelDlg::IsCheckStar1() { return (GetResultStar() & 1) != 0; }
bool PlayLevelDlg::IsCheckStar2() { return (GetResultStar() & 2) != 0; }
bool PlayLevelDlg::IsCheckStar3() { return (GetResultStar() & 4) != 0; }

// ---- life ----

void PlayLevelDlg::Awake() {
  making = engine::Ref<MatchMaking>(gameObject()->GetComponent<MatchMaking>());
  HideButtons();
}

void PlayLevelDlg::Start() {
  if (!ui) {
    engine::Log::Error("PlayLevelDlg.Start > no ui");
    return;
  }
  UICollection* buttons = Section("buttons");
  Bind(buttons, "play", &PlayLevelDlg::OnLevelPlay);
  Bind(buttons, "retry", &PlayLevelDlg::OnLevelRetry);
  Bind(buttons, "retire", &PlayLevelDlg::OnLevelRetire);
  Bind(buttons, "next", &PlayLevelDlg::OnLevelNext);
  Bind(buttons, "continue", &PlayLevelDlg::OnContinue);
  Bind(ui.get(), "back", &PlayLevelDlg::OnBack);
  Bind(ui.get(), "back2", &PlayLevelDlg::OnBack);
  if (auto* desc = ui->Find<engine::Button>("descBtn")) desc->onClick.Add(this, [this] { ShowHelp("description"); });
  if (auto* reward = ui->Find<engine::Button>("reward")) reward->onClick.Add(this, [this] { ShowHelp("reward"); });
  if (StarDisplay* stars = Stars(); stars && stars->ui) {
    // The star buttons are named from 1, so i = 0 binds button "1" to the help section "star1".
    // The section name is captured by value because the string ends with each pass of the loop.
    for (int i = 0; i < StarDisplay::starCount; ++i) {
      const std::string section = engine::text::Format("star{0}", i + 1);
      if (auto* b = stars->ui->Find<engine::Button>(std::to_string(i + 1)))
        b->onClick.Add(this, [this, section] { ShowHelp(section); });
    }
  }
}

// A missing owner or button is passed over, so a layout without some of the buttons still works.
void PlayLevelDlg::Bind(UICollection* owner, const char* name, void (PlayLevelDlg::*handler)()) {
  if (auto* b = owner ? owner->Find<engine::Button>(name) : nullptr) b->onClick.Add(this, [this, handler] { (this->*handler)(); });
}

UICollection* PlayLevelDlg::Section(const char* name) const { return ui ? ui->Find<UICollection>(name) : nullptr; }

StarDisplay* PlayLevelDlg::Stars() const { return ui ? ui->Find<StarDisplay>("stars") : nullptr; }

// ---- filling ----

void PlayLevelDlg::DisplayPause(int level, std::function<void()> back, std::function<void()> retire,
                               std::function<void()> play) {
  onBack = std::move(back);
  onRetire = std::move(retire);
  // The pause concerns a single level, so the number is dropped. The wrapper makes onPlay
  // non-empty even when play is empty, hence the check inside.
  onPlay = [play = std::move(play)](int) {
    if (play) play();
  };
  Display(level, FrameMode::Pause);
}

// Besides drawing, this sets the baseline that UpdateDisplay compares with: the saved stars, the
// best time and whether the reward was received. Without ui only the mode, level and stars are
// updated.
void PlayLevelDlg::Display(int level, FrameMode mode) {
  frameMode = mode;
  currentLevel = level;
  currentStar = GetStarFlag(level);
  const Gs2Data::ClearData* record = ClearRecord(level);
  if (!ui) return;

  if (UICollection* header = Section("header")) {
    const char* shown = HeaderOf(mode);
    for (const char* name : kHeaders) {
      header->SetActive(name, std::string_view(name) == shown);
      if (std::string_view(name) == shown)
        if (auto* section = header->Find<UICollection>(name)) section->SetText("levelName", GetTitleName(level));
    }
  }

  if (StarDisplay* stars = Stars()) stars->SetStars(currentStar, false, StarDisplay::delayTime);

  if (UICollection* data = Section("data")) {
    // A failed play does not count here: like selection and pause it shows the saved record, or
    // "noPlay" when there is none.
    const bool isResultPlay = mode == FrameMode::ResultClear || mode == FrameMode::ResultComplate;
    data->SetActive("noPlay", !isResultPlay && !record);
    data->SetActive("played", !isResultPlay && record);
    data->SetActive("play", isResultPlay);
    UICollection* played = data->Find<UICollection>("played");
    UICollection* play = data->Find<UICollection>("play");
    UICollection* playedBest = played ? played->Find<UICollection>("best") : nullptr;
    UICollection* playBest = play ? play->Find<UICollection>("best") : nullptr;
    if (play) play->SetActive("now", false);
    if (record) {
      if (playedBest) playedBest->SetText("value", record->ClearTimeString(35));
      if (playBest) playBest->SetText("value", record->ClearTimeString(20));
      if (play) play->SetActive("best", true);
      curentClearTimeMs = record->clearTimeMs;
    } else {
      if (play) play->SetActive("best", false);
      // Zero stands for no record; UpdateDisplayPlayData then takes whatever time it is given as
      // the best.
      curentClearTimeMs = 0;
    }
  }

  DisplayReward(false, 0.0f);

  // The result modes stay without buttons until DisplayResultButton is called.
  HideButtons();
  if (mode == FrameMode::Pause) {
    SetButtons({"back", "retry", "retire"});
  } else if (mode == FrameMode::Select) {
    SetButtons({"back", "play"});
  }
}

// With isNew false it draws the reward and stores whether it was received. With isNew true it only
// compares with that stored value and starts the effect after the delay if the two differ, leaving
// icon and count as they are.
void PlayLevelDlg::DisplayReward(bool isNew, float delay) {
  const GsMission::TaskInfo* task = GetLevelTask(currentLevel);
  const bool received = task && task->isReceived;
  UICollection* reward = Section("reward");
  if (isNew) {
    if (received != currentReward) StartRoutine(RewardEffect(delay));
    return;
  }
  currentReward = received;
  if (!reward) return;
  SetIcon(reward->Find<UICollection>("icon"), task);
  const Gs2Data::GiftModel* gift = task ? task->reward() : nullptr;
  reward->SetText("count", engine::text::Format("<size=40>x</size> {0}", gift ? gift->count : 0));
  reward->SetActive("done", received);
  if (auto* button = reward->gameObject()->GetComponent<engine::Button>()) button->interactable(!received);
}

engine::Routine PlayLevelDlg::RewardEffect(float delay) {
  co_await engine::Seconds{delay};
  UICollection* reward = Section("reward");
  if (!reward) co_return;
  reward->SetActive("done", true);
  PlayTween(reward->gameObject());
}

void PlayLevelDlg::UpdateDisplay(int level) {
  currentLevel = level;
  const int shown = currentStar;
  currentStar = GetStarFlag(level);
  // The stars are refreshed before this return because DisplayResultButton reads them after a
  // failure too.
  if (frameMode == FrameMode::ResultFailed) return;
  UpdateDisplayPlayData(GetResultClearTimeMs());
  if (StarDisplay* stars = Stars()) stars->SetStars(currentStar, true, StarDisplay::delayTime);
  // Counts the newly gained stars, so that the reward effect waits longer the more of them there
  // are. Going from 1 to 7 leaves 7 & ~1 = 6, which is two bits, so the delay is 1 s plus two star
  // delays.
  const int gained = std::popcount(static_cast<unsigned>(currentStar & ~shown));
  DisplayReward(true, 1.0f + StarDisplay::delayTime * static_cast<float>(gained));
}

void PlayLevelDlg::UpdateDisplayPlayData(std::int64_t timeMs) {
  UICollection* data = Section("data");
  UICollection* play = data ? data->Find<UICollection>("play") : nullptr;
  if (!play) return;
  play->SetActive("now", true);
  // Display hides "best" when there is no record, so a first clear has to show it again.
  play->SetActive("best", true);
  if (auto* now = play->Find<UICollection>("now")) now->SetText("value", Gs2Data::ClearData::TimeString(timeMs, 35));
  // An equal time is no new best: against a record of 42000 ms, 41999 replaces the text and plays
  // the tween, while 42000 does neither.
  if (curentClearTimeMs == 0 || timeMs < curentClearTimeMs) {
    if (auto* best = play->Find<UICollection>("best")) {
      best->SetText("value", Gs2Data::ClearData::TimeString(timeMs, 20));
      PlayTween(best->gameObject());
    }
  }
}

// ---- buttons ----

void PlayLevelDlg::SetButtons(std::initializer_list<const char*> shown) {
  // Only switches buttons on. Those shown before stay until HideButtons runs, which Display does
  // before it calls this.
  UICollection* buttons = Section("buttons");
  for (const char* name : shown) {
    if (std::string_view(name) == "back" || std::string_view(name) == "back2") {
      if (ui) ui->SetActive(name, true);
    } else if (buttons) {
      buttons->SetActive(name, true);
    }
  }
}

void PlayLevelDlg::HideButtons() {
  if (UICollection* buttons = Section("buttons"))
    for (const char* name : kButtons) buttons->SetActive(name, false);
  if (ui) {
    ui->SetActive("back", false);
    ui->SetActive("back2", false);
  }
}

void PlayLevelDlg::DisplayResultButton() {
  SetButtons({"back2", "retry"});
  if (UICollection* buttons = Section("buttons")) {
    buttons->SetActive("play", false);
    // currentStar holds the saved stars, not those of this play. A level cleared earlier but
    // failed now therefore offers "next" and not "continue", while one without stars offers the
    // reverse. At maxLevel "next" stays hidden.
    buttons->SetActive("continue", currentStar == 0);
    buttons->SetActive("next", currentLevel < maxLevel && currentStar > 0);
  }
}

void PlayLevelDlg::DisplayClearEffect() {
  if (ui) ui->SetActive("clearEffect", true);
}

void PlayLevelDlg::OnBack() {
  if (onBack) onBack();
}
void PlayLevelDlg::OnLevelPlay() {
  if (onPlay) onPlay(currentLevel);
}
void PlayLevelDlg::OnLevelRetry() {
  if (onPlay) onPlay(currentLevel);
}
void PlayLevelDlg::OnLevelNext() {
  // The sum stays within maxLevel because DisplayResultButton shows "next" only below it.
  if (onPlay) onPlay(currentLevel + 1);
}
void PlayLevelDlg::OnLevelRetire() {
  if (onRetire) onRetire();
}
void PlayLevelDlg::OnContinue() {
  if (onContinue) onContinue();
}

void PlayLevelDlg::ShowHelp(const std::string& section) {
  auto* help = ui ? ui->Find<MessageDialog>("help") : nullptr;
  if (!help) return;
  // At most one section is shown; a name outside the list opens the help with none of them.
  for (const char* name : kHelpSections) help->SetActive(name, section == name);
  help->Display();
}

// ---- starting a level ----

void PlayLevelDlg::PlayLevel(int level, std::function<void()> onDone) { StartRoutine(OnPlayProcess(level, std::move(onDone))); }

// Finds the stage, makes sure of a room, records the choice and loads the scene. onDone runs only
// when all of this went through: without a stage entry or a room the routine logs an error and
// returns without calling it.
engine::Routine PlayLevelDlg::OnPlayProcess(int level, std::function<void()> onDone) {
  StageObj* stage = GetStage(level);
  if (!stage) {
    engine::Log::Error(engine::text::Format("PlayLevelDlg.PlayLevel > no stage entry for level {0}", level));
    co_return;
  }
  // Waits only while a disconnect is under way, so a closing room is not taken for the new level.
  // A room that stays connected meets the condition at once and is used as it is.
  engine::Until disconnected{[] {
    LobbyMainConnect* room = LobbyMainConnect::instance();
    return !room || !room->IsDisconnecting();
  }};
  co_await disconnected;
  if (!LobbyMainConnect::instance()) {
    // The scene switch to the list paused the queue when a room hub was still about (the home's
    // look for rooms); the level's own room cannot finish its handshake with it paused.
    PhotonManager::isMessageQueueRunning(true);
    // The dialog's own MatchMaking comes first, the shared one second. With neither, no room is
    // made and the check below ends the routine.
    MatchMaking* maker = making ? making.get() : MatchMaking::instance();
    if (maker) co_await maker->CreateOrJoinRoom(true);
    if (LobbyMainConnect* room = LobbyMainConnect::instance()) room->SetMatchStart();
  }
  LobbyMainConnect* room = LobbyMainConnect::instance();
  if (!room) {
    engine::Log::Error("PlayLevelDlg.PlayLevel > no room for the level");
    co_return;
  }
  if (UserPlayStatus* status = UserPlayStatus::instance()) {
    status->singlePlayData.level = level;
    status->SetDirty();
  }
  FirebaseManager::LogLevelStart(IngameConfig::GetGameModeTypeName(IngameConfig::gameMode), level);
  // A room that was already there may still hold the scores of an earlier play, which SelfScore
  // would read as this one's, so they are reset before the scene loads.
  room->SetStage(stage->id);
  room->ResetScores();
  // The loading screen's transition fader, straight to the stage (no dummy scene).
  SceneLoadingManager::SetTransitionFader(false, stage->transitionName);
  SceneLoader::LoadSceneKey(stage->sceneName);
  if (onDone) onDone();
}

// The callbacks are not visited, so the owner has to set them at run time.
void PlayLevelDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("frameMode", frameMode)("levelNameText", levelNameText)("stageNameText", stageNameText)("currentLevel", currentLevel)(
      "currentStar", currentStar)("making", making)("curentClearTimeMs", curentClearTimeMs)("ui", ui)("currentReward",
                                                                                                     currentReward);
}
