// The account menu: takeover registration and takeover onto a second installation, logout and
// the long-press deletion; and the backend's refusal of a deletion job naming another user.
#include <gtest/gtest.h>

#include "../title_home_test_support.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_gs2.h"

namespace sctest {
namespace {

constexpr const char* kSecret = "Pa55-word-Secret";

class AccountTest : public ScreensTest {
 protected:
  void OpenMenu() {
    Tap("TitleScreen/menuRoot/takeover");
    EXPECT_FALSE(Active(kPlay));
    ASSERT_TRUE(Until([&] { return Active("TitleScreen/TakeOverDlg"); }));
  }
  void EnterForm(const std::string& menuButton, const std::string& id, const std::string& password) {
    OpenMenu();
    Tap(DlgButton("TakeOverDlg", menuButton));
    ASSERT_TRUE(Until([&] { return Active("TitleScreen/RegistDlg"); }));
    ASSERT_TRUE(ui.Type("TitleScreen/RegistDlg/Panel/address", id));
    ASSERT_TRUE(ui.Type("TitleScreen/RegistDlg/Panel/password", password));
    Tap(DlgButton("RegistDlg", "enter"));
  }
  // Everything a person could read on the title's dialogs, and the whole log.
  bool SecretAnywhere() {
    for (const char* d : {"MessageDlg", "RegistDlg", "TakeOverDlg", "NoteDlg"})
      if (Plain(DlgMessage(d)).find(kSecret) != std::string::npos) return true;
    for (const auto& line : log_)
      if (line.find(kSecret) != std::string::npos) return true;
    return false;
  }
  // A second installation: another data folder with no save, the game started afresh.
  void MoveToSecondInstallation() {
    DestroyManager();
    UserManager::Destroy();
    SaveData::Destroy();
    engine::DataFolder::SetPath(data_ / "second");
    engine::Preferences::Reload();
  }
};

TEST_F(AccountTest, RegisterATakeoverAndMoveTheAccountToASecondInstallation) {
  FirstStartToHome("Mika");
  const std::string original = gs2()->userId();
  RestartAtTitle();
  EnterForm("register", "mika-takeover", kSecret);
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/MessageDlg"); }));
  EXPECT_NE(Plain(DlgMessage("MessageDlg")).find("mika-takeover"), std::string::npos);
  Tap(DlgButton("MessageDlg", "ok"));
  EXPECT_TRUE(Active(kPlay));
  EXPECT_EQ(gs2()->takeover.UserId, "mika-takeover");

  // Opening the form again shows the stored id and an empty password.
  OpenMenu();
  Tap(DlgButton("TakeOverDlg", "register"));
  EXPECT_EQ(ui.ReadRaw("TitleScreen/RegistDlg/Panel/address"), "mika-takeover");
  EXPECT_EQ(ui.ReadRaw("TitleScreen/RegistDlg/Panel/password"), "");
  Tap(DlgButton("RegistDlg", "close"));
  EXPECT_TRUE(Active(kPlay));

  MoveToSecondInstallation();
  StartTitle();
  const std::string fresh = gs2()->userId();
  EXPECT_NE(fresh, original);
  // A wrong password is refused and the installation keeps its own account.
  EnterForm("takeover", "mika-takeover", "wrong-password");
  Tap(DlgButton("MessageDlg", "yes"));
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/MessageDlg") && Plain(DlgMessage("MessageDlg")) == UI("takeoverErrorMsg"); }));
  Tap(DlgButton("MessageDlg", "ok"));
  EXPECT_EQ(gs2()->userId(), fresh);

  EnterForm("takeover", "mika-takeover", kSecret);
  EXPECT_EQ(Plain(DlgMessage("MessageDlg")), UI("takeoverConfirm"));
  Tap(DlgButton("MessageDlg", "yes"));
  ASSERT_TRUE(Until([&] { return Plain(DlgMessage("MessageDlg")) == UI("takeoverMsg"); }));
  Tap(DlgButton("MessageDlg", "ok"));
  ASSERT_TRUE(Until([&] { return TitleReady() && UserGs2::instance() && gs2()->userId() == original; }));
  // The one-time flags set on the first installation count on this one: "play" walks the gate
  // chain again, passes the terms and the name, and only this installation's download is asked.
  EXPECT_TRUE(gs2()->isTakeover);
  Tap(kPlay);
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/MessageDlg"); }));
  EXPECT_FALSE(Active("TitleScreen/RegalDlg"));
  EXPECT_FALSE(Active("TitleScreen/InputDlg"));
  EXPECT_NE(Plain(DlgMessage("MessageDlg")).find("MB"), std::string::npos) << Plain(DlgMessage("MessageDlg"));
  Tap(DlgButton("MessageDlg", "yes"));
  Tap("TitleScreen/finish");
  ASSERT_TRUE(Until([&] { return HomeReady(); }));
  EXPECT_FALSE(ui.Exists("TutorialHome"));
  EXPECT_EQ(UserInfo::instance()->playerName, "Mika");
  EXPECT_FALSE(SecretAnywhere());
}

TEST_F(AccountTest, ATakenIdentifierIsReportedAsDuplicate) {
  StartTitle();
  OtherPlayer other = MakeOtherPlayer();
  auto taken = other.Call("account", "addTakeOverSetting",
                          {{"namespaceName", "account"}, {"type", 0}, {"userIdentifier", "shared-id"}, {"password", "x1234567"}});
  ASSERT_TRUE(taken.ok()) << taken.body.dump();
  EnterForm("register", "shared-id", kSecret);
  ASSERT_TRUE(Until([&] { return Plain(DlgMessage("MessageDlg")) == UI("duplicateErrorMsg"); }));
  Tap(DlgButton("MessageDlg", "ok"));
  EXPECT_TRUE(Active(kPlay));
  EXPECT_FALSE(SecretAnywhere());
}

TEST_F(AccountTest, CancellingTheMenuBringsPlayBack) {
  StartTitle();
  OpenMenu();
  Tap(DlgButton("TakeOverDlg", "close"));
  EXPECT_TRUE(Active(kPlay));
  OpenMenu();
  Tap(DlgButton("TakeOverDlg", "logout"));
  Tap(DlgButton("MessageDlg", "no"));
  EXPECT_TRUE(Active(kPlay));
  EXPECT_FALSE(engine::Application::isQuitRequested());
}

TEST_F(AccountTest, LogoutQuitsAndKeepsTheAccountStored) {
  StartTitle();
  const std::string userId = gs2()->userId();
  OpenMenu();
  Tap(DlgButton("TakeOverDlg", "logout"));
  Tap(DlgButton("MessageDlg", "yes"));
  ASSERT_TRUE(Until([] { return engine::Application::isQuitRequested(); }));
  DestroyManager();
  UserManager::Destroy();
  engine::Application::ResetState();
  StartTitle();
  EXPECT_EQ(gs2()->userId(), userId);
}

TEST_F(AccountTest, OnlyALongPressDeletesTheAccount) {
  FirstStartToHome("Mika");
  const std::string userId = gs2()->userId();
  RestartAtTitle();
  const int before = recorder_->Count("jobQueue", "pushByUserId");
  for (int open = 0; open < 2; ++open) {
    OpenMenu();
    Tap(DlgButton("TakeOverDlg", "deleteAccount"));
    // A short press leaves the dialog open; "no" closes it.
    Tap(DlgButton("DeleteDlg", "yes"));
    runtime_->RunFrames(2);
    EXPECT_TRUE(Active("TitleScreen/DeleteDlg"));
    Tap(DlgButton("DeleteDlg", "no"));
    runtime_->RunFrames(2);
    EXPECT_FALSE(Active("TitleScreen/DeleteDlg"));
    EXPECT_TRUE(Active(kPlay));
  }
  EXPECT_EQ(recorder_->Count("jobQueue", "pushByUserId"), before);
  const int pushes = recorder_->Count("jobQueue", "pushByUserId");
  OpenMenu();
  Tap(DlgButton("TakeOverDlg", "deleteAccount"));
  ASSERT_TRUE(Until([&] { return Active(DlgButton("DeleteDlg", "yes")); }));
  auto held = ui.Hold(DlgButton("DeleteDlg", "yes"), 5.5);
  ASSERT_TRUE(held) << held.error();
  ASSERT_TRUE(Until([&] { return Plain(DlgMessage("MessageDlg")) == UI("deletedAccountMsg"); }));
  // The handler was attached once however often the dialog opened: one deletion job.
  EXPECT_EQ(recorder_->Count("jobQueue", "pushByUserId"), pushes + 1);
  EXPECT_TRUE(control().Inspect(userId)["wallets"].empty());
  Tap(DlgButton("MessageDlg", "ok"));
  // The next start finds no account and makes a new one.
  ASSERT_TRUE(Until([&] { return TitleReady() && UserGs2::instance() && !gs2()->userId().empty(); }));
  EXPECT_NE(gs2()->userId(), userId);
}

TEST_F(AccountTest, AFailedDeletionJobKeepsTheLocalData) {
  StartTitle();
  const std::string userId = gs2()->userId();
  control().AddFault(Fault("jobQueue.run", svc::backend::FaultKind::JobStatus));
  OpenMenu();
  Tap(DlgButton("TakeOverDlg", "deleteAccount"));
  ASSERT_TRUE(Until([&] { return Active(DlgButton("DeleteDlg", "yes")); }));
  ASSERT_TRUE(ui.Hold(DlgButton("DeleteDlg", "yes"), 5.5));
  ASSERT_TRUE(Until([&] { return DialogShown(); }));
  EXPECT_NE(Plain(DlgMessage("MessageDlg")), UI("deletedAccountMsg"));
  ASSERT_NE(UserGs2::instance(), nullptr);
  EXPECT_EQ(gs2()->userId(), userId);
}

TEST_F(AccountTest, TheDeletionJobDeletesOnlyTheSessionsOwnUser) {
  StartTitle();
  OtherPlayer other = MakeOtherPlayer();
  const std::string before = control().Checksum(other.userId);
  // The game's own session pushes a deletion job that names the other player.
  GsJson job = {{"scriptId", "bk:master:script:DeleteAccount"},
                {"args", GsJson({{"namespaceName", "account"}, {"userId", other.userId}}).dump()}, {"maxTryCount", 1}};
  auto pushed = Raw("jobQueue", "pushByUserId", {{"userId", gs2()->userId()}, {"jobs", GsJson::array({job})}});
  EXPECT_FALSE(pushed.ok());
  EXPECT_NE(pushed.body.dump().find("forbidden"), std::string::npos) << pushed.body.dump();
  EXPECT_EQ(control().Checksum(other.userId), before);
  // The other player's session still works: his account was not deleted.
  EXPECT_TRUE(other.Call("friend", "getBlackList", {{"namespaceName", "master"}}).ok());
}

}  // namespace
}  // namespace sctest
