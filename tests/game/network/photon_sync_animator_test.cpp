// The animator stream: change masks and the integer's low byte in the serialisation ticks,
// triggers forwarded once in the frame they are set, full states to a newcomer or on request,
// and remote copies that follow the owner on the in-process room server.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "game/network/photon_sync_animator.h"
#include "services/net/net_view.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

using engine::Animator;
using svc::net::NetStream;
using svc::net::ValueKind;

constexpr const char* kController = R"({
  "parameters": [ {"name": "speed", "type": "Float"}, {"name": "hit", "type": "Trigger"},
                  {"name": "count", "type": "Int", "defaultInt": 3}, {"name": "grounded", "type": "Bool"},
                  {"name": "other", "type": "Trigger"} ],
  "layers": [
    {"name": "Base Layer", "defaultState": "idle",
     "states": [ {"name": "idle"},
                 {"name": "hurt", "transitions": [ {"to": "idle", "hasExitTime": true, "exitTime": 1} ]} ],
     "anyState": [ {"to": "hurt", "conditions": [ {"parameter": "hit", "mode": "If"} ], "canTransitionToSelf": false} ]},
    {"name": "Upper", "weight": 0, "defaultState": "none", "states": [ {"name": "none"}, {"name": "wave"} ]}
  ]
})";

std::shared_ptr<const engine::AnimatorController> Controller() {
  static std::shared_ptr<const engine::AnimatorController> c = [] {
    auto r = engine::AnimatorController::FromJson(engine::Json::parse(kController), "syncTest");
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : nullptr;
  }();
  return c;
}

Animator* MakeAnimator(const std::string& name) {
  Animator* a = engine::SceneObject::Create(name)->AddComponent<Animator>();
  a->runtimeAnimatorController(Controller());
  return a;
}

void SetTriggers(PhotonSyncAnimator& s) {
  s.syncTriggers.Set("hit", true);
  s.syncTriggers.Set("ghost", true);  // not a parameter of the controller
  s.syncTriggers.Set("other", true);
}

// Counts the trigger calls that reach a copy (every component with the name gets the call).
class TriggerCalls : public PhotonObject {
 public:
  int calls = 0;
  void RegisterRpcs(RpcMethods& methods) override {
    methods.Add(PhotonSyncAnimator::kSendTriggers, {ValueKind::Any},
                [this](const std::vector<Value>&, const svc::net::RpcInfo&) { ++calls; });
  }
};

// A view "AnimSync" (NetworkView, PhotonSyncAnimator, TriggerCalls) bound at once to a local
// animator of the same client, as a connector binds its object.
class AnimFactory : public INetObjectFactory {
 public:
  std::string prefix;
  engine::Ref<PhotonSyncAnimator> stream;
  engine::Ref<TriggerCalls> counter;
  engine::Ref<Animator> animator;
  engine::SceneObject* Create(const std::string& templateName, engine::Vector3, engine::Quaternion) override {
    if (templateName != "AnimSync") return nullptr;
    engine::SceneObject* o = engine::SceneObject::Create(prefix + "AnimSync");
    o->AddComponent<NetworkView>();
    PhotonSyncAnimator* s = o->AddComponent<PhotonSyncAnimator>();
    SetTriggers(*s);
    counter = o->AddComponent<TriggerCalls>();
    animator = MakeAnimator(prefix + "Body");
    s->SetSyncTarget(animator.get());
    stream = s;
    return o;
  }
};

// ---- the stream without a room: masks and values as written ----

// A bare stream component on its own animator (no view): writes and reads by hand.
struct Side {
  PhotonSyncAnimator* stream;
  Animator* animator;
};

Side MakeSide(const std::string& name, bool layers = true, bool params = true) {
  engine::SceneObject* o = engine::SceneObject::Create(name);
  PhotonSyncAnimator* s = o->AddComponent<PhotonSyncAnimator>();
  s->isSyncLayers = layers;
  s->isSyncParameters = params;
  SetTriggers(*s);
  Animator* a = MakeAnimator(name + ".body");
  s->SetSyncTarget(a);
  return {s, a};
}

