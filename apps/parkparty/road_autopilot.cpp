#include "apps/parkparty/road_autopilot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <set>

#include "apps/parkparty/title_autopilot.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/input/on_screen_controls.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/application.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/talk/actor_ai_chat.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_manager.h"
#include "game/actor/spot_object.h"
#include "game/ingame/access_console.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/home/home_menu.h"
#include "game/screens/progress/season_display.h"
#include "game/screens/ingame/actor_action_ui.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "game/screens/single/star_display.h"
#include "game/screens/social/friend_menu.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_item_condition.h"
#include "game/backend/core/gs_backend_connection.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/localization_string.h"
#include "game/presentation/message_dialog.h"
#include "engine/text/format.h"

namespace parkparty {

// A wait's limit. A server of its own (--backend) answers in real time while frames may run far
// faster (as fast as possible, or at a clock rate): against one, a wait ends only once its limit
// has passed on the game's clock and on the wall's, so a healthy server is never given up on.
class Deadline {
 public:
  explicit Deadline(double seconds)
      : gameUntil_(engine::Time::unscaledTimeAsDouble() + seconds),
        wallUntil_(std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))),
        outside_(GsBackendConnection::isOutside()) {}
  bool passed() const {
    return engine::Time::unscaledTimeAsDouble() > gameUntil_ && (!outside_ || std::chrono::steady_clock::now() > wallUntil_);
  }

 private:
  double gameUntil_;
  std::chrono::steady_clock::time_point wallUntil_;
  bool outside_;
};

namespace {

constexpr const char* kHomePlay = "HomeScreen/play";
constexpr const char* kModeMenu = "HomeScreen/selects/GameModeSelect/modeMenu/Content/";
constexpr const char* kHomeCoins = "HomeScreen/interface/coinButton/Count";
constexpr const char* kHomePark = "HomeScreen/interface/park";
constexpr const char* kHomeStamina = "HomeScreen/interface/staminaButton";
constexpr const char* kHomeMail = "HomeScreen/interface/mail";
constexpr const char* kHomeDialog = "HomeScreen/MessageDialog/Panel/Buttons/";

// The scenes of the match road, as the screens load them.
constexpr const char* kMatchMenu = "_matchMenu";
constexpr const char* kStageSelect = "_stageSelectMenu";
constexpr const char* kVictoryStand = "_victoryStandPoint";
constexpr const char* kSingleSelect = "_singleSelectMenu";
constexpr const char* kPark = "_park_001";

// A person looks a few times a second, not every frame.
constexpr float kLookSeconds = 0.1f;
// How often in a row a player taps "retry" on the backend's error dialog before giving up.
constexpr int kErrorRetries = 3;
// How long the dialog stays away before the retries count as having worked.
constexpr double kErrorCalmSeconds = 60.0;
// Frames between looks for an action pad that does not show.
constexpr int kPadLookFrames = 30;

// In the park: near enough to a staff member to be heard facing any way, and what is said.
constexpr float kTalkDistance = 1.2f;
constexpr const char* kParkLine = "Hello!";
// The staff answer only a player with chat stamina: the coin store's pack bought before a visit.
constexpr const char* kStaminaOffer = "CoinStore/content/stamina_5";
constexpr const char* kPurchaseConfirm = "PurchaseDialog/ConfirmDialog/Panel/Buttons/";
constexpr const char* kPurchaseGiftOk = "PurchaseDialog/GiftDialog/Panel/Buttons/ok";
constexpr const char* kCoinStoreBack = "CoinStore/back";
// The mailbox: a page per tab, a row per mail (its "gift" mark when it carries gifts).
constexpr const char* kMailPages[][2] = {{"MailMenu/Tabs/info", "MailMenu/views/page0/content"},
                                         {"MailMenu/Tabs/mail", "MailMenu/views/page1/content"}};
constexpr const char* kMailNote = "MailMenu/MailNoteDlg/Panel/Buttons/";
constexpr const char* kMailGiftOk = "MailMenu/GiftDlg/Panel/Buttons/ok";

bool HomeReady() {
  HomeMenu* hub = HomeMenu::instance();
  return hub && hub->isReady && !hub->isStart;
}

// The first descendant of `root` named `name` (breadth first), or none.
engine::SceneObject* FindNamed(engine::SceneObject* root, const std::string& name) {
  if (!root) return nullptr;
  std::vector<engine::Transform*> queue(root->transform()->children().begin(), root->transform()->children().end());
  for (size_t i = 0; i < queue.size(); ++i) {
    engine::SceneObject* o = queue[i]->gameObject();
    if (o->name() == name) return o;
    for (engine::Transform* c : queue[i]->children()) queue.push_back(c);
  }
  return nullptr;
}

// Every object named `name` that shows, in the loaded scenes (load order, then depth).
std::vector<engine::SceneObject*> FindAllShown(const std::string& name) {
  std::vector<engine::SceneObject*> found;
  for (int i = 0; i < engine::SceneManager::sceneCount(); ++i)
    for (engine::SceneObject* root : engine::SceneManager::GetSceneAt(i).GetRootGameObjects()) {
      std::vector<engine::SceneObject*> queue{root};
      for (size_t j = 0; j < queue.size(); ++j) {
        engine::SceneObject* o = queue[j];
        if (!o->activeInHierarchy()) continue;
        if (o->name() == name) found.push_back(o);
        for (engine::Transform* c : o->transform()->children()) queue.push_back(c->gameObject());
      }
    }
  return found;
}

engine::SceneObject* FindShown(const std::string& name) {
  auto all = FindAllShown(name);
  return all.empty() ? nullptr : all.front();
}

// The last line of a rich text without its tags ("Acquired\nCoins x 30" gives "Coins x 30").
std::string LastPlainLine(const std::string& rich) {
  std::string plain;
  bool inTag = false;
  for (char c : rich) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) plain += c;
  }
  while (!plain.empty() && (plain.back() == '\n' || plain.back() == ' ')) plain.pop_back();
  const size_t nl = plain.rfind('\n');
  return nl == std::string::npos ? plain : plain.substr(nl + 1);
}

// What the gift popup that shows announces, "" while none shows.
std::string ShownGift() {
  for (engine::SceneObject* popup : FindAllShown("GiftDlg")) {
    MessageDialog* dlg = popup->GetComponent<MessageDialog>();
    if (!dlg) dlg = popup->GetComponentInChildren<MessageDialog>(false);
    if (dlg && dlg->IsOpen() && dlg->gameObject()->activeInHierarchy()) return LastPlainLine(dlg->message());
  }
  return {};
}

// Where the round is won: the last point of the stage's route; a stage without a route (a
// single level's square) shows its goal spot instead.
engine::Transform* StageGoal(IngameActorManager& roster) {
  if (!roster.respawnPoints)
    for (SpotObject* spot : engine::FindObjectsOfType<SpotObject>())
      if (spot->spotType == SpotObject::SpotType::Goal) return spot->transform();
  return roster.GetGoalPoint();
}

}  // namespace

