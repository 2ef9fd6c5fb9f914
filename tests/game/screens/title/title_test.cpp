// The title's start-up, its gate chain and the download question, played through UiDriver.
#include <gtest/gtest.h>

#include "../title_home_test_support.h"
#include "engine/platform/reachability.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_dictionary.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_items.h"
#include "game/core/localization_service.h"
#include "game/presentation/ui_color_changer.h"
#include "engine/ui/image.h"

namespace sctest {
namespace {

using svc::backend::FaultKind;

class TitleTest : public ScreensTest {};

TEST_F(TitleTest, AFirstStartAsksTermsAndNameCreatesTheAccountAndReachesHome) {
  FirstStartToHome("  Mika  ");
  ASSERT_NE(UserInfo::instance(), nullptr);
  EXPECT_EQ(UserInfo::instance()->playerName, "Mika");  // trimmed
  EXPECT_FALSE(gs2()->userId().empty());
  EXPECT_TRUE(GsDictionary::masterFlags()->IsEntry("agreeTerms"));
  EXPECT_TRUE(GsDictionary::masterFlags()->IsEntry("enteredName"));
  EXPECT_TRUE(GsManager::IsReady());
  EXPECT_FALSE(GsManager::IsError());
}

TEST_F(TitleTest, ALaterStartLogsInAndGoesStraightHome) {
  FirstStartToHome("Mika");
  const std::string userId = gs2()->userId();
  RestartAtTitle();
  EXPECT_EQ(gs2()->userId(), userId);
  EXPECT_EQ(Plain("TitleScreen/userId"), userId);
  recorder_->Clear();
  Tap(kPlay);
  // Nothing is left to download: no question, no "finish", the home scene loads at once.
  ASSERT_TRUE(Until([&] { return HomeReady(); }));
  EXPECT_FALSE(Active("TitleScreen/RegalDlg"));
  EXPECT_EQ(recorder_->Count("account", "create"), 0);
}

// The title's character waits inactive for the login, then stands in the showcase pose dressed
// as the player, never taking the local player's place; the download makes it sit.
TEST_F(TitleTest, TheTitleActorShowsOnceLoadedAndSitsForTheDownload) {
  ASSERT_TRUE(engine::SceneManager::LoadScene("_title"));
  runtime_->RunFrames(1);
  TitleMenu* title = engine::FindObjectOfType<TitleMenu>();
  ASSERT_NE(title, nullptr);
  ActorController* actor = title->actor.get();
  ASSERT_NE(actor, nullptr);
  EXPECT_FALSE(actor->gameObject()->activeSelf());
  ASSERT_TRUE(Until([&] { return TitleReady(); }));
  EXPECT_TRUE(actor->gameObject()->activeSelf());
  EXPECT_TRUE(actor->isReady());
  EXPECT_TRUE(actor->pupaMode);
  EXPECT_EQ(actor->skinLoader->skinId, UserItems::instance()->currentSkinId);
  EXPECT_EQ(ActorController::instance(), nullptr);
  Tap(kPlay);
  Tap(DlgButton("RegalDlg", "agree"));
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/InputDlg"); }));
  ASSERT_TRUE(ui.Type("TitleScreen/InputDlg/Panel/inputName", "Mika"));
  Tap(DlgButton("InputDlg", "confirm"));
  Tap(DlgButton("MessageDlg", "yes"));
  EXPECT_FALSE(actor->pupaMode);
  EXPECT_TRUE(actor->sitMode);
  // Home has the player's own figure; the title's went with its scene.
  Tap("TitleScreen/finish");
  ASSERT_TRUE(Until([&] { return HomeReady(); }));
  ActorController* self = ActorController::instance();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->gameObject()->scene(), HomeMenu::instance()->gameObject()->scene());
  EXPECT_TRUE(self->isReady());
}

// The title's own tweens as the screen plays them: the cover clears and goes once the login
// starts, and the download fades the backdrop out (the season banner too, in a season that shows
// it) and lifts the shrunken logo out of the bar's way while the spinner turns.
TEST_F(TitleTest, TheTitleTweensClearTheCoverAndMakeWayForTheDownload) {
  auto alpha = [&](const std::string& path) {
    engine::SceneObject* o = ui.Find(path);
    UIColorChanger* c = o ? o->GetComponent<UIColorChanger>() : nullptr;
    return c ? c->updateColor.a : -1.0f;
  };
  ASSERT_TRUE(engine::SceneManager::LoadScene("_title"));
  ASSERT_TRUE(Until([&] { return TitleReady(); }));
  runtime_->RunFrames(60);
  EXPECT_FALSE(Active("TitleScreen/fadingRoot"));
  EXPECT_FLOAT_EQ(alpha("TitleScreen/fadingRoot"), 0.0f);
  engine::Transform* logo = ui.Find("TitleScreen/logo")->transform();
  EXPECT_NEAR(logo->localScale().x, 1.0f, 1e-3f);  // the punch settles back
  Tap(kPlay);
  Tap(DlgButton("RegalDlg", "agree"));
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/InputDlg"); }));
  ASSERT_TRUE(ui.Type("TitleScreen/InputDlg/Panel/inputName", "Mika"));
  Tap(DlgButton("InputDlg", "confirm"));
  Tap(DlgButton("MessageDlg", "yes"));
  engine::Transform* spinner = ui.Find("TitleScreen/loading/loadingIcon")->transform();
  const float turned = spinner->localEulerAngles().z;
  runtime_->RunFrames(45);  // the spinner takes a second a turn: three quarters of one
  EXPECT_FLOAT_EQ(alpha("TitleScreen/titleImage"), 0.0f);
  EXPECT_NEAR(logo->localScale().x, 0.7f, 1e-3f);
  EXPECT_GT(logo->localPosition().y, 200.0f);
  EXPECT_NE(spinner->localEulerAngles().z, turned);
}

// The title's logo is the localized one: the Japanese artwork for Japanese, the English one for
// every other language.
TEST_F(TitleTest, TheTitleLogoFollowsTheLanguage) {
  using Language = LocalizationService::Language;
  struct Case {
    Language language;
    const char* sprite;
  };
  for (const Case& c : {Case{Language::Japanese, "title_logo_jp"}, Case{Language::German, "title_logo"},
                        Case{Language::English, "title_logo"}}) {
    ASSERT_NE(LocalizationService::instance(), nullptr);
    LocalizationService::instance()->currentLanguage(c.language);
    ASSERT_TRUE(engine::SceneManager::LoadScene("_title"));
    runtime_->RunFrames(2);
    engine::SceneObject* logo = ui.Find("TitleScreen/logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetComponent<engine::Image>()->sprite().name, c.sprite) << c.sprite;
  }
}

TEST_F(TitleTest, DownloadSizeTextsRoundMegabytesUp) {
  struct Case { std::int64_t bytes; std::int64_t mb; };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{1000000, 1}, Case{1000001, 2}, Case{2500000, 3}})
    EXPECT_EQ(TitleMenu::ByteToMB(c.bytes), c.mb) << c.bytes;
  StartTitle();
  TitleMenu* title = engine::FindObjectOfType<TitleMenu>();
  ASSERT_NE(title, nullptr);
  title->ShowMegaByte(0.0f, 1000001, false);
  EXPECT_EQ(Plain("TitleScreen/loading/loadingByte"), "0 / 2 MB");
  title->ShowMegaByte(0.5f, 1000001, false);
  EXPECT_EQ(Plain("TitleScreen/loading/loadingByte"), "1 / 2 MB");
}

