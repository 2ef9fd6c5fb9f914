// The synchronised dictionary: what the owner sends and when, what the other copies take, and
// what a peer's malformed message changes (nothing).
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/network/photon_sync_dictionary.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

// A concrete dictionary of int values that records every value it is given.
class IntDictionary : public PhotonSyncDictionary<int32_t, int32_t> {
 public:
  std::vector<std::string> set;
  // Records the entry before passing it on, in call order, so a comparison with `set` checks both
  // which entries arrived and their order. The base class still gets the call, so recording does
  // not replace its handling.
  void OnSetValue(int32_t key, const int32_t& value) override {
    set.push_back(std::to_string(key) + "=" + std::to_string(value));
    PhotonSyncDictionary::OnSetValue(key, value);
  }
};

// Gives both clients the same components for "Dict", so an entry sent by one side has a dictionary
// to land in on the other. Another template name yields null.
class DictFactory : public INetObjectFactory {
 public:
  engine::SceneObject* Create(const std::string& templateName, engine::Vector3, engine::Quaternion) override {
    if (templateName != "Dict") return nullptr;
    engine::SceneObject* o = engine::SceneObject::Create("Dict");
    o->AddComponent<NetworkView>();
    o->AddComponent<IntDictionary>();
    return o;
  }
};

class SyncDictionaryTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    a = &NewClient("ua");
    b = &NewClient("ub");
    (*a)->netObjectFactory = &factoryA;
    (*b)->netObjectFactory = &factoryB;
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
    engine::SceneObject* o = a->As([] { return PhotonManager::Instantiate("Dict", {}, {}); });
    ASSERT_NE(o, nullptr);
    owner = o->GetComponent<IntDictionary>();
    // The view id names the same networked object on both clients. It is taken from a's object and
    // polled on b, because b's own copy appears some frames after the Instantiate call.
    const auto id = PhotonManager::ObjectToViewId(o);
    ASSERT_TRUE(RunUntil([&] { return b->As([&] { return PhotonManager::ViewIdToObject(id) != nullptr; }); }));
    copy = b->As([&] { return PhotonManager::ViewIdToObject(id); })->GetComponent<IntDictionary>();
    RunFor(0.5);  // the first (empty) send is behind us
    owner->set.clear();
    copy->set.clear();
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  DictFactory factoryA, factoryB;
  engine::Ref<IntDictionary> owner, copy;
};

TEST_F(SyncDictionaryTest, ADirtyMarkSendsExactlyTheChangedEntriesAtTheNextFrame) {
  (*owner->data)[1] = 10;
  (*owner->data)[2] = 20;
  owner->SetDirty(false);
  RunFor(0.2);
  EXPECT_EQ(copy->set, (std::vector<std::string>{"1=10", "2=20"}));
  EXPECT_EQ(*copy->data, *owner->data);

  // Key 1 still holds the 10 that was last sent and key 2 went from 20 to 21, so one entry
  // travels.
  copy->set.clear();
  (*owner->data)[2] = 21;
  owner->SetDirty(false);
  RunFor(0.2);
  EXPECT_EQ(copy->set, (std::vector<std::string>{"2=21"})) << "only what differs from the last send";

  // Nothing differs, or an entry was only removed: dirty sends nothing.
  copy->set.clear();
  owner->SetDirty(false);
  RunFor(0.2);
  // After the erase the owner holds {2=21} while the copy keeps {1=10, 2=21}, so the two sides can
  // differ in their keys.
  owner->data->erase(1);
  owner->SetDirty(false);
  RunFor(0.2);
  EXPECT_TRUE(copy->set.empty());
  EXPECT_EQ(copy->data->count(1), 1u) << "a removal does not travel";
}