// The screens a party by invitation goes through: the title's id, the friend screen, the home's
// party notice and buttons, and the name plates of the party's members.
namespace {

constexpr const char* kTitleUserId = "TitleScreen/userId";
constexpr const char* kHomeFriend = "HomeScreen/interface/friend";
constexpr const char* kFriendMenu = "FriendMenu";
constexpr const char* kFriendBack = "FriendMenu/back";
constexpr const char* kFriendReload = "FriendMenu/reload";
constexpr const char* kFriendTabs = "FriendMenu/toggles/";
constexpr const char* kPlayerCard = "FriendMenu/playerInfo";
constexpr const char* kPlayerCardButtons = "FriendMenu/playerInfo/Panel/Buttons/";
constexpr const char* kFriendConfirm = "FriendMenu/MessageDlg/Panel/Buttons/yes";
constexpr const char* kPartyNotice = "HomeScreen/party/entryParty";
constexpr const char* kLeaveParty = "HomeScreen/leaveParty";
constexpr const char* kHomeReady = "HomeScreen/ready";
constexpr const char* kPartyPlates = "TeamCollection/Names";

// The friend screen's rows of one page.
std::string FriendPage(FriendMenu::Pages page) {
  return std::string(kFriendMenu) + "/page" + std::to_string(static_cast<int>(page)) + "/content";
}

// The party's seats beside its host.
constexpr int kMaxGuests = 4;
// The longest a party's player waits for the others: they come through their own title, home
// and park, one after the other.
constexpr double kPartyWaitSeconds = 300.0;

}  // namespace

std::optional<RoadRoute> ParseRoadRoute(const std::string& name) {
  for (RoadRoute r : {RoadRoute::None, RoadRoute::Road, RoadRoute::Match, RoadRoute::Single, RoadRoute::Park})
    if (RoadRouteName(r) == name) return r;
  return std::nullopt;
}

std::string RoadRouteName(RoadRoute route) {
  switch (route) {
    case RoadRoute::None: return "none";
    case RoadRoute::Road: return "road";
    case RoadRoute::Match: return "match";
    case RoadRoute::Single: return "single";
    case RoadRoute::Park: return "park";
  }
  return "none";
}

std::optional<PartyPlan> ParsePartyPlan(const std::string& text) {
  PartyPlan plan;
  if (text.rfind("host:", 0) == 0) {
    const std::string count = text.substr(5);
    if (count.size() != 1 || count[0] < '1' || count[0] > '0' + kMaxGuests) return std::nullopt;
    plan.role = PartyPlan::Role::Host;
    plan.guests = count[0] - '0';
    return plan;
  }
  if (text.rfind("join:", 0) == 0 && text.size() > 5) {
    plan.role = PartyPlan::Role::Guest;
    plan.hostId = text.substr(5);
    return plan;
  }
  return std::nullopt;
}

RoadAutopilot* RoadAutopilot::Create(RoadRoute route, std::string playerName) {
  engine::SceneObject* o = engine::SceneObject::Create("RoadAutopilot");
  engine::DontDestroyOnLoad(o);
  auto* pilot = o->AddComponent<RoadAutopilot>();
  pilot->route = route;
  pilot->playerName = std::move(playerName);
  pilot->summary.route = RoadRouteName(route);
  pilot->summary.playerName = pilot->playerName;
  return pilot;
}

void RoadAutopilot::Start() {
  engine::Runtime* rt = engine::Runtime::current();
  if (!rt) {
    engine::Log::Error("RoadAutopilot.Start > no frame loop");
    isDone = isStuck = true;
    return;
  }
  ui_.emplace(*rt);
  routeDeadline_ = std::make_shared<Deadline>(routeLimitSeconds);
  StartRoutine(AnswerErrors());
  StartRoutine(Road());
}

engine::Routine RoadAutopilot::AnswerErrors() {
  double calmSince = 0.0;
  while (!isDone) {
    GsManager* manager = GsManager::instance();
    engine::Ref<MessageDialog> dlg(manager ? manager->messageDlg.get() : nullptr);
    const bool shown = dlg && dlg->IsOpen() && dlg->gameObject()->activeInHierarchy();
    if (!shown) {
      // Calm for a minute: the retries worked, and the next outage starts its count anew.
      const double now = engine::Time::unscaledTimeAsDouble();
      if (!openError_.empty() && !GsManager::IsError() && now - calmSince > kErrorCalmSeconds) EndOutage();
      co_await engine::Seconds{kLookSeconds};
      continue;
    }
    calmSince = engine::Time::unscaledTimeAsDouble();
    // A player reads the dialog before answering.
    co_await engine::Seconds{0.5f};
    if (!dlg || !dlg->IsOpen()) continue;
    // One line for the log and the summary, as it reads.
    std::string text = dlg->message();
    std::replace(text.begin(), text.end(), '\n', ' ');
    auto pathOf = [dlg](const char* button) {
      engine::Button* b = dlg ? dlg->GetButton(button) : nullptr;
      return b ? engine::UiDriver::PathOf(b->gameObject()) : std::string();
    };
    auto offered = [this, &pathOf](const char* button) {
      const std::string path = pathOf(button);
      return Shown(path) && ui_->IsInteractable(path);
    };
    auto labelled = [this, &pathOf](const char* button) { return ReadPlain(pathOf(button)); };
    const std::string retryLabel = LocalizationString::GetUIText("retry");
    std::string offeredText;
    for (const char* b : {"contact", "yes", "no", "ok"})
      if (offered(b)) offeredText += std::string(offeredText.empty() ? "" : ", ") + b + " \"" + labelled(b) + "\"";
    // "retry" is the lone "ok" while few retries failed, then "yes" beside "no" (to the title).
    std::string retry, leave;
    if (offered("yes") && offered("no") && labelled("yes") == retryLabel) {
      retry = "yes";
      leave = "no";
    } else if (offered("ok") && labelled("ok") == retryLabel) {
      retry = "ok";
    } else if (offered("ok")) {
      leave = "ok";
    } else if (offered("no")) {
      leave = "no";
    }
    const bool retrying = !retry.empty() && (retriesInARow_ < kErrorRetries || leave.empty());
    const std::string button = retrying ? retry : leave;
    if (button.empty() || !Tap(pathOf(button.c_str()))) {
      co_await engine::Seconds{kLookSeconds};
      continue;
    }
    if (text != openError_) {
      summary.errors.push_back("the game showed \"" + text + "\"");
      openError_ = text;
    }
    if (retrying) {
      ++retriesInARow_;
      summary.errors.back() += retriesInARow_ == 1 ? ", answered retry" : engine::text::Format(" (retry {0})", retriesInARow_);
      engine::Log::Info("RoadAutopilot > the game shows \"" + text + "\" (" + offeredText + "): retry");
      co_await engine::Seconds{kLookSeconds};
      continue;
    }
    engine::Log::Info("RoadAutopilot > the game shows \"" + text + "\" (" + offeredText + "): back to the title");
    summary.errors.back() += ", went back to the title";
    StopSteering();
    isFailed = true;
    Miss(RoadRouteName(route), "the game showed \"" + text + "\"" +
                                   (retriesInARow_ > 0 ? engine::text::Format(" after {0} retries", retriesInARow_) : ""));
    co_return;
  }
}

void RoadAutopilot::EndOutage() {
  summary.errors.back() += ", and the game went on";
  openError_.clear();
  retriesInARow_ = 0;
}

// ---- the route -----------------------------------------------------------------------------------

