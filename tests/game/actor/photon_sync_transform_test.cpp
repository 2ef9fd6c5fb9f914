// The transform stream: the owner sends only what changed plus a full refresh every 1 to 2 s,
// receivers follow in their physics steps (teleporting over the distance), a lone client counts
// as synced at once and applies nothing, an ownership request keeps our own motion, and local
// states only land on a local receiver. Runs two clients on the in-process room server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_sync.h"
#include "game/network/photon_sync_transform.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

using engine::Quaternion;
using engine::Vector3;
using ST = PhotonSyncTransform;

// Makes "Mover" views: a NetworkView and a transform stream set up by `setup`.
class MoverFactory : public INetObjectFactory {
 public:
  // Runs inside Create while the object is still inactive, so the options are in place before the
  // stream wakes. When left empty, the stream keeps its default options.
  std::function<void(ST&)> setup;
  engine::SceneObject* Create(const std::string& templateName, Vector3 position, Quaternion rotation) override {
    if (templateName != "Mover") return nullptr;
    engine::SceneObject* o = engine::SceneObject::Create("Mover");
    o->SetActive(false);
    o->transform()->position(position);
    o->transform()->rotation(rotation);
    o->AddComponent<NetworkView>();
    ST* st = o->AddComponent<ST>();
    if (setup) setup(*st);
    o->SetActive(true);
    return o;
  }
};

// A stream on a plain object (no view), set up before it wakes.
ST* LooseStream(const std::function<void(ST&)>& setup) {
  // This object has no NetworkView, so no peer takes part: the tests call Write and Read by hand
  // and look at streamQueue in between.
  engine::SceneObject* o = engine::SceneObject::Create("Loose");
  o->SetActive(false);
  ST* st = o->AddComponent<ST>();
  setup(*st);
  o->SetActive(true);
  return st;
}

// The flag word is the first value of every state. An empty queue reads as 0, so "nothing sent"
// and "no flags" look alike here; a queue that isn't empty must start with an int16.
int16_t FlagsOf(const ST& st) { return st.streamQueue.objectList.empty() ? 0 : *st.streamQueue.objectList[0].AsInt16(); }

// Queues a state as a peer would send it and reads it in.
bool Inject(ST& st, int16_t flags, std::vector<Value> values) {
  // Anything left in the queue is cleared first, so Read meets exactly one state: the flag word,
  // then the values in the order given. The result is Read's own verdict, false for a refused
  // state.
  st.streamQueue.Reset();
  st.streamQueue.SendNext(Value(flags));
  for (Value& v : values) st.streamQueue.SendNext(std::move(v));
  return st.Read(0);
}

Value V(Vector3 v) { return Value(svc::net::Vec3{v.x, v.y, v.z}); }

// Turns on position, rotation and scale, each sent only on change or refresh. The rotation and
// scale forms stay at their defaults, and one full state is then four values: the flag word and
// one per channel.
void SetupAll(ST& st) {
  st.syncPosition = ST::SyncOption::UpdateOnly;
  st.syncRotation = ST::SyncOption::UpdateOnly;
  st.syncScale = ST::SyncOption::UpdateOnly;
}

// ---- the owner's write (no room needed) ----

class SyncTransformWriteTest : public NetTest {};

