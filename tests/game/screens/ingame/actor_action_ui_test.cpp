// The action pad on the test stage: its stick and buttons, pressed through the event system,
// move, jump, punch and lift a real local actor by way of the merged input record; the stage's
// permissions and the actor's lift state show, hide and disable the buttons; the social buttons
// and keys keep one in-game dialog open at a time.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/input/on_screen_controls.h"
#include "engine/input/scripted_input.h"
#include "engine/ui/ui_driver.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_action_lift.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/debug_object.h"
#include "game/core/ui_localization.h"
#include "game/ingame/access_console.h"
#include "game/ingame/ingame_displays.h"
#include "game/ingame/ingame_manager.h"
#include "game/ingame/ingame_timer.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/park_grounds.h"
#include "game/playerdata/stage_obj.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/home/home_displays.h"
#include "game/screens/ingame/actor_action_ui.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "game/screens/match_hud/mission_display.h"
#include "tests/game/actor/actor_stage_support.h"
#include "tests/game/actor/stage_navigation.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// A collection of buttons in a row, as the pad's template lays them out.
UICollection* MakeGroup(const std::string& name, SceneObject* parent, const std::vector<std::string>& buttons, Vector2 at) {
  SceneObject* group = uitest::MakeRect(name, parent, {}, {1280, 720});
  auto* collection = group->AddComponent<UICollection>();
  float x = at.x;
  for (const std::string& b : buttons) {
    SceneObject* button = uitest::MakeImage(b, group, {x, at.y}, {80, 80});
    button->AddComponent<UIButton>();
    collection->objects.emplace_back(button);
    x += 100.0f;
  }
  return collection;
}

class ActionPadTest : public actortest::ActorStage {
 protected:
  ActorController* actor = nullptr;
  std::unique_ptr<engine::UiDriver> ui;
  ActorActionUI* pad = nullptr;
  UICollection* actions = nullptr;
  SceneObject* chat = nullptr;
  SceneObject* bag = nullptr;
  SceneObject* emote = nullptr;

  void SetUp() override {
    ActorStage::SetUp();
    actortest::DressTestStage();
    IngameConfig::gameMode = IngameMode::None;
    // A development build: its debug switch is on.
    DebugObject::_currentVersion = 0;
    DebugObject::_useDebug = true;
    ui = std::make_unique<engine::UiDriver>(rt);
  }
  void TearDown() override {
    IngameConfig::gameMode = IngameMode::None;
    DebugObject::_currentVersion = -1;
    ActorStage::TearDown();
  }

  // The designers' pad template on a canvas of its own, over the local actor by the lift box,
  // standing still (no idle actions).
  void TemplatePadOverPlayer() {
    auto made = engine::Resources::LoadTemplate("ui/ActorActionUI");
    ASSERT_TRUE(made);
    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    engine::Instantiate(*made, canvas->transform());
    actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
    ASSERT_NE(actor, nullptr);
    actor->input->isNoStandAction = true;
    Frames(5);
  }

  // The pad over the stage, then the local actor by the lift box.
  void Start(bool spawnActor = true) {
    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    SceneObject* root = uitest::MakeRect("pad", canvas, {}, {1280, 720});
    root->SetActive(false);
    pad = root->AddComponent<ActorActionUI>();
    SceneObject* input = uitest::MakeRect("input", root, {}, {1280, 720});
    SceneObject* stick = uitest::MakeImage("stick", input, {-500, -250}, {120, 120});
    stick->AddComponent<engine::OnScreenStick>()->controlPath = "";
    input->AddComponent<InputCtrlVPad>()->joystick = stick->GetComponent<engine::OnScreenStick>();
    actions = MakeGroup("actions", root, {"punch", "jump", "action", "pause", "reload"}, {100, -250});
    UICollection* socials = MakeGroup("socials", root, {"emote", "chat", "resetCamera", "bag", "chatbar"}, {-300, 250});
    chat = uitest::MakeRect("chatDlg", canvas);
    bag = uitest::MakeRect("bagDlg", canvas);
    emote = uitest::MakeRect("emoteDlg", canvas);
    for (SceneObject* dialog : {chat, bag, emote}) dialog->SetActive(false);
    pad->inputUI = input;
    pad->actionUI = actions;
    pad->socialsUI = socials;
    pad->chatDlg = chat;
    pad->bagDlg = bag;
    pad->emoteDlg = emote;
    root->SetActive(true);
    Frames(1);
    if (!spawnActor) return;
    actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
    ASSERT_NE(actor, nullptr);
    actor->input->isNoStandAction = true;
    Frames(5);
  }