engine::Routine RoadAutopilot::Road() {
  engine::Log::Info("RoadAutopilot > route " + RoadRouteName(route));
  co_await TitleLeg();
  if (!isStuck) co_await HomeLeg();
  if (!isStuck) summary.coinsBefore = ReadCoins(summary.coinsBeforeShown);
  std::vector<RoadRoute> legs;
  switch (route) {
    case RoadRoute::Road: legs = {RoadRoute::Match, RoadRoute::Single, RoadRoute::Park}; break;
    case RoadRoute::Match:
    case RoadRoute::Single:
    case RoadRoute::Park: legs = {route}; break;
    case RoadRoute::None: break;
  }
  for (RoadRoute leg : legs) {
    if (isStuck) break;
    if (leg == RoadRoute::Match) co_await MatchLeg();
    if (leg == RoadRoute::Single) co_await SingleLeg();
    if (leg == RoadRoute::Park) co_await ParkLeg();
    if (isStuck) break;
    co_await HomeLeg();
  }
  if (!isStuck) summary.coinsAfter = ReadCoins(summary.coinsAfterShown);
  if (!isStuck && !openError_.empty()) EndOutage();
  StopSteering();
  engine::Log::Info(std::string("RoadAutopilot > route ") + (isStuck ? "stopped" : "done"));
  isDone = true;
}

engine::Routine RoadAutopilot::TitleLeg() {
  engine::Runtime* rt = engine::Runtime::current();
  TitleAutopilot title(*rt, playerName);
  const Deadline until(300.0);
  // A party's host tells its friends the id its title screen shows once the player is logged in.
  std::string shownId;
  while (!title.Step()) {
    if (isStuck) co_return;
    if (until.passed()) {
      Miss("title", "the home hub never became ready");
      co_return;
    }
    if (party.role == PartyPlan::Role::Host && shownId.empty()) {
      shownId = ReadPlain(kTitleUserId);
      if (!shownId.empty()) engine::Log::Info("RoadAutopilot > the title shows my id " + shownId);
    }
    co_await engine::NextFrame{};
  }
  if (party.role == PartyPlan::Role::Host && shownId.empty()) {
    Miss("title", "the title never showed the player's id, which the party's guests need");
    co_return;
  }
  summary.legsPlayed.push_back("title");
}

engine::Routine RoadAutopilot::HomeLeg() {
  std::function<bool()> ready = [] { return HomeReady(); };
  co_await WaitFor(ready, 300.0, "the home hub");
  if (isStuck) co_return;
  co_await ClearHomePopups();
}

engine::Routine RoadAutopilot::ClearHomePopups() {
  // Tutorial pages, news mails (their gifts collected), gift popups and notices: each is
  // answered as a player in a hurry would. The hub is calm once nothing has shown for 1 s.
  static const char* const kAnswers[] = {
      "TutorialHome/TutorialDlg/Panel/Buttons/ok", "HomeScreen/MailNoteDlg/Panel/Buttons/gift",
      "HomeScreen/MailNoteDlg/Panel/Buttons/ok",   "HomeScreen/MailNoteDlg/Panel/Buttons/no",
      "HomeScreen/GiftDlg/Panel/Buttons/ok",       "HomeScreen/MessageDialog/Panel/Buttons/ok",
      "HomeScreen/MessageDialog/Panel/Buttons/no"};
  double calmSince = engine::Time::unscaledTimeAsDouble();
  const Deadline until(120.0);
  while (!isStuck && engine::Time::unscaledTimeAsDouble() - calmSince < 1.0) {
    if (until.passed()) {
      Miss("home", "its popups never ended");
      co_return;
    }
    for (const char* path : kAnswers)
      if (Tap(path)) {
        calmSince = engine::Time::unscaledTimeAsDouble();
        break;
      }
    if (ui_->Exists("TutorialHome")) calmSince = engine::Time::unscaledTimeAsDouble();
    co_await engine::Seconds{kLookSeconds};
  }
}

// ---- a point match ---------------------------------------------------------------------------------

engine::Routine RoadAutopilot::MatchLeg() {
  for (const char* scene : {kMatchMenu, kStageSelect, kVictoryStand})
    if (!SceneInBuild(scene)) {
      Skip("match", std::string("this build has no ") + scene);
      co_return;
    }
  if (party.role != PartyPlan::Role::None) {
    // The party goes to the matching room together with its host's start.
    co_await PartyLeg();
  } else {
    co_await TapWhenShown(kHomePlay, 30.0);
    if (isStuck) co_return;
    co_await TapWhenShown(std::string(kModeMenu) + "point", 30.0);
  }
  if (isStuck) co_return;
  std::function<bool()> inRoom = [] { return SceneLoaded(kMatchMenu); };
  co_await WaitFor(inRoom, 60.0, "the matching room");
  if (isStuck) co_return;
  engine::Log::Info("RoadAutopilot > in the matching room");
  // The room fills with computer players and its countdown starts the match by itself. Each
  // round passes through the stage roulette; the last one leads to the victory stand.
  while (!isStuck && !SceneLoaded(kVictoryStand)) {
    std::function<bool()> settled = [this] {
      return SceneLoaded(kVictoryStand) || (SceneLoaded(kStageSelect) && Shown(ScreenWidget("selectedInfo")));
    };
    co_await WaitFor(settled, summary.rounds.empty() ? 300.0 : 120.0, "the stage roulette's choice");
    if (isStuck || SceneLoaded(kVictoryStand)) break;
    ReadRoulette();
    std::function<bool()> staged = [] {
      return SceneLoaded(kVictoryStand) || (!SceneLoaded(kStageSelect) && IngameManager::instance() != nullptr);
    };
    co_await WaitFor(staged, 120.0, "the round's stage");
    if (isStuck || SceneLoaded(kVictoryStand)) break;
    std::function<bool()> roundOver = [] { return SceneLoaded(kStageSelect) || SceneLoaded(kVictoryStand); };
    co_await PlayStage(roundOver);
  }
  if (isStuck) co_return;
  // The results may show season rewards one gift popup at a time, a notice, and the offer of a
  // rewarded interstitial, which a player in a hurry skips.
  std::function<bool()> presented = [this] {
    // Each season reward shows in a popup of its own: the summary names what it gave.
    const std::string gift = ShownGift();
    if (AnswerPopups({"GiftDlg/Panel/Buttons/ok", "MessageDialog/Panel/Buttons/ok", "rewardInterstitialDlg/skip"})) {
      if (!gift.empty()) summary.gifts.push_back(gift);
      return false;
    }
    const std::string back = ScreenWidget("back");
    return !back.empty() && Shown(back) && ui_->IsInteractable(back);
  };
  co_await WaitFor(presented, 180.0, "the match results");
  if (isStuck) co_return;
  ReadResults();
  co_await TapWhenShown(ScreenWidget("back"), 30.0);
  if (isStuck) co_return;
  summary.legsPlayed.push_back("point match");
}

void RoadAutopilot::ReadRoulette() {
  RoadSummary::Round round;
  round.round = static_cast<int>(FirstNumber(ReadPlain(ScreenWidget("round"))).value_or(summary.rounds.size() + 1));
  round.stage = ReadPlain(ScreenWidget("stageName"));
  // From the second round on, the own card (the one with "select") shows the standing so far.
  if (!summary.rounds.empty())
    if (engine::SceneObject* list = ScreenObject("list"))
        for (engine::Transform* t : list->transform()->children()) {
          engine::SceneObject* card = t->gameObject();
          engine::SceneObject* select = FindNamed(card, "select");
          if (!card->activeInHierarchy() || !select || !select->activeSelf()) continue;
          const std::string cardPath = engine::UiDriver::PathOf(card);
          summary.rounds.back().rank = static_cast<int>(FirstNumber(ReadPlain(cardPath + "/rank")).value_or(-1));
          summary.rounds.back().points = static_cast<int>(FirstNumber(ReadPlain(cardPath + "/score")).value_or(-1));
        }
  engine::Log::Info("RoadAutopilot > round " + std::to_string(round.round) + " on " + round.stage);
  summary.rounds.push_back(round);
}