TEST_F(SyncTransformWriteTest, OnlyChangesGoOutAndAFullRefreshFollowsWithinTwoSeconds) {
  ST* st = LooseStream(SetupAll);
  engine::SceneObject* node = engine::SceneObject::Create("Node");
  node->transform()->rotation(Quaternion::AngleAxis(90.0f, Vector3::up()));
  st->SetSyncTarget(node->transform());

  st->Write();  // binding made a full refresh due
  EXPECT_EQ(FlagsOf(*st), ST::kFlagPosition | ST::kFlagRotation | ST::kFlagScale);
  EXPECT_EQ(st->streamQueue.count(), 4);
  // The tests empty the queue by hand after each write; otherwise the next check would still see
  // the old state.
  st->streamQueue.Reset();
  EXPECT_TRUE(st->isSynced());

  st->Write();
  EXPECT_FALSE(st->streamQueue.HasQueuedObjects()) << "nothing changed, nothing sent";

  node->transform()->position({1.0f, 2.0f, 3.0f});
  st->Write();
  ASSERT_EQ(st->streamQueue.count(), 2);
  EXPECT_EQ(FlagsOf(*st), ST::kFlagPosition);
  st->streamQueue.Reset();

  // Below the third decimal nothing moved or turned.
  node->transform()->position({1.0004f, 2.0f, 3.0f});
  // A turn of 0.01 degrees changes the quaternion's y and w by only about 0.00006 (0.70711 to
  // 0.70717 for y), so both still round to 0.707 and count as unchanged.
  node->transform()->rotation(Quaternion::AngleAxis(90.01f, Vector3::up()));
  st->Write();
  EXPECT_FALSE(st->streamQueue.HasQueuedObjects());

  // The refresh timer (1..2 s) makes everything go out again.
  RunFor(2.05);
  // 2.05 s lies past the upper end of the timer's range, so the refresh is due whichever delay was
  // drawn. The write that sends it also clears the dirty state.
  EXPECT_TRUE(st->isDirty());
  st->Write();
  EXPECT_EQ(FlagsOf(*st), ST::kFlagPosition | ST::kFlagRotation | ST::kFlagScale);
  st->streamQueue.Reset();
  EXPECT_FALSE(st->isDirty());
}

TEST_F(SyncTransformWriteTest, SkipCountThinsWritesButADueRefreshWritesAtOnce) {
  ST* st = LooseStream([](ST& s) {
    // With All the stream sends even when nothing changed, so the gaps seen below come from the
    // skip count alone. The refresh time is fixed at 100 s to keep the timer from adding a write
    // in the middle.
    s.syncPosition = ST::SyncOption::All;
    s.skipFrameCount = 2;
    s.updateDirtyTime = RangeFloat(100.0f, 100.0f);
  });
  engine::SceneObject* node = engine::SceneObject::Create("Node");
  st->SetSyncTarget(node->transform());
  std::vector<bool> wrote;
  for (int i = 0; i < 7; ++i) {
    st->Write();
    wrote.push_back(st->streamQueue.HasQueuedObjects());
    st->streamQueue.Reset();
  }
  // A skip count of 2 means two silent writes after each one sent: calls 0, 3 and 6 go out. The
  // very first goes out at once because binding made a refresh due.
  EXPECT_EQ(wrote, (std::vector<bool>{true, false, false, true, false, false, true}));
  st->Write();  // a skipped tick...
  EXPECT_FALSE(st->streamQueue.HasQueuedObjects());
  // Counting on, calls 7 and 8 would both be skipped and the next regular one is 9. Data from call
  // 8 can therefore only come from the refresh that this line makes due.
  st->isStopSync(false);  // ...but a due refresh writes at once
  st->Write();
  EXPECT_TRUE(st->streamQueue.HasQueuedObjects());
}

struct FormCase {
  ST::RotationOption rotation;
  ST::ScaleOption scale;
  int values;  // after the flag word
};