TEST_F(TitleTest, RefusalsBringTheMenuBackAndPlayResumesAtTheFirstOpenGate) {
  StartTitle();
  Tap(kPlay);
  EXPECT_FALSE(Active(kMenu));
  Tap(DlgButton("RegalDlg", "close"));
  EXPECT_TRUE(Until([&] { return Active(kMenu); }));
  Tap(kPlay);
  // The legal texts keep the terms open.
  Tap(DlgButton("RegalDlg", "privacyPolicy"));
  EXPECT_TRUE(Until([&] { return Active("TitleScreen/NoteDlg"); }));
  EXPECT_EQ(Plain(DlgMessage("NoteDlg")), LocalizationString::GetText(LocalizeKey::Legal, "privacyNote"));
  Tap(DlgButton("NoteDlg", "ok"));
  EXPECT_TRUE(Active("TitleScreen/RegalDlg"));
  Tap(DlgButton("RegalDlg", "agree"));
  // Closing the name entry brings the menu back; play asks for the name again, not the terms.
  Tap(DlgButton("InputDlg", "close"));
  EXPECT_TRUE(Until([&] { return Active(kMenu); }));
  Tap(kPlay);
  runtime_->RunFrames(2);
  EXPECT_FALSE(Active("TitleScreen/RegalDlg"));
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/InputDlg"); }));
  // A name of spaces only is stored as an empty name.
  ASSERT_TRUE(ui.Type("TitleScreen/InputDlg/Panel/inputName", "   "));
  Tap(DlgButton("InputDlg", "confirm"));
  EXPECT_EQ(UserInfo::instance()->playerName, "");
  // "no" on the download question: the menu again; play asks the download question at once.
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/MessageDlg"); }));
  EXPECT_NE(Plain(DlgMessage("MessageDlg")).find(" MB"), std::string::npos);
  Tap(DlgButton("MessageDlg", "no"));
  EXPECT_TRUE(Until([&] { return Active(kMenu); }));
  Tap(kPlay);
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/MessageDlg"); }));
  EXPECT_FALSE(Active("TitleScreen/InputDlg"));
  // A new player is loaded only after the download.
  EXPECT_FALSE(GsManager::IsReady());
  Tap(DlgButton("MessageDlg", "yes"));
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/finish"); }));
  EXPECT_TRUE(GsManager::IsReady());
  EXPECT_EQ(Plain("TitleScreen/loading/loadingText"), LocalizationString::GetUIText("dataDownloadCompMsg"));
}