void RoadAutopilot::ReadResults() {
  engine::SceneObject* result = ScreenObject("result");
  if (engine::SceneObject* rank = FindNamed(result, "rank"))
    summary.matchRank = static_cast<int>(FirstNumber(ReadPlain(engine::UiDriver::PathOf(rank) + "/value")).value_or(0));
  if (engine::SceneObject* point = FindNamed(result, "point"))
    summary.matchPoints = static_cast<int>(FirstNumber(ReadPlain(engine::UiDriver::PathOf(point) + "/value")).value_or(0));
  if (!summary.rounds.empty() && summary.matchRank) {
    summary.rounds.back().rank = *summary.matchRank;
    summary.rounds.back().points = summary.matchPoints.value_or(-1);
  }
  if (engine::SceneObject* list = ScreenObject("list"))
    for (engine::Transform* t : list->transform()->children()) {
      engine::SceneObject* card = t->gameObject();
      if (!card->activeInHierarchy()) continue;
      const std::string cardPath = engine::UiDriver::PathOf(card);
      RoadSummary::Standing s;
      s.rank = static_cast<int>(FirstNumber(ReadPlain(cardPath + "/rank")).value_or(0));
      s.name = ReadPlain(cardPath + "/name");
      s.points = static_cast<int>(FirstNumber(ReadPlain(cardPath + "/score")).value_or(0));
      summary.ranks.push_back(s);
    }
  // The season's experience the match gave, as its panel counts it up ("+84 Exp").
  if (SeasonDisplay* season = engine::FindObjectOfType<SeasonDisplay>(); season && season->gameObject()->activeInHierarchy()) {
    summary.seasonExp = LastPlainLine(season->GetText("exp"));
    summary.seasonLevel = LastPlainLine(season->GetText("seasonLv"));
  }
  // Each reward counter reads <sprite="icons" name="ITEM">+COUNT.
  static const std::regex kCounter("name=\"([^\"]+)\">\\+([0-9]+)");
  for (engine::SceneObject* o : FindAllShown("count")) {
    std::smatch m;
    const std::string raw = ReadRaw(engine::UiDriver::PathOf(o));
    if (std::regex_search(raw, m, kCounter)) summary.rewards.push_back({m[1].str(), std::stoi(m[2].str())});
  }
}

// ---- a party by invitation ------------------------------------------------------------------------

engine::Routine RoadAutopilot::PartyLeg() {
  if (!SceneInBuild(kPark) || !SceneInBuild("_friendMenu")) {
    Miss("party", "this build has no park or friend screen to make friends in");
    co_return;
  }
  // New players have no friends: they meet in the park, where every other player is one met.
  co_await MeetInPark();
  if (isStuck) co_return;
  co_await HomeLeg();
  if (isStuck) co_return;
  if (party.role == PartyPlan::Role::Host) {
    co_await AcceptFriendRequests();
    if (!isStuck) co_await InviteFriends();
    if (!isStuck) co_await StartParty();
  } else {
    co_await AskForFriendship();
    if (!isStuck) co_await JoinInvitation();
  }
  if (!isStuck) summary.legsPlayed.push_back("party");
}

engine::Routine RoadAutopilot::MeetInPark() {
  // The park that others may join, not the one for the player alone.
  co_await EnterPark("two");
  if (isStuck) co_return;
  if (party.role == PartyPlan::Role::Guest) {
    std::function<bool()> met = [this] {
      const std::vector<std::string> others = ParkVisitors();
      return std::find(others.begin(), others.end(), party.hostId) != others.end();
    };
    co_await WaitFor(met, kPartyWaitSeconds, "the host in the park");
    if (isStuck) co_return;
    engine::Log::Info("RoadAutopilot > met the host in the park");
  } else {
    // The host stays until its guests have come and gone again: a guest leaves once it stands
    // in the park and has met the host, and one still coming in must not find the host gone.
    engine::Log::Info("RoadAutopilot > waiting in the park for " + std::to_string(party.guests) + " guests");
    std::vector<std::string> guests;
    // Standing still too long ends the visit: the host walks about meanwhile.
    std::function<bool()> came = [this, &guests] {
      WalkAround();
      guests = ParkVisitors();
      return static_cast<int>(guests.size()) >= party.guests;
    };
    co_await WaitFor(came, kPartyWaitSeconds, "every guest in the park");
    if (isStuck) {
      StopSteering();
      co_return;
    }
    std::function<bool()> gone = [this, &guests] {
      WalkAround();
      const std::vector<std::string> others = ParkVisitors();
      return std::none_of(guests.begin(), guests.end(), [&others](const std::string& id) {
        return std::find(others.begin(), others.end(), id) != others.end();
      });
    };
    co_await WaitFor(gone, kPartyWaitSeconds, "the guests leaving the park");
    StopSteering();
    if (isStuck) co_return;
    engine::Log::Info("RoadAutopilot > the guests came to the park and went");
  }
  co_await engine::Seconds{1.0f};
  co_await TapWhenShown(ScreenWidget("back"), 30.0);
}

std::vector<std::string> RoadAutopilot::ParkVisitors() const {
  // Each card is keyed with its player's user id; the own card shows "select".
  std::vector<std::string> ids;
  const std::string list = ScreenWidget("list");
  if (list.empty()) return ids;
  for (const std::string& card : ShownChildren(list))
    if (!Shown(card + "/select")) ids.push_back(card.substr(card.rfind('/') + 1));
  return ids;
}

engine::Routine RoadAutopilot::AskForFriendship() {
  co_await OpenFriendScreen("played");
  if (isStuck) co_return;
  // The host's row shows the short form of the id its title showed.
  const std::string shownId = "#" + UserGs2::GetDisplayUserId(party.hostId, 8);
  std::string row;
  std::function<bool()> listed = [this, &row, shownId] {
    for (const std::string& r : ShownChildren(FriendPage(FriendMenu::Pages::Played)))
      if (ReadPlain(r + "/id") == shownId) {
        row = r;
        return true;
      }
    return false;
  };
  co_await WaitFor(listed, 30.0, "the host's row " + shownId + " among the players met");
  if (isStuck) co_return;
  summary.partyHost = ReadPlain(row + "/name");
  co_await AnswerPlayerCard(row, "request");
  if (isStuck) co_return;
  std::function<bool()> sent = [this, row] { return Shown(row + "/state/send"); };
  co_await WaitFor(sent, 30.0, "the mark of the request sent to the host");
  if (isStuck) co_return;
  engine::Log::Info("RoadAutopilot > asked " + summary.partyHost + " for friendship");
  co_await CloseFriendScreen();
}