TEST_F(SyncTransformWriteTest, RotationAndScaleFormsTravelAsSetAndComeBackTheSame) {
  for (FormCase c : {FormCase{ST::RotationOption::Quaternion, ST::ScaleOption::Float, 2},
                     FormCase{ST::RotationOption::Vector3, ST::ScaleOption::Vector3, 2}}) {
    auto setup = [&](ST& s) {
      s.syncRotation = ST::SyncOption::UpdateOnly;
      s.syncScale = ST::SyncOption::UpdateOnly;
      s.rotationOption = c.rotation;
      s.scaleOption = c.scale;
    };
    ST* writer = LooseStream(setup);
    ST* reader = LooseStream(setup);
    engine::SceneObject* node = engine::SceneObject::Create("Node");
    // The negative angle is deliberate: in the Vector3 form -30 has to travel as an equal angle
    // within 0 to 360, such as 330, which the range check below verifies.
    node->transform()->rotation(Quaternion::Euler(-30.0f, 200.0f, 10.0f));
    node->transform()->localScale({2.0f, 3.0f, 4.0f});
    writer->SetSyncTarget(node->transform());
    writer->Write();
    ASSERT_EQ(writer->streamQueue.count(), 1 + c.values);
    if (c.rotation == ST::RotationOption::Vector3) {
      auto e = writer->streamQueue.objectList[1].AsVector3();
      ASSERT_TRUE(e);
      for (float a : {e->x, e->y, e->z}) EXPECT_TRUE(a >= 0.0f && a < 360.0f) << a;
    }
    // Copying the list stands in for the network. The reader gets its own queue, so reading it
    // leaves the writer's values as they were.
    reader->streamQueue.objectList = writer->streamQueue.objectList;
    ASSERT_TRUE(reader->Read(0));
    // A quaternion and its negative describe the same rotation, so the dot product may come back
    // near 1 or near -1; the absolute value accepts both.
    EXPECT_GT(std::fabs(Quaternion::Dot(reader->nextRotation, node->transform()->rotation())), 0.9999f);
    // The Float form carries a single number, the x scale, and the reader puts it on all three
    // axes: (2, 3, 4) arrives as (2, 2, 2).
    const Vector3 expected = c.scale == ST::ScaleOption::Float ? Vector3{2.0f, 2.0f, 2.0f} : Vector3{2.0f, 3.0f, 4.0f};
    EXPECT_EQ(reader->nextScale, expected);
  }
}

TEST_F(SyncTransformWriteTest, BrokenStatesFromAPeerAreDroppedWhole) {
  engine::LogCapture log;
  ST* st = LooseStream([](ST& s) {
    s.syncPosition = ST::SyncOption::UpdateOnly;
    s.scaleOption = ST::ScaleOption::Vector3;
  });
  const Vector3 before = st->nextPosition;
  const float nan = std::nanf("");
  EXPECT_FALSE(Inject(*st, ST::kFlagPosition, {Value(1.0f)}));                         // wrong kind
  EXPECT_FALSE(Inject(*st, ST::kFlagPosition | ST::kFlagScale, {V({9, 9, 9})}));       // value missing
  EXPECT_FALSE(Inject(*st, ST::kFlagPosition, {V({nan, 0, 0})}));                      // not finite
  EXPECT_FALSE(Inject(*st, ST::kFlagRotation, {Value(svc::net::Quat{0, 0, 0, 0})}));   // no rotation
  EXPECT_FALSE(Inject(*st, ST::kFlagPosition | ST::kFlagMass, {V({9, 9, 9}), Value(0.0f)}));  // no mass
  // Two of the refused states held a good position (9, 9, 9) ahead of the broken part. An
  // unchanged nextPosition shows that Read keeps nothing of a state unless all of it is valid.
  EXPECT_EQ(st->nextPosition, before);
  EXPECT_FALSE(st->isReceved());
  EXPECT_EQ(st->isUpdateFlags(), 0);
  EXPECT_TRUE(log.Contains("PhotonSyncTransform.Read > "));
}

// ---- two clients ----

class SyncTransformTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    a = &NewClient("ua");
    b = &NewClient("ub");
    for (GameClient* c : {a, b}) (*c)->netObjectFactory = &factory;
    factory.setup = [this](ST& s) {
      SetupAll(s);
      // extraSetup is looked up when a mover is created, not here, so a test can still set it
      // after SetUp as long as it does so before MakeMover.
      if (extraSetup) extraSetup(s);
    };
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
  }

  // A mover owned by a, with each client's copy found.
  void MakeMover(Vector3 at = {}) {
    a->As([&] { PhotonManager::Instantiate("Mover", at, Quaternion::identity()); });
    WAIT_FOR(StreamOf(*a) && StreamOf(*b));
    sa = StreamOf(*a);
    sb = StreamOf(*b);
  }

  static ST* StreamOf(GameClient& c) {
    // The search can return streams of more than one client, so a copy counts only if its view
    // belongs to this client's manager and is already bound. Null means not there yet, which lets
    // WAIT_FOR poll this.
    for (ST* x : c.As([] { return engine::FindObjectsOfType<ST>(); })) {
      NetworkView* v = x->photonView();
      if (v && v->manager() == c.get() && v->isBound()) return x;
    }
    return nullptr;
  }

  static engine::Transform* Node(const std::string& name, Vector3 at = {}) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->transform()->position(at);
    return o->transform();
  }

  MoverFactory factory;
  std::function<void(ST&)> extraSetup;
  GameClient* a = nullptr;
  GameClient* b = nullptr;
  engine::Ref<ST> sa, sb;
};