  void Press(const std::string& path) { ASSERT_TRUE(ui->Press(path).ok()) << path; }
  void Release() { ASSERT_TRUE(ui->Release().ok()); }
  void Click(const std::string& path) {
    auto r = ui->Click(path);
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
    Frames(1);
  }
  // The names of the actions the actor starts from now on.
  std::shared_ptr<std::vector<std::string>> RecordActions() {
    auto begun = std::make_shared<std::vector<std::string>>();
    actor->action->onBeginAction.Add([begun](const std::string& name) { begun->push_back(name); });
    return begun;
  }
};

TEST_F(ActionPadTest, TheGroupsShowOnlyOnceTheLocalActorIsReady) {
  Start(false);
  Frames(5);
  EXPECT_FALSE(ui->IsActive("Canvas/pad/input"));
  EXPECT_FALSE(ui->IsActive("Canvas/pad/actions"));
  EXPECT_FALSE(ui->IsActive("Canvas/pad/socials"));
  actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
  Frames(3);
  EXPECT_TRUE(ui->IsActive("Canvas/pad/input/stick"));
  EXPECT_TRUE(ui->IsActive("Canvas/pad/actions/punch"));
  EXPECT_TRUE(ui->IsActive("Canvas/pad/actions/jump"));
  EXPECT_TRUE(ui->IsActive("Canvas/pad/actions/action"));
  EXPECT_TRUE(ui->IsActive("Canvas/pad/socials/bag"));
  // Outside the single-player modes there is no pause; the debug build hides "reload".
  EXPECT_FALSE(ui->IsActive("Canvas/pad/actions/pause"));
  EXPECT_FALSE(pad->UsePause);
  EXPECT_FALSE(ui->IsActive("Canvas/pad/actions/reload"));
}

TEST_F(ActionPadTest, TheStickRunsTheActor) {
  Start();
  const Vector3 from = Pos(actor);
  const Vector2 centre = *ui->ScreenCenter("Canvas/pad/input/stick");
  ASSERT_TRUE(ui->PressAt(centre).ok());
  ASSERT_TRUE(ui->MoveTo(centre + Vector2(-40, 0)).ok());
  Seconds(1.0);
  Release();
  Frames(2);
  const Vector3 moved = Pos(actor) - from;
  EXPECT_GT(std::abs(moved.x), 1.0f) << "ran along the stick";
  EXPECT_LT(std::abs(moved.z), std::abs(moved.x));
}

TEST_F(ActionPadTest, AHeldJumpButtonJumpsEveryFrameUntilLetGo) {
  Start();
  const float ground = Pos(actor).y;
  Press("Canvas/pad/actions/jump");
  float top = ground;
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    EXPECT_TRUE(pad->onJump);
    top = std::max(top, Pos(actor).y);
  }
  EXPECT_GT(top, ground + 0.3f) << "jumped";
  Release();
  Frames(1);
  EXPECT_FALSE(pad->onJump);
}

TEST_F(ActionPadTest, APunchTappedWithinOneFrameStillPunchesOnce) {
  Start();
  auto begun = RecordActions();
  // Down and up with no frame between: the press waits for the next input pass.
  Click("Canvas/pad/actions/punch");
  Frames(2);
  EXPECT_EQ(std::count(begun->begin(), begun->end(), "punch"), 1);
  EXPECT_FALSE(pad->onPunch) << "a one-frame press";
}

TEST_F(ActionPadTest, TheActionButtonLiftsTheBoxAndThenPunchDrops) {
  Start();
  ActorActionLift* lift = actor->liftAction.get();
  Click("Canvas/pad/actions/action");
  ASSERT_TRUE(Until([lift] { return lift->IsStateLifting(); }, 3.0));
  EXPECT_TRUE(ui->IsInteractable("Canvas/pad/actions/action")) << "throws next";
  EXPECT_TRUE(ui->IsInteractable("Canvas/pad/actions/punch")) << "the box can be dropped";
  Click("Canvas/pad/actions/punch");
  ASSERT_TRUE(Until([lift] { return lift->IsStateIdle(); }, 2.0));
  EXPECT_TRUE(ui->IsInteractable("Canvas/pad/actions/punch"));
}