engine::Routine RoadAutopilot::JoinInvitation() {
  std::function<bool()> invited = [this] { return Shown(kPartyNotice) && ui_->IsInteractable(kPartyNotice); };
  co_await WaitFor(invited, kPartyWaitSeconds, "the host's invitation");
  if (isStuck) co_return;
  Tap(kPartyNotice);
  // In the party once its plates show the host and the own name.
  std::function<bool()> joined = [this] {
    if (!Shown(kLeaveParty)) return false;
    ReadPartyMembers(summary.partyHost);
    const auto plates = PartyPlates();
    auto named = [&plates](const std::string& name) {
      return std::any_of(plates.begin(), plates.end(), [&name](const auto& plate) { return plate.first == name; });
    };
    return named(summary.partyHost) && named(playerName);
  };
  co_await WaitFor(joined, 60.0, "the host's party with its name plates");
  if (isStuck) co_return;
  co_await TapWhenShown(kHomeReady, 30.0);
  if (isStuck) co_return;
  engine::Log::Info("RoadAutopilot > in " + summary.partyHost + "'s party, ready");
  // The host starts; a guest never does. The plates are read until the home goes.
  std::function<bool()> started = [this] {
    if (HomeMenu* hub = HomeMenu::instance(); hub && !hub->isStart) ReadPartyMembers(summary.partyHost);
    return SceneLoaded(kMatchMenu);
  };
  co_await WaitFor(started, kPartyWaitSeconds, "the host's start");
}

engine::Routine RoadAutopilot::AcceptFriendRequests() {
  co_await OpenFriendScreen("receive");
  if (isStuck) co_return;
  // Every guest's request first, then the answers.
  co_await WaitForFriendRows(FriendPage(FriendMenu::Pages::Recv), party.guests, kPartyWaitSeconds,
                             "every guest's friend request");
  if (isStuck) co_return;
  for (const std::string& row : ShownChildren(FriendPage(FriendMenu::Pages::Recv))) {
    const std::string name = ReadPlain(row + "/name");
    co_await AnswerPlayerCard(row, "accept");
    if (isStuck) co_return;
    // An accepted request leaves the list.
    std::function<bool()> accepted = [this, row] { return !ui_->Exists(row); };
    co_await WaitFor(accepted, 30.0, "the accepted request of " + name + " leaving the list");
    if (isStuck) co_return;
    engine::Log::Info("RoadAutopilot > accepted " + name + " as a friend");
  }
}

engine::Routine RoadAutopilot::InviteFriends() {
  co_await TapWhenShown(std::string(kFriendTabs) + "friend", 30.0);
  if (isStuck) co_return;
  co_await WaitForFriendRows(FriendPage(FriendMenu::Pages::Friend), party.guests, 120.0, "every guest as a friend");
  if (isStuck) co_return;
  for (const std::string& row : ShownChildren(FriendPage(FriendMenu::Pages::Friend))) {
    if (Shown(row + "/party")) continue;
    const std::string name = ReadPlain(row + "/name");
    co_await AnswerPlayerCard(row, "invite");
    if (isStuck) co_return;
    std::function<bool()> invited = [this, row] { return Shown(row + "/party"); };
    co_await WaitFor(invited, 30.0, "the party mark of " + name);
    if (isStuck) co_return;
    engine::Log::Info("RoadAutopilot > invited " + name);
  }
  co_await CloseFriendScreen();
}

engine::Routine RoadAutopilot::StartParty() {
  // The party's room opens on the point match (its mode menu offers only the party's modes).
  co_await TapWhenShown(kHomeReady, 30.0);
  if (isStuck) co_return;
  // Start once every guest has come and is ready: the start button shows as soon as one has.
  std::function<bool()> everybody = [this] {
    const auto plates = PartyPlates();
    if (static_cast<int>(plates.size()) != party.guests + 1) return false;
    for (const auto& plate : plates)
      if (!plate.second) return false;
    return Shown(kHomePlay) && ui_->IsInteractable(kHomePlay);
  };
  co_await WaitFor(everybody, kPartyWaitSeconds, "every guest ready in the party");
  if (isStuck) co_return;
  summary.partyHost = playerName;
  ReadPartyMembers(playerName);
  engine::Log::Info("RoadAutopilot > everybody is ready: starting the party's match");
  co_await TapWhenShown(kHomePlay, 30.0);
}

std::vector<std::pair<std::string, bool>> RoadAutopilot::PartyPlates() const {
  // The plates are copies of one template under one parent, so a path would name the first:
  // each is read through its own collection.
  std::vector<std::pair<std::string, bool>> plates;
  engine::SceneObject* root = ui_->Find(kPartyPlates);
  if (!root || !root->activeInHierarchy()) return plates;
  for (engine::Transform* t : root->transform()->children()) {
    engine::SceneObject* plate = t->gameObject();
    UICollection* texts = plate->activeInHierarchy() ? plate->GetComponent<UICollection>() : nullptr;
    if (!texts) continue;
    engine::SceneObject* ready = texts->Find("ready");
    plates.emplace_back(texts->GetText("name"), ready && ready->activeSelf());
  }
  return plates;
}

void RoadAutopilot::ReadPartyMembers(const std::string& host) {
  // Every member seen, also one whose plate went with the home's last frames.
  std::vector<std::string>& members = summary.partyMembers;
  for (const auto& plate : PartyPlates())
    if (plate.first != host && std::find(members.begin(), members.end(), plate.first) == members.end())
      members.push_back(plate.first);
  std::sort(members.begin(), members.end());
}

engine::Routine RoadAutopilot::OpenFriendScreen(std::string tab) {
  co_await TapWhenShown(kHomeFriend, 30.0);
  if (isStuck) co_return;
  std::function<bool()> open = [this] { return Shown(kFriendBack) && ui_->IsInteractable(kFriendBack); };
  co_await WaitFor(open, 60.0, "the friend screen");
  if (isStuck) co_return;
  co_await TapWhenShown(kFriendTabs + tab, 30.0);
}

engine::Routine RoadAutopilot::CloseFriendScreen() {
  co_await TapWhenShown(kFriendBack, 30.0);
  if (isStuck) co_return;
  std::function<bool()> closed = [this] { return !ui_->Exists(kFriendMenu) && HomeReady(); };
  co_await WaitFor(closed, 60.0, "the home after the friend screen");
}

engine::Routine RoadAutopilot::AnswerPlayerCard(std::string row, std::string button) {
  co_await TapWhenShown(row, 30.0);
  if (isStuck) co_return;
  std::function<bool()> card = [this] { return Shown(kPlayerCard); };
  co_await WaitFor(card, 30.0, "the player card of " + row);
  if (isStuck) co_return;
  co_await TapWhenShown(kPlayerCardButtons + button, 30.0);
  if (isStuck) co_return;
  co_await TapWhenShown(kFriendConfirm, 30.0);
}

engine::Routine RoadAutopilot::WaitForFriendRows(std::string rows, int count, double limitSeconds, std::string what) {
  const Deadline until(limitSeconds);
  while (!isStuck && static_cast<int>(ShownChildren(rows).size()) < count) {
    if (until.passed()) {
      Miss("party", what + " did not come within " + std::to_string(static_cast<int>(limitSeconds)) + " s");
      co_return;
    }
    // The list is read again at most every 30 s: a player taps reload whenever it lets him.
    Tap(kFriendReload);
    co_await engine::Seconds{kLookSeconds};
  }
}

std::vector<std::string> RoadAutopilot::ShownChildren(const std::string& path) const {
  std::vector<std::string> shown;
  engine::SceneObject* parent = ui_->Find(path);
  if (!parent || !parent->activeInHierarchy()) return shown;
  for (engine::Transform* t : parent->transform()->children())
    if (t->gameObject()->activeInHierarchy()) shown.push_back(path + "/" + t->gameObject()->name());
  return shown;
}