TEST_F(SyncTransformTest, TheReceiverFollowsTheOwnerOverPhysicsSteps) {
  // The long refresh time matters for the newcomer at the end: within this test the timer can't be
  // what sends it the unchanged position.
  extraSetup = [](ST& s) { s.updateDirtyTime = RangeFloat(100.0f, 100.0f); };
  MakeMover();
  engine::Transform* na = Node("A.node", {1, 0, 0});
  engine::Transform* nb = Node("B.node");
  int syncedB = 0;
  // Subscribed before the target is bound, so the first sync can't slip by uncounted.
  sb->onSynced.Add([&] { ++syncedB; });
  sa->SetSyncTarget(na);
  sb->SetSyncTarget(nb);
  ASSERT_TRUE(sa->isMine());
  ASSERT_TRUE(sb->isOther());
  // The first state is applied at once.
  WAIT_FOR(nb->position() == Vector3(1, 0, 0));
  EXPECT_EQ(syncedB, 1);
  EXPECT_TRUE(sb->isInitalize());

  // A step of 3 units is walked, not jumped.
  na->position({4, 0, 0});
  WAIT_FOR(sb->isUpdateFlags() != 0 || nb->position().x > 1.0f);
  rt->RunFrames(1);
  EXPECT_LT(nb->position().x, 3.9f);
  WAIT_FOR(Vector3::Distance(nb->position(), {4, 0, 0}) < 1e-4f);
  EXPECT_EQ(syncedB, 1) << "once per binding";

  // A newcomer gets the whole state in the owner's next write, though nothing changed and no
  // refresh is due for a long time.
  GameClient& c = NewClient("uc");
  c->netObjectFactory = &factory;
  ASSERT_TRUE(IntoRoomOf(c, *a));
  // nextPosition holds the received state even without a sync target, so c needs no node of its
  // own for this check.
  WAIT_FOR(StreamOf(c) && StreamOf(c)->nextPosition == Vector3(4, 0, 0));
}

struct TeleportCase {
  float teleport;
  float gap;
  bool jumps;
};

TEST_F(SyncTransformTest, AGapAtTheTeleportDistanceJumpsAndAShorterOneIsWalked) {
  MakeMover();
  engine::Transform* nb = Node("B.node");
  sb->SetSyncTarget(nb);  // a has no target: only injected states reach b
  // The distance itself counts as far enough (5.0 jumps, 4.99 is walked), and a distance of 0
  // turns teleporting off, so even a gap of 50 is walked.
  for (TeleportCase t : {TeleportCase{5.0f, 5.0f, true}, TeleportCase{5.0f, 4.99f, false},
                         TeleportCase{0.0f, 50.0f, false}}) {
    SCOPED_TRACE(std::to_string(t.teleport) + " / " + std::to_string(t.gap));
    sb->teleportForGreaterDistances = t.teleport;
    nb->position({});
    // The first state after binding is applied at once, whatever the gap. Using it up at the
    // origin, where the node already stands, leaves the second state to be judged by distance
    // alone, and gives each case the same start.
    ASSERT_TRUE(Inject(*sb, ST::kFlagPosition, {V({})}));
    sb->FixedUpdate();
    ASSERT_TRUE(sb->isInitalize());
    ASSERT_TRUE(Inject(*sb, ST::kFlagPosition, {V({t.gap, 0, 0})}));
    sb->FixedUpdate();
    if (t.jumps) {
      EXPECT_EQ(nb->position().x, t.gap);
      continue;
    }
    const float first = nb->position().x;
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, t.gap);
    // Linear at the rate set on arrival: d x updateDeltaTime per second of physics.
    EXPECT_NEAR(first, t.gap * sb->updateDeltaTime() * engine::Time::fixedDeltaTime(), 1e-3f);
    // The step length stays the same, so eleven steps in all cover the gap if one step is at least
    // an eleventh of it. Exact equality afterwards shows that the last step is cut short at the
    // target.
    for (int i = 0; i < 10; ++i) sb->FixedUpdate();
    EXPECT_FLOAT_EQ(nb->position().x, t.gap) << "never past the target";
  }
}

