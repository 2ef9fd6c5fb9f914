/*
 * Drives the process-wide application state by hand and checks what listeners and later reads then
 * see: focus and pause changes, opened links, quitting, the version and network reachability. The
 * state is static and outlives a test, so handlers and the log sink are removed through the tokens
 * that adding them returned, and the version test resets what it changed. Time-dependent
 * reachability runs on a fixed clock instead of waiting.
 */
#include "engine/platform/application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/platform/reachability.h"
#include "temp_data_folder.h"

namespace engine::testing {
namespace {

class ApplicationTest : public TempDataFolder {};

// Six calls give four entries: the first finds focus already held and the second SetFocus(false)
// repeats the current state, so neither is raised. The expected list also fixes the order across
// both events.
TEST_F(ApplicationTest, FocusAndPauseEventsFireOnChangeOnly) {
  std::vector<std::string> seen;
  const auto f = Application::focusChanged().Add([&](bool v) { seen.push_back(v ? "focus" : "blur"); });
  const auto p = Application::pauseChanged().Add([&](bool v) { seen.push_back(v ? "pause" : "resume"); });
  Application::SetFocus(true);  // already focused
  Application::SetFocus(false);
  Application::SetFocus(false);
  Application::SetPaused(true);
  Application::SetPaused(false);
  Application::SetFocus(true);
  // The lambdas hold `seen` by reference, so they must go before the test returns, or a later
  // change would write to a dead vector.
  Application::focusChanged().Remove(f);
  Application::pauseChanged().Remove(p);
  EXPECT_EQ(seen, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
  EXPECT_TRUE(Application::isFocused());
  EXPECT_FALSE(Application::isPaused());
}

TEST_F(ApplicationTest, AnOpenedLinkIsLoggedAndRaised) {
  std::vector<std::string> opened, logged;
  const auto e = Application::urlOpened().Add([&](const std::string& url) { opened.push_back(url); });
  const int sink = Log::AddSink([&](const LogEntry& entry) { logged.push_back(entry.text); });
  Application::OpenURL("mailto:support@example.invalid?subject=Hi");
  Log::RemoveSink(sink);
  Application::urlOpened().Remove(e);
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:support@example.invalid?subject=Hi"}));
  EXPECT_EQ(logged, (std::vector<std::string>{"Application.OpenURL > mailto:support@example.invalid?subject=Hi"}));
}

TEST_F(ApplicationTest, QuitRequestThenNotifyOnceSavesPreferences) {
  int quits = 0;
  const auto q = Application::quitting().Add([&] {
    ++quits;
    Preferences::SetString("lastPlayFocus", "false");  // what a handler writes at quit
  });
  Application::Quit();
  EXPECT_TRUE(Application::isQuitRequested());
  EXPECT_FALSE(Application::isQuitting());
  Application::NotifyQuit();
  Application::NotifyQuit();
  Application::quitting().Remove(q);
  EXPECT_EQ(quits, 1);
  // The handler sets the value without saving it. Finding it after a reload therefore shows that
  // NotifyQuit saved once the handler had run.
  Preferences::Reload();  // what is on disk
  EXPECT_EQ(Preferences::GetString("lastPlayFocus"), "false");
}

TEST_F(ApplicationTest, VersionFromSettingsOrDefault) {
  const char* old = std::getenv("PARKPARTY_ROOT");
  // Copied because the later setenv may invalidate the pointer getenv returned; after that `old`
  // serves just as a was-it-set flag.
  const std::string saved = old ? old : "";
  std::filesystem::create_directories(dir() / "content");
  ASSERT_TRUE(AtomicFile::Write(dir() / "content" / "settings.json", R"({"app": {"version": "2.3.4"}})"));
  ::setenv("PARKPARTY_ROOT", dir().c_str(), 1);
  Application::ResetState();
  EXPECT_EQ(Application::version(), "2.3.4");
  ASSERT_TRUE(AtomicFile::Write(dir() / "content" / "settings.json", R"({"app": {"name": "x"}})"));
  Application::ResetState();
  EXPECT_EQ(Application::version(), "1.0.0");
  Application::version("9.9");
  EXPECT_EQ(Application::version(), "9.9");
  if (old) ::setenv("PARKPARTY_ROOT", saved.c_str(), 1);
  else ::unsetenv("PARKPARTY_ROOT");
  Application::ResetState();
}

TEST_F(ApplicationTest, ReachabilityIsScriptableWithOfflinePeriods) {
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  Application::internetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Reachability::Current(), NetworkReachability::ReachableViaCarrierDataNetwork);

  Clock::SetFixed(10'000);
  // The period is half open: 20 000 and 29 999 are offline, 30 000 is not. Outside it the value
  // set by hand applies again.
  Reachability::AddOfflinePeriod(20'000, 30'000);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  Clock::Advance(10'000);  // 20 s: the period starts
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  Clock::Advance(9'999);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  Clock::Advance(1);  // 30 s: over
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork), 2);
}

}  // namespace
}  // namespace engine::testing
