// The chat input from its template, in a room of the in-process room server, so a sent line
// travels as the match's chat event and comes back to the display: one line per opening (Enter
// then "send"), emoji above U+FFFF inserted whole with the caret after them, the history panel
// (hidden while empty, newest on top, exactly the dropped line's row removed), the thinking
// mark while open, and a park staff answering a line near it on every client's display.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/text/utf.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_driver.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_events.h"
#include "game/presentation/text_sprite_asset.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/ingame/input_chat_dlg.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "game/talk/actor_ai_chat.h"
#include "tests/game/network/net_test_support.h"
#include "tests/game/screens/match_hud/hud_test_support.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;
using hudtest::MakeActor;

// Runs the chat dialog and the match HUD together in one client that has joined a room, so a line
// leaves through the dialog and is read back from the HUD's history and bubbles. The fixture joins
// the room first, then builds the event object, the emoji table, the HUD, the dialog and the local
// actor, whose sync id is 11. Lines that cross the room are awaited with RunUntil, while claims
// that nothing more arrives let a fixed time pass before counting. The history test skips the room
// and feeds the HUD directly.
constexpr const char* kDlg = "Canvas/InputChatDlg";
const std::string kPanel = std::string(kDlg) + "/Panel";

class ChatInputTest : public netgame::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    netgame::GameClient& a = NewClient("ua");
    ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
    engine::Screen::SetResolution(1280, 720);
    SceneObject::Create("IngameEvents")->AddComponent<IngameEvents>();
    SceneObject* set = SceneObject::Create("EmojiSet");
    // Kept inactive until the table is filled, so the asset first becomes active with its emoji in
    // place.
    set->SetActive(false);
    // One code point lies above U+FFFF and one below it. The first entry is the one behind the
    // button emoji0 in the emoji test.
    set->AddComponent<TextSpriteAsset>()->spriteCharacterTable = {{0x1F600, "smile"}, {0x2B50, "star"}};
    set->SetActive(true);
    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    hud = engine::Instantiate(*engine::Resources::LoadTemplate("ui/IngameHud"), canvas->transform())
              ->GetComponent<IngameUI>();
    SceneObject* d = engine::Instantiate(*engine::Resources::LoadTemplate("ui/InputChatDlg"), canvas->transform());
    // Gives the instance the name that kDlg spells out, since the tests reach its widgets by path.
    d->name("InputChatDlg");
    chat = d->GetComponent<InputChatDlg>();
    ASSERT_NE(chat, nullptr);
    self = MakeActor("Self", 11, true);
    ui = std::make_unique<engine::UiDriver>(*rt);
    rt->RunFrames(2);
  }
  void TearDown() override {
    // These statics would outlast the test's scene, so they are cleared by hand and the next test
    // does not start with a pointer to an old object.
    IngameUI::_instance = nullptr;
    IngameEvents::_instance = nullptr;
    NetTest::TearDown();
  }

  // Serves for the first opening and for later ones in the same test. The frame lets the dialog
  // settle before its widgets are used.
  void Open() {
    chat->Display();
    rt->RunFrames(1);
    ASSERT_TRUE(ui->IsActive(kDlg));
  }
  void Click(const std::string& path) {
    auto r = ui->Click(path);
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
  }
  engine::InputField* Field() { return ui->Find(kPanel + "/input")->GetComponent<engine::InputField>(); }

  IngameUI* hud = nullptr;
  InputChatDlg* chat = nullptr;
  ActorController* self = nullptr;
  std::unique_ptr<engine::UiDriver> ui;
};

TEST_F(ChatInputTest, EnterThenSendInOneOpeningSendsOneLine) {
  Open();
  EXPECT_TRUE(self->IsThinking()) << "open: the actor shows as thinking";
  // The line break stands for Enter, which sends the line; the tap on "send" then tries a second
  // time within the same opening.
  ASSERT_TRUE(ui->Type(kPanel + "/input", "hello\n").ok());
  Click(kPanel + "/Buttons/send");
  ASSERT_TRUE(RunUntil([&] { return !hud->chatHistory.empty(); }, 3.0));
  // A second line would need time to travel through the room, so half a second passes before the
  // history is counted.
  RunFor(0.5);
  ASSERT_EQ(hud->chatHistory.size(), 1u);
  EXPECT_EQ(hud->chatHistory[0].message, "hello");
  EXPECT_EQ(hud->chatHistory[0].playerSyncId, 11);
  EXPECT_FALSE(ui->IsActive(kDlg));
  EXPECT_FALSE(self->IsThinking());
  // The bubble over the speaker on this client too.
  EXPECT_TRUE(hud->IsDisplayChat(11));
}

TEST_F(ChatInputTest, AnEmptyLineSendsNothingButCloses) {
  Open();
  Click(kPanel + "/Buttons/send");
  // Sending is not immediate, so an empty history means something only after this wait.
  RunFor(0.5);
  EXPECT_TRUE(hud->chatHistory.empty());
  EXPECT_FALSE(ui->IsActive(kDlg));
}