class SyncTransformAloneTest : public NetTest {};

TEST_F(SyncTransformAloneTest, AloneInTheRoomTheStreamIsSyncedAtOnceAndAppliesNothing) {
  GameClient& a = NewClient("ua");
  MoverFactory factory;
  factory.setup = SetupAll;
  a->netObjectFactory = &factory;
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ST* st = a.As([] {
    engine::SceneObject* o = PhotonManager::Instantiate("Mover", {}, Quaternion::identity());
    return o ? o->GetComponent<ST>() : nullptr;
  });
  ASSERT_NE(st, nullptr);
  engine::SceneObject* o = engine::SceneObject::Create("Alone.node");
  int synced = 0;
  st->onSynced.Add([&] { ++synced; });
  st->SetSyncTarget(o->transform());
  // The state is valid and Read accepts it, yet x = 7 must never reach the object, because with no
  // other player in the room the physics step applies nothing.
  ASSERT_TRUE(Inject(*st, ST::kFlagPosition, {V({7, 0, 0})}));
  st->FixedUpdate();  // no write has happened: the physics step alone makes it synced
  EXPECT_EQ(synced, 1);
  EXPECT_TRUE(st->isSynced());
  EXPECT_EQ(o->transform()->position(), Vector3());
  rt->RunFrames(3);
  EXPECT_EQ(synced, 1);
  EXPECT_EQ(o->transform()->position(), Vector3());
}

TEST_F(SyncTransformTest, WhileAskingForOwnershipOnlyBodyValuesFollow) {
  MakeMover();
  engine::SceneObject* o = engine::SceneObject::Create("B.body");
  engine::Rigidbody* body = o->AddComponent<engine::Rigidbody>();
  // Without gravity only the stream could move the body, so a body still at the origin proves that
  // the position was held back.
  body->useGravity(false);
  sb->SetSyncTarget(body);
  ASSERT_EQ(sb->targetMode(), ST::TargetMode::RigidBody);
  ASSERT_TRUE(Inject(*sb, ST::kFlagPosition, {V({})}));
  sb->FixedUpdate();

  sb->SetRequestOwnerTime(1.0f);
  ASSERT_TRUE(Inject(*sb, ST::kFlagPosition | ST::kFlagMass, {V({2, 0, 0}), Value(3.5f)}));
  // The mass lands while the position is dropped. Both flags are used up in this step, so the
  // dropped position can't turn up later when the hold ends. The same step also counts the hold
  // time down.
  sb->FixedUpdate();
  EXPECT_EQ(sb->isUpdateFlags(), 0) << "consumed in that step";
  EXPECT_FLOAT_EQ(body->mass(), 3.5f);
  EXPECT_EQ(body->position(), Vector3());
  EXPECT_LT(sb->requestOwnerTime(), 1.0f);

  // Once the time is over, states land again.
  sb->SetRequestOwnerTime(0.0f);
  // The gap of 2 exceeds this distance, so the body jumps and a single step is enough to check the
  // result.
  sb->teleportForGreaterDistances = 1.0f;
  ASSERT_TRUE(Inject(*sb, ST::kFlagPosition, {V({2, 0, 0})}));
  sb->FixedUpdate();
  EXPECT_EQ(body->position(), Vector3(2, 0, 0));
}