TEST_F(ActionPadTest, WhileGrabbingTheButtonsAreDisabled) {
  Start();
  ActorActionLift* lift = actor->liftAction.get();
  Click("Canvas/pad/actions/action");
  ASSERT_TRUE(Until([lift] { return lift->state() != ActorActionLift::State::None; }, 1.0));
  ASSERT_FALSE(lift->IsStateLifting());
  EXPECT_FALSE(ui->IsInteractable("Canvas/pad/actions/action"));
  EXPECT_FALSE(ui->IsInteractable("Canvas/pad/actions/punch"));
}

// The stage's permissions: flags 1 punch, 2 lift, 4 jump; without a stage all three show.
TEST_F(ActionPadTest, TheStageDecidesWhichActionButtonsShow) {
  struct Case {
    int allow;
    bool punch, action, jump;
  };
  for (const Case& c : {Case{StageObj::Punch | StageObj::Jump, true, false, true}, Case{StageObj::Lift, false, true, false}}) {
    StageObj stage;
    stage.allowActions = c.allow;
    // The stage's own match configuration when it has one.
    IngameConfig* config = IngameConfig::instance();
    SceneObject* made = nullptr;
    if (!config) {
      made = SceneObject::Create("IngameConfig");
      config = made->AddComponent<IngameConfig>();
    }
    const StageObj* before = config->stageObj;
    config->stageObj = &stage;
    Start(false);
    EXPECT_EQ(actions->IsActive("punch"), c.punch) << c.allow;
    EXPECT_EQ(actions->IsActive("action"), c.action) << c.allow;
    EXPECT_EQ(actions->IsActive("jump"), c.jump) << c.allow;
    engine::DestroyImmediate(engine::FindObject("Canvas"));
    config->stageObj = before;
    if (made) engine::DestroyImmediate(made);
  }
}

TEST_F(ActionPadTest, ThePauseButtonIsThereInTheSinglePlayerModesOnly) {
  for (IngameMode mode : {IngameMode::Single, IngameMode::Training, IngameMode::Challenge, IngameMode::PointMatch}) {
    IngameConfig::gameMode = mode;
    Start(false);
    const bool single = mode != IngameMode::PointMatch;
    EXPECT_EQ(actions->IsActive("pause"), single) << static_cast<int>(mode);
    EXPECT_EQ(pad->UsePause, single);
    engine::DestroyImmediate(engine::FindObject("Canvas"));
  }
}

TEST_F(ActionPadTest, OpeningOneDialogClosesTheOtherTwo) {
  Start();
  Click("Canvas/pad/socials/emote");
  EXPECT_TRUE(emote->activeSelf());
  Click("Canvas/pad/socials/bag");
  EXPECT_TRUE(bag->activeSelf());
  EXPECT_FALSE(emote->activeSelf());
  Click("Canvas/pad/socials/chat");
  EXPECT_TRUE(chat->activeSelf());
  EXPECT_FALSE(bag->activeSelf());
  Click("Canvas/pad/socials/emote");
  EXPECT_TRUE(emote->activeSelf());
  EXPECT_FALSE(chat->activeSelf());
  Click("Canvas/pad/socials/emote");
  EXPECT_FALSE(emote->activeSelf()) << "a second press closes it";
}

TEST_F(ActionPadTest, TheKeysOpenDialogsButNotWhileTheChatInputIsOpen) {
  Start();
  engine::ScriptedInput::Press(engine::Key::I);
  Frames(1);
  engine::ScriptedInput::Release(engine::Key::I);
  Frames(1);
  EXPECT_TRUE(bag->activeSelf());
  Click("Canvas/pad/socials/chat");
  ASSERT_TRUE(chat->activeSelf());
  engine::ScriptedInput::Press(engine::Key::E);
  Frames(1);
  engine::ScriptedInput::Release(engine::Key::E);
  Frames(1);
  EXPECT_FALSE(emote->activeSelf()) << "typing in the chat is not game input";
  EXPECT_TRUE(chat->activeSelf());
}

}  // namespace