TEST_F(SyncDictionaryTest, APeriodMarkSendsAtTheEndOfThePeriod) {
  owner->periodTime = 1.0f;
  (*owner->data)[5] = 50;
  owner->SetDirty(true);
  // The checks fall at 0.6 s and 1.4 s, 0.4 s to either side of the one-second period, which
  // leaves room for delivery time.
  RunFor(0.6);
  EXPECT_TRUE(copy->set.empty()) << "held until the period ends";
  RunFor(0.8);
  EXPECT_EQ(copy->set, (std::vector<std::string>{"5=50"}));
}

TEST_F(SyncDictionaryTest, AReceivedValueIsNotSentBackByANewOwnerUnlessItChanges) {
  (*owner->data)[3] = 30;
  owner->SetDirty(false);
  RunFor(0.2);
  ASSERT_EQ(copy->data->at(3), 30);
  const int bActor = b->As([] { return PhotonManager::actorNumber(); });
  // Ownership moves by message, so the test waits until b's copy reports isMine. From here the
  // roles are swapped: `copy` sends and `owner` receives.
  a->As([&] { owner->TransferOwnership(bActor); });
  ASSERT_TRUE(RunUntil([&] { return copy->isMine(); }));
  owner->set.clear();
  // b has sent nothing itself, yet 3=30 counts as known because it was received. Treating it as a
  // difference would echo the value back to a.
  copy->SetDirty(false);
  RunFor(0.2);
  EXPECT_TRUE(owner->set.empty());
  (*copy->data)[3] = 31;
  copy->SetDirty(false);
  RunFor(0.2);
  EXPECT_EQ(owner->set, (std::vector<std::string>{"3=31"}));
}

TEST_F(SyncDictionaryTest, SetTargetCarriesTheEntriesOverAndSendsThemWhole) {
  (*owner->data)[1] = 1;
  owner->SetDirty(false);
  RunFor(0.2);
  copy->set.clear();
  auto fresh = std::make_shared<IntDictionary::Dictionary>();
  (*fresh)[9] = 90;
  // No SetDirty follows, as SetTarget itself leads to the send. The passed dictionary becomes the
  // target itself, not a copy of it, and 1=1 goes out again although it was sent before.
  owner->SetTarget(fresh);
  EXPECT_EQ(owner->data, fresh);
  EXPECT_EQ(fresh->at(1), 1) << "the previous entries are written in";
  RunFor(0.2);
  EXPECT_EQ(copy->set, (std::vector<std::string>{"1=1", "9=90"})) << "sync was emptied: everything goes";
}

// A peer's message with values of the wrong kind or a count that does not match changes
// nothing and is logged; a copy without a dictionary warns.
TEST_F(SyncDictionaryTest, MalformedValuesFromAPeerAreRefused) {
  (*copy->data)[1] = 1;
  engine::LogCapture log;
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
    Value::Array values;
    const char* logged;
  };
  // In both cases the first pair, key 1 with value 5, is fine by itself. Key 1 keeping its old
  // value therefore shows that the whole message is refused, not just the bad part. "value 1" in
  // the log is the zero-based index of "five".
  const std::vector<Case> cases{
      {"wrong kind", {1, 2}, {Value(int32_t(5)), Value("five")}, "PhotonSyncDictionary.OnRpcSyncValues > value 1"},
      {"count mismatch", {1, 2}, {Value(int32_t(5))}, "PhotonSyncDictionary.OnRpcSyncValues > 2 keys, 1 values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    copy->set.clear();
    a->As([&] { owner->RPC("OnRpcSyncValues", RpcTarget::Others, {Value(c.keys), Value(c.values)}); });
    RunFor(0.2);
    EXPECT_TRUE(copy->set.empty());
    EXPECT_EQ(copy->data->at(1), 1);
    EXPECT_EQ(copy->data->count(2), 0u);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Dump();
  }
  // This comes last because the checks above read `data`.
  copy->data = nullptr;
  copy->OnRpcSyncValues({1}, {Value(int32_t(2))});
  EXPECT_TRUE(log.Contains("No Target Sync > Dict"));
}

}  // namespace
}  // namespace netgame
