// The settings, mail and friend overlays opened from the home hub and used through UiDriver.
#include <gtest/gtest.h>

#include "tests/game/screens/title_home_test_support.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/services/gs_inbox.h"
#include "game/presentation/audio_manager.h"
#include "game/screens/social/friend_menu.h"
#include "services/ads/ad_network.h"

namespace sctest {
namespace {

// Drives the settings, mail and friend overlays from a new player's home hub and compares three
// views of each action: what the interface shows, what the player's data in memory holds, and
// which requests the recorder counted. Tests enter an overlay through an Open helper, which
// returns only once the back button is there, so the taps that follow have a target. Recorder
// counts add up over a test, so a test either clears the recorder just before the step it measures
// or subtracts an earlier count. A second player acts through direct backend calls, which the
// local menus learn of only by reading again.
class SocialTest : public ScreensTest {
 protected:
  void OpenSettings() {
    Tap("HomeScreen/interface/setting");
    ASSERT_TRUE(Until([&] { return Active("SettingMenu/back") && ui.IsInteractable("SettingMenu/back"); }));
    runtime_->RunFrames(2);
  }
  // Waits until the root object is gone, not merely hidden. The settings tests count requests
  // right after this returns, so the count is read with the overlay fully closed.
  void CloseOverlay(const std::string& root) {
    Tap(root + "/back");
    ASSERT_TRUE(Until([&] { return !ui.Exists(root); })) << root << " stayed";
  }
  void OpenMail() {
    Tap("HomeScreen/interface/mail");
    ASSERT_TRUE(Until([&] { return Active("MailMenu/back"); }));
  }
  void OpenFriends() {
    Tap("HomeScreen/interface/friend");
    ASSERT_TRUE(Until([&] { return Active("FriendMenu/back"); }));
    runtime_->RunFrames(3);
  }
  // Looked up anew on each call, so after a restart it reads the values of the current UserInfo.
  UserSetting& setting() { return UserInfo::instance()->setting; }
  // The mail list's row of the mail with that subject (rows are named by the mail's name).
  std::string MailRow(int page, const std::string& subject) {
    const std::string content = "MailMenu/views/page" + std::to_string(page) + "/content";
    engine::SceneObject* list = ui.Find(content);
    if (!list) return content + "/<none>";
    for (int i = 0; i < list->transform()->childCount(); ++i) {
      const std::string path = content + "/" + list->transform()->GetChild(i)->gameObject()->name();
      if (Plain(path + "/name") == subject) return path;
    }
    return content + "/<none>";
  }
};

TEST_F(SocialTest, VolumesFlagLanguageAndChatAreSavedAndApplied) {
  FirstStartToHome("Mika");
  OpenSettings();
  ASSERT_TRUE(ui.SetSlider("SettingMenu/bgmSlider", 0.25f));
  ASSERT_TRUE(ui.SetSlider("SettingMenu/sfxSlider", 0.5f));
  EXPECT_NEAR(setting().bgmVolume, 0.25f, 0.01f);
  EXPECT_NEAR(setting().sfxVolume, 0.5f, 0.01f);
  Tap("SettingMenu/Chat/chat_off");
  EXPECT_FALSE(setting().chatDisplay);

  Tap("SettingMenu/flagSelect");
  ASSERT_TRUE(Until([&] { return Active("SettingMenu/FlagSelectDlg"); }));
  Tap("SettingMenu/FlagSelectDlg/Content/jp");
  // The choice is stored at once, while the overlay is still open; only the card upload is
  // measured later, at closing.
  EXPECT_EQ(UserInfo::instance()->nationalFlag, "jp");
  EXPECT_FALSE(Active("SettingMenu/FlagSelectDlg"));
  // "none" stores an empty code.
  Tap("SettingMenu/flagSelect");
  Tap("SettingMenu/FlagSelectDlg/Content/none");
  EXPECT_EQ(UserInfo::instance()->nationalFlag, "");

  Tap("SettingMenu/langSelect");
  ASSERT_TRUE(Until([&] { return Active("SettingMenu/LanguageDlg"); }));
  Tap("SettingMenu/LanguageDlg/Panel/Languages/lang_ja");
  EXPECT_EQ(LocalizationService::instance()->currentLanguage(), LocalizationService::Language::Japanese);
  EXPECT_EQ(Plain("SettingMenu/back/Label"), "戻る");
  // The language belongs to the shared service, so English is set back before the test goes on.
  // The restart below therefore checks volume and chat, not the language.
  LocalizationService::instance()->currentLanguage(LocalizationService::Language::English);

  // Only requests from the closing onwards count. The flag went to "jp" and then back to empty,
  // and one upload is still expected, so two changes are sent as a single card even when the last
  // value is no flag at all.
  recorder_->Clear();
  CloseOverlay("SettingMenu");
  // The flag changed: the player card went up once; everything was saved.
  EXPECT_EQ(recorder_->Count("friend", "updateProfile"), 1);
  // A restart makes the checks below read what was saved rather than what the open menu left
  // behind.
  RestartAtTitle();
  EXPECT_NEAR(setting().bgmVolume, 0.25f, 0.01f);
  EXPECT_FALSE(setting().chatDisplay);
}

TEST_F(SocialTest, ChoosingTheStoredFlagClosesTheListWithoutAChange) {
  FirstStartToHome("Mika");
  OpenSettings();
  Tap("SettingMenu/flagSelect");
  // A new player has no flag, so "none" is the choice already stored and closing must upload
  // nothing.
  Tap("SettingMenu/FlagSelectDlg/Content/none");
  EXPECT_FALSE(Active("SettingMenu/FlagSelectDlg"));
  recorder_->Clear();
  CloseOverlay("SettingMenu");
  EXPECT_EQ(recorder_->Count("friend", "updateProfile"), 0);
}

TEST_F(SocialTest, MailGiftsAreReceivedOnceAndGlobalMailNeverOffersDelete) {
  FirstStartToHome("Mika");
  const int coins = gs2()->coin.value();
  // Reads are compared with this baseline, so those made before the mail opens do not matter.
  const int readsBefore = recorder_->Count("inbox", "readMessage");
  OpenMail();
  const std::string row = MailRow(0, "A coin gift");
  Tap(row);
  ASSERT_TRUE(Until([&] { return Active("MailMenu/MailNoteDlg"); }));
  EXPECT_EQ(Plain("MailMenu/MailNoteDlg/Panel/subject"), "A coin gift");
  EXPECT_FALSE(Active("MailMenu/MailNoteDlg/Panel/Buttons/delete"));
  EXPECT_EQ(Plain("MailMenu/MailNoteDlg/Panel/Buttons/gift"), UI("collect"));
  Tap("MailMenu/MailNoteDlg/Panel/Buttons/gift");
  // One gift popup; its "ok" shows after half a second.
  ASSERT_TRUE(Until([&] { return Active("MailMenu/GiftDlg"); }));
  // Must follow the wait directly: running more time in between could let the button appear and
  // break the check.
  EXPECT_FALSE(Active("MailMenu/GiftDlg/Panel/Buttons/ok"));
  Tap("MailMenu/GiftDlg/Panel/Buttons/ok");
  ASSERT_TRUE(Until([&] { return !Active("MailMenu/GiftDlg"); }));
  EXPECT_EQ(gs2()->coin.value(), coins + 100);
  EXPECT_FALSE(Active(row + "/new"));
  // Open again: collected, not interactable, still no delete.
  Tap(row);
  ASSERT_TRUE(Until([&] { return Active("MailMenu/MailNoteDlg"); }));
  EXPECT_EQ(Plain("MailMenu/MailNoteDlg/Panel/Buttons/gift"), UI("collected"));
  EXPECT_FALSE(ui.IsInteractable("MailMenu/MailNoteDlg/Panel/Buttons/gift"));
  EXPECT_FALSE(Active("MailMenu/MailNoteDlg/Panel/Buttons/delete"));
  Tap("MailMenu/MailNoteDlg/Panel/Buttons/no");
  EXPECT_EQ(gs2()->coin.value(), coins + 100);
  // The mail was opened twice, but only collecting the gift may send a read.
  EXPECT_EQ(recorder_->Count("inbox", "readMessage"), readsBefore + 1);
  // An empty personal mailbox shows the "none" row.
  Tap("MailMenu/Tabs/mail");
  EXPECT_TRUE(Active("MailMenu/views/page1/content/item_none(Clone)") || Active("MailMenu/views/page1/content/item_none"));
}

TEST_F(SocialTest, NoOnAnUnreadGiftMailClearsItsNewMarkAndLeavesItUnread) {
  FirstStartToHome("Mika");
  const int coins = gs2()->coin.value();
  OpenMail();
  const std::string row = MailRow(0, "A coin gift");
  EXPECT_TRUE(Active(row + "/new"));
  Tap(row);
  ASSERT_TRUE(Until([&] { return Active("MailMenu/MailNoteDlg"); }));
  Tap("MailMenu/MailNoteDlg/Panel/Buttons/no");
  runtime_->RunFrames(2);
  // The mark and the read state are separate: looking at the mail removes the mark, while the
  // coins stay uncollected.
  EXPECT_FALSE(Active(row + "/new"));
  EXPECT_EQ(gs2()->coin.value(), coins);
  // Still unread: the gift can be collected later.
  Tap(row);
  ASSERT_TRUE(Until([&] { return Active("MailMenu/MailNoteDlg"); }));
  EXPECT_TRUE(ui.IsInteractable("MailMenu/MailNoteDlg/Panel/Buttons/gift"));
}

TEST_F(SocialTest, AFriendRequestIsAcceptedByASecondPlayer) {
  FirstStartToHome("Mika");
  OtherPlayer other = MakeOtherPlayer();
  GsFriend::PublicProfile card;
  card.playerName = "<color=red>Rin</color>";
  card.lastDate = DateString::NowServerTime();
  ASSERT_TRUE(other.Call("friend", "updateProfile", {{"namespaceName", "master"}, {"publicProfile", GsFriend::PublicProfileToJson(card)}}).ok());
  // Met in a match: the other player is on the played page.
  m()->friend_->AddPlayedPlayer(other.userId, card);
  OpenFriends();
  Tap("FriendMenu/toggles/played");
  const std::string row = "FriendMenu/page0/content/" + other.userId;
  ASSERT_TRUE(Until([&] { return Active(row); }));
  // Another player's name shows without its tags.
  EXPECT_EQ(ui.ReadRaw(row + "/name"), "Rin");
  Tap(row);
  ASSERT_TRUE(Until([&] { return Active("FriendMenu/playerInfo"); }));
  EXPECT_TRUE(ui.IsInteractable("FriendMenu/playerInfo/Panel/Buttons/request"));
  Tap("FriendMenu/playerInfo/Panel/Buttons/request");
  Tap("FriendMenu/MessageDlg/Panel/Buttons/yes");
  // The accept below answers this request, so it must not run before the request is known to be
  // sent.
  ASSERT_TRUE(Until([&] { return GsFriend::sendFriendList()->Contains(other.userId); }));
  // The second player accepts; the friend page lists him after a reload.
  ASSERT_TRUE(other.Call("friend", "accept", {{"namespaceName", "master"}, {"fromUserId", gs2()->userId()}}).ok());
  Tap("FriendMenu/toggles/friend");
  runtime_->RunFor(31.0);
  Tap("FriendMenu/reload");
  const std::string friendRow = "FriendMenu/page1/content/" + other.userId;
  ASSERT_TRUE(Until([&] { return Active(friendRow); }));
  EXPECT_TRUE(GsFriend::friendList()->Contains(other.userId));
}

TEST_F(SocialTest, ACardLoadThatGivesUpLeavesTheInFlightMarkToTheLoadThatSetIt) {
  FirstStartToHome("Mika");
  OtherPlayer a = MakeOtherPlayer();
  OtherPlayer b = MakeOtherPlayer();
  for (const OtherPlayer* p : {&a, &b}) {
    ASSERT_TRUE(p->Call("friend", "sendRequest", {{"namespaceName", "master"}, {"targetUserId", gs2()->userId()}}).ok());
  }
  // The requests were sent by direct calls, so the list is marked as out of date to make the menu
  // fetch them.
  GsFriend::recvFriendList()->updateDate = 0;  // read the requests again
  auto slow = Fault("friend.getPublicProfile", svc::backend::FaultKind::Delay, -1);
  // Two seconds keep the first card read in flight while the second row is destroyed and its load
  // gives up.
  slow.seconds = 2.0;
  control().AddFault(slow);
  OpenFriends();
  Tap("FriendMenu/toggles/receive");
  auto* menu = engine::FindObjectOfType<FriendMenu>();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(Until([&] { return menu->isUpdated; }, 10.0));
  // Both rows wait to load; the second one's row goes while the first read is in flight.
  engine::SceneObject* second = nullptr;
  // With two requests, the row that is not at the front is the one still waiting its turn. With
  // fewer rows nothing is picked and the assertion below stops the test.
  for (const auto& row : menu->pageList[3].items)
    if (row && menu->pageList[3].items.front() != row) second = row->gameObject();
  ASSERT_NE(second, nullptr);
  engine::Destroy(second);
  runtime_->RunFrames(3);
  EXPECT_TRUE(menu->isUpdated) << "the giving-up load cleared the mark of the load in flight";
  // The load that set the mark must still clear it, so the mark may not stay set for good either.
  ASSERT_TRUE(Until([&] { return !menu->isUpdated; }, 10.0));
}

TEST_F(SocialTest, PageCountsAndButtons) {
  bool more = false;
  std::vector<GsFriend::UserId> ids(31);
  for (int i = 0; i < 31; ++i) ids[static_cast<std::size_t>(i)].value("u" + std::to_string(i));
  // 31 ids at 30 a page: page 0 holds u0 to u29 with more to come, page 1 holds only u30 and is
  // the last.
  EXPECT_EQ(FriendMenu::GetIdsRange(ids, 0, 30, more).size(), 30u);
  EXPECT_TRUE(more);
  EXPECT_EQ(FriendMenu::GetIdsRange(ids, 1, 30, more).size(), 1u);
  EXPECT_FALSE(more);
  EXPECT_TRUE(FriendMenu::GetIdsRange({}, 0, 30, more).empty());
  EXPECT_FALSE(more);
  FirstStartToHome("Mika");
  OpenFriends();
  // No friends: page 1 of 1, both page buttons disabled.
  ASSERT_TRUE(Until([&] { return Plain("FriendMenu/count") == "1/1"; }));
  EXPECT_FALSE(ui.IsInteractable("FriendMenu/next"));
  EXPECT_FALSE(ui.IsInteractable("FriendMenu/prev"));
}

}  // namespace
}  // namespace sctest