TEST_F(ChatInputTest, AnEmojiAboveTheBasicPlaneGoesInWholeWithTheCaretAfterIt) {
  Open();
  ASSERT_TRUE(ui->Type(kPanel + "/input", "hi").ok());
  Click(kPanel + "/Buttons/emoji");
  rt->RunFrames(1);
  ASSERT_TRUE(ui->IsActive(kPanel + "/emojiDlg"));
  EXPECT_TRUE(ui->IsActive(kDlg)) << "the emoji button keeps the dialog open";
  Click(kPanel + "/emojiDlg/Content/emoji0");
  rt->RunFrames(1);
  EXPECT_FALSE(ui->IsActive(kPanel + "/emojiDlg"));
  EXPECT_EQ(Field()->text(), "hi\xF0\x9F\x98\x80");
  // The caret counts UTF-16 units: 2 for "hi" and 2 for the emoji make 4, although the UTF-8 text
  // above is 6 bytes long.
  EXPECT_EQ(Field()->caretPosition(), 4) << "two units for the surrogate pair";
  EXPECT_TRUE(Field()->isFocused());
  // Typing goes on after it.
  ASSERT_TRUE(ui->Type(kPanel + "/input", "!").ok());
  EXPECT_EQ(Field()->text(), "hi\xF0\x9F\x98\x80!");
}

TEST_F(ChatInputTest, TheHistoryPanelListsNewestFirstAndDropsExactlyTheOldestRow) {
  Open();
  EXPECT_FALSE(ui->IsActive(kPanel + "/history")) << "hidden while the history is empty";
  // Fills the history to its limit of 100 lines without the room, so the next line has to push one
  // out.
  for (int i = 1; i <= 100; ++i) hud->CreateChat(self, "line " + std::to_string(i), i);
  rt->RunFrames(1);
  ASSERT_TRUE(ui->IsActive(kPanel + "/history"));
  ASSERT_EQ(chat->historyCashList.size(), 100u);
  // The list runs from oldest to newest, the opposite of the panel, where child 0 is the newest.
  // These references turn false once their object is destroyed, so they can tell which row went.
  engine::Ref<SceneObject> oldest = chat->historyCashList.front().data;
  engine::Ref<SceneObject> second = chat->historyCashList[1].data;
  SceneObject* content = ui->Find(kPanel + "/history/Scroll View/Content");
  ASSERT_NE(content, nullptr);
  auto* top = content->transform()->GetChild(0)->GetComponent<UICollection>();
  EXPECT_EQ(top->GetText("msg"), "line 100") << "the newest on top";

  hud->CreateChat(self, "line 101", 101);
  rt->RunFrames(2);
  EXPECT_EQ(chat->historyCashList.size(), 100u);
  EXPECT_FALSE(oldest) << "the dropped line's row is gone";
  EXPECT_TRUE(second);
  EXPECT_EQ(content->transform()->GetChild(0)->GetComponent<UICollection>()->GetText("msg"), "line 101");
}

TEST_F(ChatInputTest, BackClosesWithoutSendingAndAnotherOpeningMaySendAgain) {
  Open();
  ASSERT_TRUE(ui->Type(kPanel + "/input", "draft").ok());
  Click(kPanel + "/Buttons/back");
  RunFor(0.5);
  EXPECT_TRUE(hud->chatHistory.empty());
  EXPECT_FALSE(ui->IsActive(kDlg));
  EXPECT_FALSE(self->IsThinking());
  Open();
  EXPECT_EQ(Field()->text(), "") << "each opening starts empty";
  ASSERT_TRUE(ui->Type(kPanel + "/input", "again\n").ok());
  // Exactly one entry also proves that the abandoned draft was not sent late.
  ASSERT_TRUE(RunUntil([&] { return hud->chatHistory.size() == 1; }, 3.0));
}

// A staff in reach hears the player's line and, with no stamina to spend, answers "・・・" on
// the room's chat event: a silent, unrecorded bubble over the staff.
TEST_F(ChatInputTest, AStaffInReachAnswersTheLineWithDotsWithoutStamina) {
  ActorController* staff = MakeActor("Staff", 33, false);
  // One unit from the player, which is near enough for the staff to hear him.
  staff->transform()->position({0, 0, 1.0f});
  self->transform()->position({0, 0, 0});
  SceneObject* s = staff->gameObject();
  // The object is inactive while the component is added, so its controller is set before it first
  // becomes active.
  s->SetActive(false);
  s->AddComponent<ActorAiChat>()->controller = staff;
  s->SetActive(true);
  rt->RunFrames(1);
  ASSERT_TRUE(staff->isMine()) << "this client owns the staff";

  int answers = 0;
  // The player's own line raises the same event, so answers are counted by speaker.
  IngameEvents::instance()->onChat.Add([&answers, staff](ActorController* who, const std::string&, int) {
    if (who == staff) ++answers;
  });
  Open();
  ASSERT_TRUE(ui->Type(kPanel + "/input", "こんにちは\n").ok());
  ASSERT_TRUE(RunUntil([&] { return hud->IsDisplayChat(33); }, 5.0));
  SceneObject* bubble = IngameUI::GetObject(hud->pointHolder.get(), "chat", 33);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->GetComponent<UICollection>()->GetText("msg"), "・・・");
  // The bubble was seen above, so a count of 1 shows that the answer was displayed but kept out of
  // the history.
  ASSERT_EQ(hud->chatHistory.size(), 1u) << "only the player's line is recorded";
  EXPECT_EQ(hud->chatHistory[0].playerSyncId, 11);
  // Leaves time for a repeated answer to turn up before the count is checked.
  RunFor(3.0);
  EXPECT_EQ(answers, 1) << "answered once";
}

}  // namespace