namespace {

// The pad as the designers' template lays it out drives the actor the same way.
TEST_F(ActionPadTest, TheTemplatesPadJumpsTheActor) {
  auto made = engine::Resources::LoadTemplate("ui/ActorActionUI");
  ASSERT_TRUE(made);
  SceneObject* canvas = uitest::MakeCanvas("Canvas");
  SceneObject* o = engine::Instantiate(*made, canvas->transform());
  ASSERT_NE(o->GetComponent<ActorActionUI>(), nullptr);
  actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
  ASSERT_NE(actor, nullptr);
  Frames(3);
  for (const char* path : {"Canvas/actorActionUI/input/stick", "Canvas/actorActionUI/actions/punch",
                           "Canvas/actorActionUI/actions/jump", "Canvas/actorActionUI/actions/action",
                           "Canvas/actorActionUI/socials/emote", "Canvas/actorActionUI/socials/bag"})
    EXPECT_TRUE(ui->IsActive(path)) << path;
  const float ground = Pos(actor).y;
  Press("Canvas/actorActionUI/actions/jump");
  Frames(15);
  Release();
  EXPECT_GT(Pos(actor).y, ground + 0.3f);
}

}  // namespace

namespace {

// With a match running, the movement controls wait for its interface and the buttons for the
// round, even once the actor is ready.
TEST_F(ActionPadTest, TheGroupsWaitForTheMatchInterfaceAndTheRound) {
  SceneObject* m = SceneObject::Create("IngameManager");
  m->SetActive(false);
  auto* manager = m->AddComponent<IngameManager>();
  IngameManager::Register(manager);  // read only: its own start-up is not run
  Start();
  Frames(3);
  EXPECT_TRUE(ui->IsActive("Canvas/pad/socials/chat"));
  EXPECT_FALSE(ui->IsActive("Canvas/pad/input"));
  EXPECT_FALSE(ui->IsActive("Canvas/pad/actions"));
  manager->isInterfaceReady = true;
  Frames(1);
  EXPECT_TRUE(ui->IsActive("Canvas/pad/input"));
  EXPECT_FALSE(ui->IsActive("Canvas/pad/actions")) << "not before the round is ready";
  manager->isReady(true);
  Frames(1);
  EXPECT_TRUE(ui->IsActive("Canvas/pad/actions/punch"));
  IngameManager::Register(nullptr);
  engine::DestroyImmediate(m);
}

// The chat bar shows the latest player line and stays up five seconds from the newest one.
TEST_F(ActionPadTest, TheChatBarStaysUpFiveSecondsFromTheNewestLine) {
  Start();
  SceneObject* bar = ui->Find("Canvas/pad/socials/chatbar");
  ASSERT_NE(bar, nullptr);
  auto* texts = bar->AddComponent<UICollection>();
  for (const char* name : {"text", "name"}) {
    texts->objects.emplace_back(uitest::MakeRect(name, bar));
    texts->objects.back()->AddComponent<engine::Text>();
  }
  pad->OnChat(actor, "staff line", 0);
  EXPECT_FALSE(pad->currentVisibleCharbar) << "staff lines show as bubbles only";
  pad->OnChat(actor, "<b>first</b>", 5);
  EXPECT_TRUE(pad->currentVisibleCharbar);
  EXPECT_EQ(texts->GetText("text"), "<b>first</b>") << "the local player's line as written";
  rt.RunFor(4.0);
  pad->OnChat(actor, "second", 6);
  rt.RunFor(4.5);
  EXPECT_TRUE(pad->currentVisibleCharbar) << "8.5 s after the first, 4.5 s after the second";
  EXPECT_EQ(texts->GetText("text"), "second");
  rt.RunFor(0.7);
  EXPECT_FALSE(pad->currentVisibleCharbar);
}

}  // namespace