std::vector<Value> Write(PhotonSyncAnimator& s) {
  NetStream out(true);
  s.OnSerializeView(out, nullptr);
  return out.TakeValues();
}

void Read(PhotonSyncAnimator& s, std::vector<Value> values) {
  NetStream in(std::move(values));
  svc::net::TickInfo info;
  s.OnSerializeView(in, &info);
}

class SyncAnimatorStreamTest : public ::testing::Test {
 protected:
  engine::Runtime rt;
};

TEST_F(SyncAnimatorStreamTest, ListsFollowTheAnimatorAndUnknownTriggersAreLeftOut) {
  Side s = MakeSide("A");
  ASSERT_EQ(s.stream->syncParamters.size(), 3u) << "triggers are not stream parameters";
  EXPECT_EQ(s.stream->syncParamters[0].type, engine::AnimatorControllerParameterType::Float);
  EXPECT_EQ(s.stream->syncParamters[1].type, engine::AnimatorControllerParameterType::Int);
  EXPECT_EQ(s.stream->syncParamters[1].value, Value(uint8_t{3}));
  EXPECT_EQ(s.stream->syncParamters[2].type, engine::AnimatorControllerParameterType::Bool);
  EXPECT_EQ(s.stream->syncLayers, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(s.stream->syncTriggersId,
            (std::vector<int32_t>{Animator::StringToHash("hit"), Animator::StringToHash("other")}));
}

TEST_F(SyncAnimatorStreamTest, OnlyChangesTravelAfterTheFirstFullWrite) {
  Side owner = MakeSide("Owner");
  Side copy = MakeSide("Copy");

  // First write after binding: every layer and parameter.
  std::vector<Value> full = Write(*owner.stream);
  ASSERT_EQ(full.size(), 8u);  // count, layer mask, 2 weights, parameter mask, 3 values
  EXPECT_EQ(full[1], Value(uint8_t{0b11}));
  EXPECT_EQ(full[4], Value(int16_t{0b111}));
  EXPECT_FALSE(owner.stream->isDirty);

  // Nothing changed: two empty masks.
  EXPECT_EQ(Write(*owner.stream), (std::vector<Value>{Value(uint8_t{2}), Value(uint8_t{0}), Value(int16_t{0})}));

  // One layer and the integer: only their bits; 300 travels as its low byte.
  owner.animator->SetLayerWeight(1, 0.5f);
  owner.animator->SetInteger("count", 300);
  std::vector<Value> delta = Write(*owner.stream);
  EXPECT_EQ(delta, (std::vector<Value>{Value(uint8_t{4}), Value(uint8_t{0b10}), Value(0.5f), Value(int16_t{0b010}),
                                       Value(uint8_t{44})}));
  Read(*copy.stream, delta);
  EXPECT_FLOAT_EQ(copy.animator->GetLayerWeight(1), 0.5f);
  EXPECT_EQ(copy.animator->GetInteger("count"), 44);

  owner.animator->SetInteger("count", 255);
  owner.animator->SetFloat("speed", 2.5f);
  owner.animator->SetBool("grounded", true);
  Read(*copy.stream, Write(*owner.stream));
  EXPECT_EQ(copy.animator->GetInteger("count"), 255);
  EXPECT_FLOAT_EQ(copy.animator->GetFloat("speed"), 2.5f);
  EXPECT_TRUE(copy.animator->GetBool("grounded"));

  // A refresh sends everything again.
  owner.stream->isDirty = true;
  EXPECT_EQ(Write(*owner.stream).size(), 8u);
}

struct PartsCase {
  const char* name;
  bool layers, params;
  std::vector<ValueKind> kinds;  // after the count byte
};

class SyncAnimatorParts : public ::testing::TestWithParam<PartsCase> {
 protected:
  engine::Runtime rt;
};

TEST_P(SyncAnimatorParts, WriteAndReadOnlyTheChosenParts) {
  const PartsCase& c = GetParam();
  Side owner = MakeSide("Owner", c.layers, c.params);
  Side copy = MakeSide("Copy", c.layers, c.params);
  owner.animator->SetLayerWeight(1, 0.25f);
  owner.animator->SetFloat("speed", 1.5f);
  std::vector<Value> values = Write(*owner.stream);
  ASSERT_EQ(values.size(), c.kinds.size() + 1);
  for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(values[i + 1].kind(), c.kinds[i]) << "value " << i + 1;
  Read(*copy.stream, values);
  EXPECT_FLOAT_EQ(copy.animator->GetLayerWeight(1), c.layers ? 0.25f : 0.0f);
  EXPECT_FLOAT_EQ(copy.animator->GetFloat("speed"), c.params ? 1.5f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    SyncAnimatorStreamTest, SyncAnimatorParts,
    ::testing::Values(
        PartsCase{"Both", true, true,
                  {ValueKind::Byte, ValueKind::Float, ValueKind::Float, ValueKind::Int16, ValueKind::Float,
                   ValueKind::Byte, ValueKind::Bool}},
        PartsCase{"LayersOnly", true, false, {ValueKind::Byte, ValueKind::Float, ValueKind::Float}},
        PartsCase{"ParametersOnly", false, true, {ValueKind::Int16, ValueKind::Float, ValueKind::Byte, ValueKind::Bool}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncAnimatorStreamTest, BadPeerValuesAreDroppedAndLaterValuesStayAligned) {
  Side copy = MakeSide("Copy");
  copy.animator->SetFloat("speed", 1.0f);
  // Layer bits past this copy's two layers, a NaN weight, a wrong kind and a short tick.
  Read(*copy.stream, {Value(uint8_t{6}), Value(uint8_t{0b101}), Value(std::nanf("")), Value(0.9f), Value(int16_t{0b011}),
                      Value(int32_t{7}), Value(uint8_t{9})});
  EXPECT_FLOAT_EQ(copy.animator->GetLayerWeight(0), 1.0f);
  EXPECT_FLOAT_EQ(copy.animator->GetFloat("speed"), 1.0f) << "an int32 is no float value";
  EXPECT_EQ(copy.animator->GetInteger("count"), 9) << "the weight for layer 2 was skipped, not read as a parameter";
  Read(*copy.stream, {Value(uint8_t{2}), Value(uint8_t{0b11}), Value(0.3f)});
  Read(*copy.stream, {Value(uint8_t{1}), Value("junk")});
  EXPECT_TRUE(copy.animator->isInitialized());
}

TEST_F(SyncAnimatorStreamTest, FullStatesNeedTheSameLayerCount) {
  Side copy = MakeSide("Copy");
  const int32_t wave = Animator::StringToHash("wave"), hurt = Animator::StringToHash("hurt");
  copy.stream->OnRpcSendStates({hurt}, {0.5f});
  copy.stream->OnRpcSendStates({hurt, wave}, {0.5f});
  rt.RunFrames(1);
  EXPECT_TRUE(copy.animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  copy.stream->OnRpcSendStates({hurt, wave}, {0.5f, 0.25f});
  rt.RunFrames(1);
  EXPECT_TRUE(copy.animator->GetCurrentAnimatorStateInfo(0).IsName("hurt"));
  EXPECT_TRUE(copy.animator->GetCurrentAnimatorStateInfo(1).IsName("wave"));
  EXPECT_NEAR(copy.animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.25f, 0.05f);
}

// ---- two clients in a room ----

class SyncAnimatorRoomTest : public NetTest {
 protected:
  GameClient& Client(const std::string& userId, AnimFactory& f) {
    GameClient& c = NewClient(userId);
    f.prefix = userId + ".";
    c->netObjectFactory = &f;
    return c;
  }
  void Spawn() {
    a->As([] { return PhotonManager::Instantiate("AnimSync", {}, {}); });
    ASSERT_NE(fa.stream.get(), nullptr);
  }
  void Join() {
    ASSERT_TRUE(IntoRoomOf(*b, *a));
    WAIT_FOR(fb.stream.get() != nullptr);
  }
  void SetUp() override {
    NetTest::SetUp();
    a = &Client("ua", fa);
    b = &Client("ub", fb);
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
  }

  AnimFactory fa, fb;
  GameClient* a = nullptr;
  GameClient* b = nullptr;
};

TEST_F(SyncAnimatorRoomTest, ANewcomerGetsTheFullStatesAndEveryValueThenFollowsChanges) {
  Spawn();
  Animator* owner = fa.animator.get();
  owner->SetFloat("speed", 2.5f);
  owner->SetInteger("count", 300);
  owner->SetLayerWeight(1, 0.75f);
  owner->Play("wave", 1, 0.5f);
  owner->Play("hurt", 0, 0.25f);
  RunFor(0.5);  // written while alone; the newcomer still gets all of it

  Join();
  Animator* copy = fb.animator.get();
  WAIT_FOR(copy->GetCurrentAnimatorStateInfo(1).IsName("wave") && copy->GetFloat("speed") == 2.5f);
  EXPECT_EQ(copy->GetInteger("count"), 44);
  EXPECT_FLOAT_EQ(copy->GetLayerWeight(1), 0.75f);
  EXPECT_TRUE(fb.stream->isOther());

  owner->SetBool("grounded", true);
  owner->SetInteger("count", 255);
  WAIT_FOR(copy->GetBool("grounded") && copy->GetInteger("count") == 255);

  // Asking again brings a drifted copy back to the owner's states.
  copy->Play("none", 1, 0.0f);
  RunFor(0.1);
  ASSERT_TRUE(copy->GetCurrentAnimatorStateInfo(1).IsName("none"));
  b->As([&] { fb.stream->RequestResend(); });
  WAIT_FOR(copy->GetCurrentAnimatorStateInfo(1).IsName("wave"));
}

TEST_F(SyncAnimatorRoomTest, TriggersAreForwardedOnceInTheFrameTheyAreSet) {
  Spawn();
  // Alone in the room: a trigger goes nowhere, not even later.
  fa.animator->SetTrigger("hit");
  RunFor(1.5);  // back in idle: the newcomer's full states say idle
  ASSERT_TRUE(fa.animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  Join();
  RunFor(0.5);
  EXPECT_EQ(fb.counter->calls, 0);
  EXPECT_TRUE(fb.animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));

  // Set and consumed by the owner's animator in the same frame, yet the copy takes it too.
  fa.animator->SetTrigger("hit");
  rt->RunFrames(1);
  ASSERT_TRUE(fa.animator->GetCurrentAnimatorStateInfo(0).IsName("hurt"));
  ASSERT_FALSE(fa.animator->GetBool("hit"));
  WAIT_FOR(fb.animator->GetCurrentAnimatorStateInfo(0).IsName("hurt"));
  EXPECT_EQ(fb.counter->calls, 1);

  // A trigger no transition takes stays set on the owner: it is still sent only once.
  fa.animator->SetTrigger("other");
  RunFor(1.0);
  EXPECT_EQ(fb.counter->calls, 2);
  EXPECT_TRUE(fb.animator->GetBool("other"));

  // Only the view's controller drives the copies.
  ASSERT_TRUE(fa.animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  b->As([&] {
    fb.stream->RPC(PhotonSyncAnimator::kSendTriggers, RpcTarget::Others,
                   {Value(std::vector<int32_t>{Animator::StringToHash("hit")})});
  });
  RunFor(0.5);
  EXPECT_FALSE(fa.animator->GetBool("hit"));
  EXPECT_TRUE(fa.animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
}

}  // namespace
}  // namespace netgame
