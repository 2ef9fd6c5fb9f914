// The backend manager's error dialog: the action per error kind, the retry count and the device
// being online decide the buttons and what an answer does; the busy count is held while an
// error is pending and comes back on retry.
#include "tests/game/backend/core/backend_core_test_support.h"
#include "game/core/ui_localization.h"
#include "game/room_hub/lobby_main_connect.h"

namespace bctest {
namespace {

using Strings = std::vector<std::string>;
using Action = GsManager::ErrorAction;

class ErrorDialogTest : public BackendCoreTest {
 protected:
  // Gives the text key of a button's label, or an empty string when the button or its localization
  // component is missing, so a wrong dialog shows up as a failed comparison and not a crash.
  std::string LabelKey(const std::string& button) {
    auto* b = dlg()->GetButton(button);
    auto* loc = b ? b->gameObject()->GetComponentInChildren<UILocalization>(true) : nullptr;
    return loc ? loc->_key : std::string();
  }
};

// Retried raises the retry count while Cleared leaves it. Both restarts remove the manager, but
// RestartReload also marks the saved user data to be loaded anew.
enum class Outcome { NoDialog, Retried, Restart, RestartReload, Quit, Cleared };

// One row of the table: the state before the error, the dialog expected from it, and the button
// pressed with its result.
struct Case {
  const char* name;
  Action action;
  int retryCount;
  bool online;
  bool assert;
  Strings buttons;                    // shown, in order; empty: no dialog
  // An empty list means that the labels are not checked in this row, not that the buttons have
  // none.
  std::vector<std::pair<const char*, const char*>> labels;  // button -> text key
  const char* press;
  Outcome outcome;
};

TEST_F(ErrorDialogTest, ActionRetryCountAndReachabilityDecideTheDialog) {
  // The retry count holds the tries already made: 0 online retries silently, 1 asks, and 3 adds
  // the way to the title. Being offline asks even at 0, and an assertion offers the title already
  // at 1, together with the contact button.
  const std::vector<Case> cases = {
      {"first retry online is silent", Action::Retry, 0, true, false, {}, {}, "", Outcome::NoDialog},
      {"first retry offline asks", Action::Retry, 0, false, false, {"ok"}, {{"ok", "retry"}}, "ok", Outcome::Retried},
      {"second retry asks", Action::Retry, 1, true, false, {"ok"}, {{"ok", "retry"}}, "ok", Outcome::Retried},
      {"fourth try offers the title", Action::Retry, 3, true, false, {"yes", "no"}, {{"yes", "retry"}, {"no", "toTitle"}},
       "no", Outcome::Restart},
      {"fourth try retried", Action::Retry, 3, true, false, {"yes", "no"}, {}, "yes", Outcome::Retried},
      {"assertion offers contact", Action::Retry, 1, true, true, {"contact", "yes", "no"},
       {{"yes", "retry"}, {"no", "toTitle"}}, "no", Outcome::RestartReload},
      {"restart with assertion", Action::Restart, 0, true, true, {"contact", "ok"}, {{"ok", "ok"}}, "ok",
       Outcome::RestartReload},
      {"plain restart", Action::Restart, 0, true, false, {"ok"}, {}, "ok", Outcome::Restart},
      {"quit", Action::Quit, 0, true, false, {"ok"}, {}, "ok", Outcome::Quit},
      {"none clears", Action::None, 0, true, false, {"ok"}, {}, "ok", Outcome::Cleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The quit row leaves a quit request behind, so each row starts from a reset application
    // state.
    engine::Application::ResetState();
    engine::Reachability::Set(c.online ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                       : engine::NetworkReachability::NotReachable);
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_NE(UserManager::instance(), nullptr);
    // Any value but zero would do. It is saved before the error so that the record read after a
    // restart shows whether the version was cleared.
    gs2()->userDataVersion = 7;
    gs2()->SetDirty();
    UserManager::instance()->Save();
    m()->retryCount = c.retryCount;
    m()->busyCount(2);
    int done = 0;
    m()->OnErrorMessage("trouble", c.assert ? std::optional<std::string>("detail") : std::nullopt, c.action,
                        [&done] { ++done; });
    // The silent retry is complete when OnErrorMessage returns: no frame runs, the busy count
    // stays at 2, and the callback has already been called.
    if (c.outcome == Outcome::NoDialog) {
      EXPECT_FALSE(DialogShown());
      EXPECT_FALSE(m()->isError());
      EXPECT_EQ(m()->busyCount(), 2);
      EXPECT_EQ(m()->retryCount, 1);
      EXPECT_EQ(done, 1);
      // The row leaves the loop body early here, so it has to remove its manager itself.
      DestroyManager();
      continue;
    }
    ASSERT_TRUE(DialogShown());
    EXPECT_EQ(ActiveButtons(), c.buttons);
    for (const auto& [button, key] : c.labels) EXPECT_EQ(LabelKey(button), key) << button;
    // Held at 0 while the error is pending; writes are ignored.
    EXPECT_EQ(m()->busyCount(), 0);
    m()->busyCount(5);
    EXPECT_EQ(m()->busyCount(), 0);
    EXPECT_TRUE(GsManager::IsError());

    Press(c.press);
    // The answer may destroy objects, so frames pass before the result is read.
    runtime_->RunFrames(2);
    switch (c.outcome) {
      case Outcome::Retried:
        ASSERT_TRUE(GsManager::hasInstance());
        EXPECT_FALSE(m()->isError());
        // The count from before the error comes back: 2, not the 5 written while the error was
        // pending.
        EXPECT_EQ(m()->busyCount(), 2);
        EXPECT_EQ(m()->retryCount, c.retryCount + 1);
        break;
      case Outcome::Cleared:
        ASSERT_TRUE(GsManager::hasInstance());
        EXPECT_FALSE(m()->isError());
        EXPECT_EQ(m()->busyCount(), 2);
        EXPECT_EQ(m()->retryCount, c.retryCount);
        break;
      case Outcome::Restart:
      case Outcome::RestartReload: {
        EXPECT_FALSE(GsManager::hasInstance());
        // A restart drops the user data; the saved record tells whether a reload was marked.
        ASSERT_NE(UserManager::instance(), nullptr);
        // The comparison works both ways: a reload must have cleared the version to 0, and a plain
        // restart must have kept the saved one.
        EXPECT_EQ(gs2()->userDataVersion == 0, c.outcome == Outcome::RestartReload);
        break;
      }
      case Outcome::Quit: EXPECT_TRUE(engine::Application::isQuitRequested()); break;
      case Outcome::NoDialog: break;
    }
    // The callback comes once for every kind of answer, restart and quit included, so a caller
    // waiting on it is not left hanging.
    EXPECT_EQ(done, 1);
    DestroyManager();
    // The user data goes too, so the next row writes and reads a record of its own.
    UserManager::Destroy();
  }
}

// A restart leaves the room: the room hub (the game's template) took the manager's onLeaveRoom
// at its start, and its access object goes with the disconnect.
TEST_F(ErrorDialogTest, ARestartLeavesTheRoomOfTheHub) {
  // The manager has to exist before the hub starts, because the hub subscribes to its leave event
  // at that point.
  ASSERT_NE(MakeManager(), nullptr);
  auto hubTemplate = engine::Resources::LoadTemplate("lobbyMainConnection");
  ASSERT_TRUE(hubTemplate);
  engine::Ref<engine::SceneObject> hub = engine::Instantiate(*hubTemplate);
  // Gives the hub the frame in which its start runs; without the subscription made there, the
  // restart would not reach it.
  runtime_->RunFrames(1);
  ASSERT_TRUE(Project::Networking::LobbyMainConnect::hasInstance());
  m()->OnErrorMessage("trouble", std::nullopt, Action::Restart, {});
  Press("ok");
  runtime_->RunFrames(2);
  EXPECT_FALSE(GsManager::hasInstance());
  EXPECT_EQ(hub.get(), nullptr) << "the hub's object was kept past the restart";
  EXPECT_FALSE(Project::Networking::LobbyMainConnect::hasInstance());
}

TEST_F(ErrorDialogTest, ContactOpensTheMailTwiceAndKeepsTheDialog) {
  ASSERT_NE(MakeManager(), nullptr);
  Strings urls;
  // The event is static and outlives this test, while the handler captures a local list. That is
  // why it is removed by its token before the list goes away.
  auto token = GsManager::onOpenURL().Add([&urls](const std::string& u) { urls.push_back(u); });
  // The text has spaces and an ampersand on purpose: a bare ampersand would end the mail's body
  // field, so it must arrive as %26 and each space as %20.
  m()->OnErrorMessage("trouble", std::string("bad thing & more"), Action::Restart, {});
  Press("contact");
  Press("contact");
  runtime_->RunFrames(2);
  GsManager::onOpenURL().Remove(token);
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0].rfind("mailto:" + m()->supportMailAddress + "?subject=", 0), 0u);
  // The body carries the assertion text, percent-encoded.
  EXPECT_NE(urls[0].find("bad%20thing%20%26%20more"), std::string::npos) << urls[0];
  // Contact is no answer to the error: the dialog stays open and the error pending, so the player
  // still has to press the other button.
  EXPECT_TRUE(DialogShown());
  EXPECT_TRUE(m()->isError());
}

TEST_F(ErrorDialogTest, BusyCountFloorsAtZeroAndDrivesTheIndicator) {
  ASSERT_NE(MakeManager(), nullptr);
  engine::SceneObject* indicator = m()->accessDlg.get();
  ASSERT_NE(indicator, nullptr);
  m()->busyCount(-1);
  EXPECT_EQ(m()->busyCount(), 0);
  EXPECT_FALSE(indicator->activeSelf());
  m()->busyCount(1);
  EXPECT_TRUE(indicator->activeSelf());
  EXPECT_TRUE(GsManager::IsBusy());
  // Hidden during the start-up steps: a change of the flag alone does not refresh it.
  m()->isVisibleAcess = false;
  EXPECT_TRUE(indicator->activeSelf());
  // The next write to the count applies the flag: the indicator goes dark although the manager is
  // busy with 2.
  m()->busyCount(2);
  EXPECT_FALSE(indicator->activeSelf());
  m()->isVisibleAcess = true;
  // Visible again but with nothing running, the indicator stays off: it needs both the flag and a
  // count above zero.
  m()->busyCount(0);
  EXPECT_FALSE(indicator->activeSelf());
}

}  // namespace
}  // namespace bctest
