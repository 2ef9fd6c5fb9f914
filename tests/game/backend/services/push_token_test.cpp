// The login's hand-over of the push token: sent once the analytics check succeeded, never
// logged, and skipped when the check is still running after a minute.
#include "../core/backend_core_test_support.h"
#include "game/backend/services/firebase_manager.h"

namespace bctest {
namespace {

class PushTokenTest : public BackendCoreTest {
 protected:
  void SetUp() override { ASSERT_NE(MakeManager(), nullptr); }
  void TearDown() override {
    FirebaseManager::isValid = false;
    FirebaseManager::isInitializing = false;
    FirebaseManager::firebaseToken.clear();
  }
};

TEST_F(PushTokenTest, TheTokenGoesToTheGatewayWithoutBeingLogged) {
  FirebaseManager::isValid = true;
  FirebaseManager::firebaseToken = "tok-4f1c9e";
  ASSERT_TRUE(Finish(m()->Login()));
  ASSERT_FALSE(GsManager::IsError());
  const auto bodies = recorder_->Bodies("gateway", "setFirebaseToken");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NE(bodies[0].find("tok-4f1c9e"), std::string::npos);
  EXPECT_FALSE(Logged("tok-4f1c9e"));
}

TEST_F(PushTokenTest, ACheckStillRunningAfterAMinuteIsNotWaitedFor) {
  FirebaseManager::isInitializing = true;
  FirebaseManager::firebaseToken = "tok-late";
  const double start = engine::Time::unscaledTimeAsDouble();
  ASSERT_TRUE(Finish(m()->Login(), 200.0));
  ASSERT_FALSE(GsManager::IsError());
  EXPECT_GE(engine::Time::unscaledTimeAsDouble() - start, 60.0);
  EXPECT_EQ(recorder_->Count("gateway", "setFirebaseToken"), 0);
}

}  // namespace
}  // namespace bctest