// ---- a single level --------------------------------------------------------------------------------

engine::Routine RoadAutopilot::SingleLeg() {
  if (!SceneInBuild(kSingleSelect)) {
    Skip("single", std::string("this build has no ") + kSingleSelect);
    co_return;
  }
  co_await TapWhenShown(kHomePlay, 30.0);
  if (isStuck) co_return;
  co_await TapWhenShown(std::string(kModeMenu) + "single", 30.0);
  if (isStuck) co_return;
  std::function<bool()> listed = [this] { return SceneLoaded(kSingleSelect) && Shown(ScreenWidget("levelRoot")); };
  co_await WaitFor(listed, 60.0, "the level list");
  if (isStuck) co_return;
  co_await engine::Seconds{0.5f};
  // Level 1 when it can be tapped (a new player's only open level), else the first open one.
  std::string level;
  for (const std::string& path : ui_->InteractableButtons(ScreenWidget("levelRoot"))) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name == "level1") level = path;
    if (level.empty() && name.rfind("level", 0) == 0) level = path;
  }
  if (level.empty()) {
    Miss("single", "no level could be tapped");
    co_return;
  }
  Tap(level);
  summary.singleLevel = static_cast<int>(FirstNumber(level.substr(level.rfind('/') + 1)).value_or(0));
  std::function<bool()> dialog = [this] {
    const std::string dlg = ScreenWidget("levelDlg");
    return !dlg.empty() && Shown(dlg + "/Panel/buttons/play") && ui_->IsInteractable(dlg + "/Panel/buttons/play");
  };
  co_await WaitFor(dialog, 30.0, "the level dialog");
  if (isStuck) co_return;
  co_await engine::Seconds{0.5f};  // the dialog's opening animation takes no taps
  Tap(ScreenWidget("levelDlg") + "/Panel/buttons/play");
  std::function<bool()> staged = [] { return IngameManager::instance() != nullptr; };
  co_await WaitFor(staged, 60.0, "the level's stage");
  if (isStuck) co_return;
  // The result overlay comes over the stage and shows the level dialog with "back2" once the
  // result is reported.
  std::string back2;
  std::function<bool()> result = [this, &back2] {
    engine::SceneObject* o = FindShown("back2");
    back2 = o ? engine::UiDriver::PathOf(o) : std::string();
    return o && ui_->IsInteractable(back2);
  };
  co_await PlayStage(result);
  co_await WaitFor(result, 120.0, "the level's result");
  if (isStuck) co_return;
  const std::string dlg = back2.substr(0, back2.rfind('/'));
  // The stars won light one after the other; a player watches them all come.
  co_await engine::Seconds{StarDisplay::delayTime * 4.0f};
  int stars = 0;
  for (const char* s : {"1", "2", "3"})
    if (Shown(dlg + "/stars/" + s + "/on")) ++stars;
  summary.singleStars = stars;
  summary.singleTime = ReadPlain(dlg + "/data/play/now/value");
  Tap(back2);
  std::function<bool()> listedAgain = [this] { return SceneLoaded(kSingleSelect) && Shown(ScreenWidget("back")); };
  co_await WaitFor(listedAgain, 120.0, "the level list after the result");
  if (isStuck) co_return;
  co_await engine::Seconds{0.5f};
  co_await TapWhenShown(ScreenWidget("back"), 30.0);
  summary.legsPlayed.push_back("single level");
}

// ---- the park ------------------------------------------------------------------------------------

engine::Routine RoadAutopilot::ParkLeg() {
  if (!SceneInBuild(kPark) || !engine::ComponentRegistry::Find("MatchingPark")) {
    Skip("park", "this build has no park screen");
    co_return;
  }
  co_await BuyChatStamina();
  if (isStuck) co_return;
  co_await EnterPark("one");
  if (isStuck) co_return;
  if (!ChatButton()) {
    // A park without the in-game interface has no chat input to talk with: home again.
    Skip("park", "this build has no chat input in the park");
    co_await TapWhenShown(ScreenWidget("back"), 30.0);
    co_return;
  }
  // The staff set up their consoles once they are bound to the park's room.
  engine::Ref<ActorController> staff;
  std::function<bool()> staffReady = [&staff] {
    staff = engine::Ref<ActorController>(NearestStaff());
    return static_cast<bool>(staff);
  };
  co_await WaitFor(staffReady, 30.0, "the park's staff to talk to");
  if (isStuck) co_return;
  const int staffId = staff->syncId();
  summary.staffName = StaffName(staff->gameObject()->name());
  engine::Log::Info("RoadAutopilot > walking up to " + summary.staffName);
  // Close enough to be heard whichever way the character faces.
  const Deadline until(120.0);
  for (;;) {
    if (isStuck) co_return;
    ActorController* self = ActorController::instance();
    if (!staff || !self || until.passed()) {
      StopSteering();
      Miss("park", "the staff could not be reached");
      co_return;
    }
    engine::Vector3 to = staff->transform()->position() - self->transform()->position();
    to.y = 0.0f;
    if (to.magnitude() < kTalkDistance) break;
    Steer(staff->transform()->position());
    co_await engine::NextFrame{};
  }
  StopSteering();
  co_await engine::Seconds{0.5f};
  co_await SayInChat(kParkLine);
  if (isStuck) co_return;
  // The staff's answer shows as its speech bubble on the display.
  std::function<bool()> answered = [this, staffId] {
    summary.staffLine = StaffBubble(staffId);
    return !summary.staffLine.empty();
  };
  co_await WaitFor(answered, 30.0, "the staff's answer");
  if (isStuck) co_return;
  engine::Log::Info("RoadAutopilot > " + summary.staffName + " says \"" + summary.staffLine + "\"");
  co_await engine::Seconds{1.0f};
  co_await TapWhenShown(ScreenWidget("back"), 30.0);
  if (isStuck) co_return;
  summary.legsPlayed.push_back("park");
}

engine::Routine RoadAutopilot::EnterPark(std::string choice) {
  co_await TapWhenShown(kHomePark, 30.0);
  if (isStuck) co_return;
  co_await TapWhenShown(std::string(kHomeDialog) + choice, 30.0);
  if (isStuck) co_return;
  std::function<bool()> inPark = [this] {
    ActorController* self = ActorController::instance();
    return SceneLoaded(kPark) && self && self->isReady() && Shown(ScreenWidget("back"));
  };
  co_await WaitFor(inPark, 120.0, "the park with the own character");
}