TEST_F(SyncTransformTest, LocalStatesLandOnlyOnALocalReceiver) {
  MakeMover();
  engine::Transform* parent = Node("B.parent", {10, 0, 0});
  engine::Transform* nb = Node("B.node");
  nb->SetParent(parent, false);
  sb->SetSyncTarget(nb);
  // Without interpolation one physics step puts an accepted position fully in place, so the exact
  // comparisons below hold after a single FixedUpdate.
  sb->interpolatePosition = ST::InterpolateOption::Disabled;
  ASSERT_TRUE(Inject(*sb, static_cast<int16_t>(ST::kFlagPosition | ST::kFlagLocal), {V({1, 0, 0})}));
  sb->FixedUpdate();
  // currentLocalSync tells what the last state carried, while isLocalSync is the receiver's own
  // setting. The position is applied here only when both are local.
  EXPECT_TRUE(sb->currentLocalSync());
  EXPECT_EQ(nb->localPosition(), Vector3()) << "a world receiver ignores local positions";

  sb->isLocalSync(true);
  ASSERT_TRUE(Inject(*sb, static_cast<int16_t>(ST::kFlagPosition | ST::kFlagLocal), {V({1, 0, 0})}));
  sb->FixedUpdate();
  EXPECT_EQ(nb->localPosition(), Vector3(1, 0, 0));
  // The parent stands at x = 10, so local 1 is world 11; a state wrongly taken as a world position
  // would give 1.
  EXPECT_EQ(nb->position(), Vector3(11, 0, 0));

  // The owner sends local values with the local bit.
  engine::Transform* pa = Node("A.parent", {5, 0, 0});
  engine::Transform* na = Node("A.node");
  na->SetParent(pa, false);
  na->localPosition({2, 0, 0});
  sa->SetSyncTarget(na);
  sa->isLocalSync(true);
  sa->streamQueue.Reset();
  sa->Write();
  ASSERT_GE(sa->streamQueue.count(), 2);
  // Both sides are converted to int16 before the comparison, so the local bit compares equal
  // whatever sign it gives the word.
  EXPECT_EQ(FlagsOf(*sa) & static_cast<int16_t>(ST::kFlagLocal), static_cast<int16_t>(ST::kFlagLocal));
  // In world space the node is at 5 + 2 = 7, so a value of 2 proves that the local position was
  // sent.
  EXPECT_EQ(sa->streamQueue.objectList[1].AsVector3()->x, 2.0f);
  sa->streamQueue.Reset();
}

TEST_F(SyncTransformTest, AskingForOwnershipThroughTheFacadeHoldsTheStreamForASecond) {
  MakeMover();
  engine::Transform* nb = Node("B.node");
  sb->SetSyncTarget(nb);
  ActorSync* facade = nb->gameObject()->AddComponent<ActorSync>();
  facade->ConnectNetwork(sb->photonView());
  ASSERT_TRUE(b->As([&] { return facade->isOther(); }));
  b->As([&] { facade->RequestOwnership(); });
  // Checked before any frame runs, since the physics steps would already have shortened the hold.
  EXPECT_FLOAT_EQ(sb->requestOwnerTime(), 1.0f);
  WAIT_FOR(sb->isMine());
  rt->RunFrames(2);
  EXPECT_EQ(sb->requestOwnerTime(), 0.0f) << "an owner holds nothing";
}

// Asked before the facade is bound, the request goes out once it is, without holding the stream.
TEST_F(SyncTransformTest, AnOwnershipRequestBeforeBindingHoldsNothing) {
  MakeMover();
  engine::Transform* nb = Node("B.node");
  sb->SetSyncTarget(nb);
  ActorSync* facade = nb->gameObject()->AddComponent<ActorSync>();
  // The facade has no view yet, so it has to remember the request, here across two frames, until
  // ConnectNetwork gives it one.
  b->As([&] { facade->RequestOwnership(); });
  rt->RunFrames(2);
  facade->ConnectNetwork(sb->photonView());
  float held = 0.0f;
  // The comma expression records the largest hold time on every poll before testing ownership, so
  // even a short hold that ends before the takeover is caught. The extra parentheses keep the
  // macro from splitting it into two arguments.
  WAIT_FOR((held = std::max(held, sb->requestOwnerTime()), sb->isMine()));
  EXPECT_EQ(held, 0.0f);
}

}  // namespace
}  // namespace netgame