namespace {

// The template's buttons name what they do now: grab and punch when free, throw and drop
// while the box is held, back again once it is put down.
TEST_F(ActionPadTest, TheButtonsIconsAndLabelsFollowTheLiftState) {
  ASSERT_NO_FATAL_FAILURE(TemplatePadOverPlayer());
  const std::string root = "Canvas/actorActionUI/actions/";
  auto key = [this, &root](const char* button) {
    auto* label = ui->Find(root + button + "/name")->GetComponent<UILocalization>();
    return label ? label->_key : std::string("<none>");
  };
  auto icon = [this, &root](const char* button) {
    return ui->Find(root + button + "/icon")->GetComponent<engine::Image>()->sprite().name;
  };
  EXPECT_EQ(key("action"), "action_grab");
  EXPECT_EQ(icon("action"), "icon_action_grab");
  EXPECT_EQ(key("punch"), "action_punch");
  EXPECT_EQ(key("jump"), "action_jump");
  ActorActionLift* lift = actor->liftAction.get();
  Click(root + "action");
  ASSERT_TRUE(Until([lift] { return lift->IsStateLifting(); }, 3.0));
  EXPECT_EQ(key("action"), "action_throw");
  EXPECT_EQ(icon("action"), "icon_action_throw");
  EXPECT_EQ(key("punch"), "action_drop");
  EXPECT_EQ(icon("punch"), "icon_action_drop");
  EXPECT_EQ(ui->ReadRaw(root + "action/count").value_or("<none>"), "") << "a box is no stock of throw items";
  Click(root + "punch");
  ASSERT_TRUE(Until([lift] { return lift->IsStateIdle(); }, 2.0));
  EXPECT_EQ(key("action"), "action_grab");
  EXPECT_EQ(key("punch"), "action_punch");
  EXPECT_EQ(icon("punch"), "icon_action_punch");
}

// In the air, high enough and falling, the jump button becomes a dive; back on the ground a
// jump again.
TEST_F(ActionPadTest, TheJumpButtonTurnsIntoADiveInTheAir) {
  ASSERT_NO_FATAL_FAILURE(TemplatePadOverPlayer());
  const std::string jump = "Canvas/actorActionUI/actions/jump";
  auto key = [this, &jump] { return ui->Find(jump + "/name")->GetComponent<UILocalization>()->_key; };
  auto icon = [this, &jump] { return ui->Find(jump + "/icon")->GetComponent<engine::Image>()->sprite().name; };
  ASSERT_EQ(key(), "action_jump");
  Press(jump);
  Frames(3);
  Release();
  ASSERT_TRUE(Until([&key] { return key() == "action_dive"; }, 2.0)) << "falling from the jump's top";
  EXPECT_EQ(icon(), "icon_action_dive");
  ASSERT_TRUE(Until([&key] { return key() == "action_jump"; }, 3.0)) << "landed";
  EXPECT_EQ(icon(), "icon_action_jump");
}

// The test buttons: shown and working in a development build, absent and refused in a release
// build (they end rounds and grant items).
TEST_F(ActionPadTest, TheDebugButtonsExistInDebugBuildsOnly) {
  SceneObject* t = SceneObject::Create("IngameTimer");
  auto* timer = t->AddComponent<IngameTimer>();
  timer->time(30.0f);
  for (bool debug : {true, false}) {
    DebugObject::_currentVersion = debug ? 0 : 5;
    DebugObject::_useDebug = debug;
    auto made = engine::Resources::LoadTemplate("ui/ActorActionUI");
    ASSERT_TRUE(made);
    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    SceneObject* pad = engine::Instantiate(*made, canvas->transform());
    if (!actor) actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
    Frames(5);
    for (const char* name : ActorActionUI::debugButtons)
      EXPECT_EQ(ui->IsActive("Canvas/actorActionUI/actions/" + std::string(name)), debug) << name;
    EXPECT_EQ(ui->Exists("Canvas/actorActionUI/actions/reload") && ui->IsActive("Canvas/actorActionUI/actions/reload"), !debug);
    if (debug) {
      Click("Canvas/actorActionUI/actions/timeup");
      EXPECT_FLOAT_EQ(timer->time(), 0.0f);
      timer->time(30.0f);
    } else {
      pad->GetComponent<ActorActionUI>()->OnAction("timeup", true);
      EXPECT_FLOAT_EQ(timer->time(), 30.0f) << "refused in a release build";
    }
    engine::DestroyImmediate(canvas);
  }
  engine::DestroyImmediate(t);
}

}  // namespace