engine::Routine RoadAutopilot::BuyChatStamina() {
  // The stamina button shows the bare name for fewer than two, a count from two on.
  const std::string shown = ReadPlain(std::string(kHomeStamina) + "/Count");
  if (const auto held = FirstNumber(shown); held && *held >= 2) co_return;
  engine::Log::Info("RoadAutopilot > the home shows stamina \"" + shown + "\": buying some for the staff talk");
  // The coins for it may still wait in the mailbox.
  co_await CollectMailGifts();
  if (isStuck) co_return;
  co_await TapWhenShown(kHomeStamina, 30.0);
  if (isStuck) co_return;
  co_await TapWhenShown(kStaminaOffer, 30.0);
  if (isStuck) co_return;
  // A player who can pay confirms with "yes"; one who cannot is told so ("ok") from the store.
  std::function<bool()> asked = [this] {
    return Shown(std::string(kPurchaseConfirm) + "yes") || Shown(std::string(kPurchaseConfirm) + "ok");
  };
  co_await WaitFor(asked, 30.0, "the purchase's confirmation");
  if (isStuck) co_return;
  const bool affordable = Tap(std::string(kPurchaseConfirm) + "yes");
  if (!affordable) co_await TapWhenShown(std::string(kPurchaseConfirm) + "ok", 30.0);
  if (isStuck) co_return;
  // The purchase reports with its gifts (or a message), and its dialog goes away.
  std::function<bool()> reported = [this] {
    if (!Tap(kPurchaseGiftOk)) Tap(std::string(kPurchaseConfirm) + "ok");
    return !ui_->Exists("PurchaseDialog");
  };
  co_await WaitFor(reported, 60.0, "the purchase's report");
  if (isStuck) co_return;
  engine::Log::Info(std::string("RoadAutopilot > stamina ") + (affordable ? "bought" : "not affordable"));
  co_await TapWhenShown(kCoinStoreBack, 30.0);
  if (isStuck) co_return;
  std::function<bool()> home = [] { return HomeReady(); };
  co_await WaitFor(home, 30.0, "the home hub after the coin store");
}

engine::Routine RoadAutopilot::CollectMailGifts() {
  co_await TapWhenShown(kHomeMail, 30.0);
  if (isStuck) co_return;
  std::set<std::string> opened;
  for (const auto& [tab, page] : kMailPages) {
    co_await TapWhenShown(tab, 30.0);
    if (isStuck) co_return;
    for (;;) {
      // The next row with a gift mark not opened yet; a collected mail keeps its mark.
      std::string row;
      for (const std::string& path : ShownChildren(page))
        if (Shown(path + "/gift") && !opened.contains(path)) {
          row = path;
          break;
        }
      if (row.empty()) break;
      opened.insert(row);
      co_await TapWhenShown(row, 30.0);
      if (isStuck) co_return;
      std::function<bool()> noted = [this] { return Shown(std::string(kMailNote) + "no"); };
      co_await WaitFor(noted, 30.0, "the mail's note");
      if (isStuck) co_return;
      if (!Tap(std::string(kMailNote) + "gift")) {
        co_await TapWhenShown(std::string(kMailNote) + "no", 30.0);
        if (isStuck) co_return;
        continue;
      }
      // The gifts show one popup after another, each a moment after the last: the mail is done
      // once neither its note nor a gift has shown for 2 s.
      auto lastShown = std::make_shared<double>(engine::Time::unscaledTimeAsDouble());
      auto gifts = std::make_shared<int>(0);
      std::function<bool()> collected = [this, lastShown, gifts] {
        const double now = engine::Time::unscaledTimeAsDouble();
        if (Tap(kMailGiftOk)) ++*gifts;
        if (Shown(std::string(kMailNote) + "no") || Shown(kMailGiftOk)) *lastShown = now;
        return now - *lastShown > 2.0;
      };
      co_await WaitFor(collected, 60.0, "the mail's gifts");
      if (isStuck) co_return;
      // Only a gift that showed was received: a claim the backend refused shows none.
      const std::string mail = row.substr(row.rfind('/') + 1);
      if (*gifts > 0)
        engine::Log::Info("RoadAutopilot > collected the gifts of " + mail);
      else
        engine::Log::Warning("RoadAutopilot > the gifts of " + mail + " did not come");
    }
  }
  co_await TapWhenShown("MailMenu/back", 30.0);
  if (isStuck) co_return;
  std::function<bool()> home = [this] { return HomeReady() && !ui_->Exists("MailMenu"); };
  co_await WaitFor(home, 30.0, "the home hub after the mailbox");
}

ActorController* RoadAutopilot::NearestStaff() {
  ActorController* self = ActorController::instance();
  if (!self) return nullptr;
  ActorController* nearest = nullptr;
  float best = 0.0f;
  for (ActorAiChat* chat : engine::FindObjectsOfType<ActorAiChat>()) {
    ActorController* staff = chat->controller.get();
    AccessConsole* access = staff ? staff->GetComponent<AccessConsole>() : nullptr;
    if (!staff || staff->syncId() == 0 || (access && access->syncId != staff->syncId())) continue;
    const float d = (staff->transform()->position() - self->transform()->position()).sqrMagnitude();
    if (!nearest || d < best) {
      nearest = staff;
      best = d;
    }
  }
  return nearest;
}

std::string RoadAutopilot::StaffName(const std::string& objectName) {
  // Computer actors carry their level in their object's name: "Guide(CPU_Lv10)".
  return objectName.substr(0, objectName.find('('));
}

engine::SceneObject* RoadAutopilot::ChatButton() {
  ActorActionUI* pad = engine::FindObjectOfType<ActorActionUI>();
  return pad && pad->socialsUI && pad->chatDlg ? pad->socialsUI->Find("chat") : nullptr;
}

engine::Routine RoadAutopilot::SayInChat(std::string line) {
  engine::SceneObject* chat = ChatButton();
  if (!chat) {
    Miss(RoadRouteName(route), "no chat input on this screen");
    co_return;
  }
  co_await TapWhenShown(engine::UiDriver::PathOf(chat), 30.0);
  if (isStuck) co_return;
  const std::string dlg = engine::UiDriver::PathOf(engine::FindObjectOfType<ActorActionUI>()->chatDlg.get());
  std::function<bool()> open = [this, dlg] { return Shown(dlg + "/Panel/input"); };
  co_await WaitFor(open, 10.0, "the chat input");
  if (isStuck) co_return;
  if (auto typed = ui_->Type(dlg + "/Panel/input", line); !typed) {
    Miss(RoadRouteName(route), "the chat input took no text: " + typed.error());
    co_return;
  }
  co_await TapWhenShown(dlg + "/Panel/Buttons/send", 10.0);
}

std::string RoadAutopilot::StaffBubble(int staffSyncId) {
  // Every bubble is named "chat" under one holder, so a path would name the first: the bubble is
  // told apart by the speaker it is keyed on.
  IngameUI* hud = IngameUI::instance();
  engine::SceneObject* bubble = hud ? IngameUI::GetObject(hud->pointHolder.get(), "chat", staffSyncId) : nullptr;
  UICollection* texts = bubble && bubble->activeInHierarchy() ? bubble->GetComponent<UICollection>() : nullptr;
  return texts ? texts->GetText("msg") : std::string();
}

// ---- a stage ---------------------------------------------------------------------------------------

engine::Routine RoadAutopilot::PlayStage(std::function<bool()> over) {
  std::function<bool()> ready = [] {
    IngameManager* m = IngameManager::instance();
    return !m || m->isInterfaceReady;
  };
  co_await WaitFor(ready, 120.0, "the round's start");
  // The goal is looked up once per stage, not every frame (its place is read every frame).
  engine::Ref<IngameActorManager> goalStage;
  engine::Ref<engine::Transform> goalPoint;
  while (!isStuck && IngameManager::instance() && !over()) {
    ActorController* self = ActorController::instance();
    IngameActorManager* roster = IngameActorManager::instance();
    if (!self || !roster || self->isFinished || !IngameManager::instance()->isInterfaceReady) {
      StopSteering();
    } else {
      if (goalStage.get() != roster || !goalPoint) {
        goalStage = roster;
        goalPoint = StageGoal(*roster);
      }
      const engine::Vector3 goal = goalPoint->position();
      engine::Vector3 to = goal - self->transform()->position();
      to.y = 0.0f;
      if (to.sqrMagnitude() > 4.0f) {
        Steer(goal);
      } else {
        // At the goal point (a survival stage's is a seat): walk a small circle, never idle.
        WalkAround();
      }
    }
    if (routeDeadline_->passed()) {
      Miss("stage", "the route took longer than its limit");
      break;
    }
    co_await engine::NextFrame{};
  }
  StopSteering();
}

