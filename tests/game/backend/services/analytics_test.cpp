// Analytics over the stand-in: nothing is sent before the check succeeded, each event is one
// JSON line in the data folder, the check runs once per run, a failed check switches events
// off, and the push token reaches the game without being logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/backend/services/firebase_manager.h"
#include "services/analytics/analytics.h"
#include "tests/support/test_folders.h"

namespace {

namespace fs = std::filesystem;
using svc::analytics::AnalyticsControl;

// The manager keeps its state in static members that outlast a test, so they are reset both before
// and after. Each test also gets a fresh data folder, which keeps the event lines of one test out
// of another.
class AnalyticsTest : public ::testing::Test {
 protected:
  AnalyticsTest() {
    data_ = pptest::FreshTestFolder("analytics");
    engine::DataFolder::SetPath(data_);
    AnalyticsControl::Reset();
    FirebaseManager::isValid = false;
    FirebaseManager::isInitializing = false;
    FirebaseManager::firebaseToken.clear();
    runtime_ = std::make_unique<engine::Runtime>();
    sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) { log_.push_back(e.text); });
  }
  ~AnalyticsTest() override {
    // Managers are destroyed while the runtime still exists, and the log sink is removed only
    // afterwards, while log_ is still alive.
    for (auto* o : objects_) engine::DestroyImmediate(o);
    FirebaseManager::_instance = nullptr;
    runtime_.reset();
    engine::Log::RemoveSink(sink_);
    AnalyticsControl::Reset();
    FirebaseManager::isValid = false;
    FirebaseManager::isInitializing = false;
    FirebaseManager::firebaseToken.clear();
    engine::DataFolder::ResetToDefault();
  }
  // The first frame lets the manager begin its check, the wait holds until the check is over, and
  // the second frame lets the result reach the game. The object is remembered so that the
  // destructor can destroy it.
  FirebaseManager* StartManager() {
    auto* obj = engine::SceneObject::Create("FirebaseManager");
    objects_.push_back(obj);
    auto* fm = obj->AddComponent<FirebaseManager>();
    runtime_->RunFrames(1);
    AnalyticsControl::WaitForCheck();
    runtime_->RunFrames(1);
    return fm;
  }
  // The names come from reading the events back, so they show what was stored and not merely what
  // was asked for.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& e : AnalyticsControl::ReadEvents()) out.push_back(e.value("name", ""));
    return out;
  }

  fs::path data_;
  std::unique_ptr<engine::Runtime> runtime_;
  std::vector<engine::SceneObject*> objects_;
  int sink_ = 0;
  std::vector<std::string> log_;
};

TEST_F(AnalyticsTest, EventsAreOneJsonLineEachOnceTheCheckSucceeded) {
  // This event comes before the check and is dropped, not kept for later: it is missing from the
  // four events read below.
  FirebaseManager::LogLogin();
  EXPECT_TRUE(Names().empty());
  StartManager();
  EXPECT_TRUE(FirebaseManager::isValid);
  EXPECT_FALSE(FirebaseManager::isInitializing);
  FirebaseManager::LogLevelStart("Single", 3);
  FirebaseManager::LogMatchRoom(IngameMode::PointMatch, "jp");
  // An empty context writes no event, which is why these calls leave only one item event among the
  // four.
  FirebaseManager::LogItemAcquired("", 1, "gem_red");
  // The byte 0xff is not valid UTF-8. It comes back as the replacement character U+FFFD, the bytes
  // EF BF BD, so one bad name cannot spoil the line.
  FirebaseManager::LogItemAcquired("missionReward", 20, "item_coin\xff");
  const auto events = AnalyticsControl::ReadEvents();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0]["name"], "app_open");
  EXPECT_EQ(events[1]["name"], "level_start");
  EXPECT_EQ(events[1]["params"]["level_name"], "Single");
  EXPECT_EQ(events[1]["params"]["level"], 3);
  EXPECT_EQ(events[2]["name"], "match_room");
  EXPECT_EQ(events[2]["params"]["gameMode"], "PointMatch");
  EXPECT_EQ(events[2]["params"]["region"], "jp");
  EXPECT_EQ(events[3]["name"], "item_acuired");
  EXPECT_EQ(events[3]["params"]["transactionContext"], "missionReward");
  EXPECT_EQ(events[3]["params"]["amount"], 20);
  // A name with broken bytes is still one readable line.
  EXPECT_EQ(events[3]["params"]["name"], "item_coin\xef\xbf\xbd");
}

TEST_F(AnalyticsTest, TheCheckRunsOncePerRunAndTheTokenIsNeverLogged) {
  StartManager();
  ASSERT_FALSE(FirebaseManager::firebaseToken.empty());
  // A copy is kept because the static member could be overwritten when the second manager starts.
  const std::string token = FirebaseManager::firebaseToken;
  for (const auto& l : log_) EXPECT_EQ(l.find(token), std::string::npos) << l;
  // A later scene's manager does not check again; the token stays this installation's.
  engine::DestroyImmediate(objects_.back());
  // The destroyed object leaves the list, or the destructor would destroy it a second time.
  objects_.pop_back();
  FirebaseManager::_instance = nullptr;
  StartManager();
  // The second manager becomes ready without another check, so the count stays at 1 for both.
  EXPECT_EQ(AnalyticsControl::checkCount(), 1);
  EXPECT_EQ(FirebaseManager::firebaseToken, token);
  svc::analytics::AnalyticsControl::SendMessage({"sender-7", "hello"});
  runtime_->RunFrames(2);
  bool logged = false;
  // The whole line is compared, so the log may name the sender but must not add the message text
  // to that line.
  for (const auto& l : log_) logged = logged || l == "Received a new message from: sender-7";
  EXPECT_TRUE(logged);
}

TEST_F(AnalyticsTest, AFailedCheckSwitchesEventsOff) {
  // The status has to be set before the manager starts, because the check runs only within
  // StartManager.
  AnalyticsControl::SetDependencyStatus("missing");
  StartManager();
  EXPECT_FALSE(FirebaseManager::isValid);
  // Failure also ends the initializing state, so code that watches this flag is not left waiting.
  EXPECT_FALSE(FirebaseManager::isInitializing);
  bool logged = false;
  for (const auto& l : log_) logged = logged || l == "Could not resolve all Firebase dependencies: missing";
  EXPECT_TRUE(logged);
  FirebaseManager::LogScreenView("_home");
  EXPECT_TRUE(Names().empty());
}

}  // namespace