TEST_F(TitleTest, TheMenuWaitsOneSecondAfterTheTitleImageUnlessTheLoginTookLonger) {
  struct Case { double loginDelay; double minWait; double maxWait; };
  // A delayed login ends a few frames past its delay: the login's steps (the analytics service's
  // start-up check among them) each take their frame.
  for (Case c : {Case{0.0, 0.95, 1.2}, Case{2.0, 2.0, 2.7}}) {
    SCOPED_TRACE(c.loginDelay);
    if (c.loginDelay > 0) {
      auto rule = Fault("account.authenticate", FaultKind::Delay);
      rule.seconds = c.loginDelay;
      control().AddFault(rule);
    }
    auto loaded = engine::SceneManager::LoadScene("_title");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(Until([&] { return Active("TitleScreen/titleImage"); }));
    const double shown = engine::Time::unscaledTimeAsDouble();
    ASSERT_TRUE(Until([&] { return Active(kMenu); }));
    const double waited = engine::Time::unscaledTimeAsDouble() - shown;
    EXPECT_GE(waited, c.minWait);
    EXPECT_LE(waited, c.maxWait);
    control().ClearFaults();
    DestroyManager();
    UserManager::Destroy();
  }
}

TEST_F(TitleTest, WithoutANetworkTheTitleShowsTheNetworkErrorAndGoesNoFurther) {
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  auto loaded = engine::SceneManager::LoadScene("_title");
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(Until([&] { return DialogShown(); }));
  EXPECT_EQ(dlg()->message(), UI("networkError"));
  EXPECT_FALSE(Active(kMenu));
  EXPECT_EQ(recorder_->Count("account", "create"), 0);
}

TEST_F(TitleTest, AFailedDownloadAfterThreeAttemptsShowsTheNetworkError) {
  StartTitle();
  Tap(kPlay);
  Tap(DlgButton("RegalDlg", "agree"));
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/InputDlg"); }));
  ASSERT_TRUE(ui.Type("TitleScreen/InputDlg/Panel/inputName", "Mika"));
  Tap(DlgButton("InputDlg", "confirm"));
  ASSERT_TRUE(Until([&] { return Active("TitleScreen/MessageDlg"); }));
  engine::AssetDelivery::InjectFailures(1000);
  Tap(DlgButton("MessageDlg", "yes"));
  ASSERT_TRUE(Until([&] { return DialogShown(); }, 300.0));
  EXPECT_EQ(engine::AssetDelivery::requestCount() >= 3, true);
  EXPECT_EQ(dlg()->message(), UI("networkError"));
  EXPECT_FALSE(Active("TitleScreen/finish"));
  engine::AssetDelivery::InjectFailures(0);
}

TEST_F(TitleTest, TheDebugPanelExistsOnlyInDebugBuilds) {
  StartTitle();
  EXPECT_FALSE(Active("TitleScreen/DebugPanel"));
  DestroyManager();
  UserManager::Destroy();
  SetVersion("0.9.0");
  StartTitle();
  EXPECT_TRUE(Active("TitleScreen/DebugPanel"));
  // Hiding the debug objects hides the panel at once.
  Tap("TitleScreen/DebugPanel/hideDebug");
  runtime_->RunFrames(1);
  EXPECT_FALSE(Active("TitleScreen/DebugPanel"));
  DebugObject::useDebug(true);
}

}  // namespace
}  // namespace sctest