void RoadAutopilot::WalkAround() {
  ActorController* self = ActorController::instance();
  if (!self) return;
  const float a = static_cast<float>(engine::Time::timeAsDouble()) * 3.0f;
  Steer(self->transform()->position() + engine::Vector3(std::cos(a), 0.0f, std::sin(a)) * 4.0f);
}

void RoadAutopilot::Steer(engine::Vector3 towards) {
  ActorController* self = ActorController::instance();
  if (!self) return;
  engine::Vector3 to = towards - self->transform()->position();
  to.y = 0.0f;
  engine::Vector2 dir = to.sqrMagnitude() > 1e-6f ? engine::Vector2(to.x, to.z).normalized() : engine::Vector2();
  ActorActionUI* pad = Pad();
  engine::SceneObject* stick = pad && pad->inputUI ? FindNamed(pad->inputUI.get(), "stick") : nullptr;
  if (stick && stick->activeInHierarchy()) {
    const std::string path = engine::UiDriver::PathOf(stick);
    auto* control = stick->GetComponent<engine::OnScreenStick>();
    const float range = control ? control->movementRange : 50.0f;
    if (!stickHeld_) {
      auto centre = ui_->ScreenCenter(path);
      if (!centre || !ui_->PressAt(*centre, 1)) return;
      stickCentre_ = *centre;
      stickHeld_ = true;
    }
    (void)ui_->MoveTo(stickCentre_ + dir * range, 1);
    ++stickFrames;
    return;
  }
  // A pad whose stick does not show yet: the character may not move, a player waits.
  if (pad) return StopSteering();
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, dir);
  ++gamepadFrames;
}

ActorActionUI* RoadAutopilot::Pad() {
  if (ActorActionUI* pad = pad_.get(); pad && pad->gameObject()->activeInHierarchy()) return pad;
  // Finding the pad walks every object of every scene: where none shows, look again only a few
  // times a second, not on each steering frame.
  if (engine::Time::frameCount() < nextPadLook_) return nullptr;
  nextPadLook_ = engine::Time::frameCount() + kPadLookFrames;
  pad_ = engine::FindObjectOfType<ActorActionUI>();
  return pad_.get();
}

void RoadAutopilot::StopSteering() {
  if (stickHeld_) {
    (void)ui_->Release(1);
    stickHeld_ = false;
  }
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2());
}

// ---- looking and tapping ---------------------------------------------------------------------------

engine::Routine RoadAutopilot::WaitFor(std::function<bool()> done, double limitSeconds, std::string what) {
  const Deadline until(limitSeconds);
  while (!isStuck && !done()) {
    if (until.passed()) {
      LogTappable();
      Miss(RoadRouteName(route), what + " did not come within " + std::to_string(static_cast<int>(limitSeconds)) + " s");
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

engine::Routine RoadAutopilot::TapWhenShown(std::string path, double limitSeconds) {
  // A tap that lands on a popup still closing is tried again at the next look. A gift popup that
  // came late (its grant waited for a retried call) covers the screen: a player closes it first.
  const Deadline until(limitSeconds);
  while (!isStuck && !Tap(path)) {
    AnswerPopups({"GiftDlg/Panel/Buttons/ok"});
    if (until.passed()) {
      LogTappable();
      Miss(RoadRouteName(route), path + " could not be tapped within " + std::to_string(static_cast<int>(limitSeconds)) + " s");
      co_return;
    }
    co_await engine::Seconds{kLookSeconds};
  }
  co_await engine::Seconds{kLookSeconds};
}

void RoadAutopilot::LogTappable() const {
  std::string buttons;
  for (const std::string& b : ui_->InteractableButtons()) buttons += " " + b;
  engine::Log::Warning("RoadAutopilot > the buttons that could be tapped:" + (buttons.empty() ? " none" : buttons));
}

bool RoadAutopilot::AnswerPopups(std::initializer_list<const char*> buttons) {
  // At most one tap a look, as a person would.
  if (engine::Time::unscaledTimeAsDouble() < nextPopupLook_) return false;
  nextPopupLook_ = engine::Time::unscaledTimeAsDouble() + kLookSeconds;
  for (const char* button : buttons) {
    const std::string path(button);
    engine::SceneObject* popup = FindShown(path.substr(0, path.find('/')));
    if (popup && Tap(engine::UiDriver::PathOf(popup) + path.substr(path.find('/')))) return true;
  }
  return false;
}

bool RoadAutopilot::Tap(const std::string& path) {
  if (path.empty() || !Shown(path) || !ui_->IsInteractable(path)) return false;
  auto r = ui_->Click(path);
  if (r) engine::Log::Info("RoadAutopilot.Tap > " + path);
  return static_cast<bool>(r);
}

bool RoadAutopilot::Shown(const std::string& path) const { return !path.empty() && ui_->IsActive(path); }
std::string RoadAutopilot::ReadPlain(const std::string& path) const {
  return path.empty() ? std::string() : ui_->ReadPlain(path).value_or("");
}
std::string RoadAutopilot::ReadRaw(const std::string& path) const {
  return path.empty() ? std::string() : ui_->ReadRaw(path).value_or("");
}

engine::SceneObject* RoadAutopilot::ScreenObject(const std::string& name) {
  // The newest live screen collection that holds the widget: an overlay before its scene.
  const auto& list = UICollection::collectionList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    UICollection* c = it->get();
    if (!c || c->key().value() != "systemUI") continue;
    if (engine::SceneObject* o = c->Find(name)) return o;
  }
  return nullptr;
}

std::string RoadAutopilot::ScreenWidget(const std::string& name) const {
  engine::SceneObject* o = ScreenObject(name);
  return o ? engine::UiDriver::PathOf(o) : std::string();
}

bool RoadAutopilot::SceneLoaded(const std::string& scene) {
  engine::Scene s = engine::SceneManager::GetSceneByName(scene);
  return s.IsValid() && s.isLoaded();
}

bool RoadAutopilot::SceneInBuild(const std::string& scene) {
  for (const std::string& path : engine::SceneManager::BuildScenePaths())
    if (path == "scenes/" + scene + ".json") return true;
  return false;
}

std::optional<long long> RoadAutopilot::ReadCoins(std::string& shown) const {
  shown = ReadPlain(kHomeCoins);
  engine::Log::Info("RoadAutopilot > the home shows coins \"" + shown + "\"");
  return FirstNumber(shown);
}

void RoadAutopilot::Skip(const std::string& leg, const std::string& why) {
  engine::Log::Warning("RoadAutopilot > " + leg + " skipped: " + why);
  summary.legsMissed.push_back(leg + " (" + why + ")");
}

void RoadAutopilot::Miss(const std::string& leg, const std::string& why) {
  // The first reason stands: what a leg then finds undone follows from it.
  if (isStuck) return;
  engine::Log::Warning("RoadAutopilot > " + leg + ": " + why);
  summary.legsMissed.push_back(leg + " (" + why + ")");
  isStuck = true;
}

}  // namespace parkparty