namespace {

// The in-game frame as stages load it: the pad's bag button opens the bag (over the pad, until
// its close button) and its emote button the roll; the shop waits hidden; the mission list's row
// template stays hidden.
TEST_F(ActionPadTest, TheInGameFrameWiresThePadToItsDialogs) {
  ASSERT_TRUE(engine::SceneManager::LoadScene("_ingame_mainFrame", engine::LoadSceneMode::Additive));
  Frames(2);
  actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
  ASSERT_NE(actor, nullptr);
  Frames(5);
  const std::string pad = "IngameCanvas/ActorActionUI/socials/";
  ASSERT_TRUE(ui->IsActive(pad + "bag"));
  EXPECT_FALSE(ui->IsActive("IngameCanvas/BagMenuDlg"));
  Click(pad + "bag");
  EXPECT_TRUE(ui->IsActive("IngameCanvas/BagMenuDlg"));
  EXPECT_FALSE(ui->Click(pad + "emote").ok()) << "the bag covers the pad";
  Click("IngameCanvas/BagMenuDlg/Panel/buttons/close");
  EXPECT_FALSE(ui->IsActive("IngameCanvas/BagMenuDlg"));
  Click(pad + "emote");
  EXPECT_TRUE(ui->IsActive("IngameCanvas/EmoteRollDlg"));
  EXPECT_FALSE(ui->IsActive("IngameCanvas/ShopMenuDlg"));
  EXPECT_TRUE(ui->Exists("IngameCanvas/MissionDisplay/missionRow"));
  EXPECT_FALSE(ui->IsActive("IngameCanvas/MissionDisplay/missionRow"));
  EXPECT_FALSE(ui->IsActive("IngameCanvas/MissionDisplay/missionBtn")) << "no missions, no button";
}


// The frame's acquisition display holds the three popup templates the in-game callers name and
// shows each popup in turn under its content.
TEST_F(ActionPadTest, TheInGameFrameShowsAcquisitionPopups) {
  ASSERT_TRUE(engine::SceneManager::LoadScene("_ingame_mainFrame", engine::LoadSceneMode::Additive));
  Frames(2);
  AcquisitionDisplay* display = AcquisitionDisplay::instance();
  ASSERT_NE(display, nullptr);
  for (const char* frame : {"get", "msg", "title"}) {
    EXPECT_TRUE(ui->Exists(std::string("AcquisitionDisplay/Frames/") + frame)) << frame;
    EXPECT_FALSE(ui->IsActive(std::string("AcquisitionDisplay/Frames/") + frame)) << frame << " is a template";
  }
  display->ShowTitle("Welcome to the park", "title");
  display->ShowMessage("You are it!", "msg");
  Frames(1);
  engine::Transform* content = display->contentRoot.get();
  ASSERT_NE(content, nullptr);
  ASSERT_EQ(content->childCount(), 2);
  std::vector<std::string> shown;
  for (int i = 0; i < content->childCount(); ++i) {
    auto* popup = content->GetChild(i)->gameObject()->GetComponent<UICollection>();
    auto* name = popup ? popup->Find<engine::TextGraphic>("name") : nullptr;
    shown.push_back(name ? name->text() : "<none>");
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Welcome to the park", "You are it!"}));
}

// What the in-game world shows lands on the frame's displays, which it finds by the interfaces it
// declares: a bench's access button in the HUD, a mission's row in the mission list and a line
// in the acquisition pop-ups.
TEST_F(ActionPadTest, TheWorldShowsThroughTheInGameFramesDisplays) {
  ASSERT_TRUE(engine::SceneManager::LoadScene("_ingame_mainFrame", engine::LoadSceneMode::Additive));
  Frames(2);
  actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
  ASSERT_NE(actor, nullptr);
  SceneObject* bench = SceneObject::Create("Bench");
  bench->SetActive(false);
  bench->transform()->position({7, 0.05f, -6.8f});
  AccessConsole* access = bench->AddComponent<AccessConsole>();
  bench->AddComponent<OpenSitConsole>();
  bench->SetActive(true);
  Frames(3);
  IngameUI* hud = IngameUI::instance();
  ASSERT_NE(hud, nullptr);
  EXPECT_TRUE(hud->IsAccessOpened(access->syncId)) << "the bench's button shows in the frame's HUD";

  struct Mission : IMission {
    std::string displayName() const override { return "Find the boxes"; }
    std::string displayIcon() const override { return ""; }
    bool IsDoneMission() const override { return false; }
    void OnDoneMission() override {}
  } mission;
  IMissionDisplay* missions = engine::FindObjectOfType<IMissionDisplay>();
  ASSERT_NE(missions, nullptr);
  missions->Add(&mission);
  const MissionDisplay::MissionData* row = MissionDisplay::instance()->Find(&mission);
  ASSERT_NE(row, nullptr) << "the frame's mission list holds the mission";
  ASSERT_TRUE(row->ui);
  EXPECT_EQ(row->ui->GetText("name"), "Find the boxes");

  IAcquisitionDisplay* popups = engine::FindObjectOfType<IAcquisitionDisplay>();
  ASSERT_NE(popups, nullptr);
  popups->ShowMessage("The monster is here!", "msg");
  Frames(1);
  ASSERT_EQ(AcquisitionDisplay::instance()->contentRoot->childCount(), 1) << "the frame's pop-ups show the line";
  MissionDisplay::instance()->Remove(&mission);
}

}  // namespace
