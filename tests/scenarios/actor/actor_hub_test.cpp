// The actor hub and its reactions: the ready wait, modes and events that fire only on change,
// blasts and their filters, spots and water, coins, the match outcome, falls with the
// check-point help; the input's idle time-out; timed effects; trigger sensors.
#include "engine/physics/primitive_colliders.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_effect.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_trigger_collect.h"
#include "game/actor/blast_object.h"
#include "game/actor/spot_object.h"
#include "game/actor/waypoint_route.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/stage_obj.h"
#include "tests/game/actor/actor_stage_support.h"

namespace actortest {
namespace {

// Each test drives one locally owned player on the shared test stage, either by calling the hub's
// entry points directly or through scripted input and real trigger zones. It subscribes its own
// counting lambdas just before the act it measures, so events from spawning are left out of the
// counts. Tests step time themselves with Frames, Seconds and Until: a check right after a call
// covers the immediate effect, and one after a step covers what the frame brought about.
// Thresholds in time are tested from both sides, just before and just after.
class HubTest : public ActorStage {
 protected:
  ActorController* actor = nullptr;
  // A null spawn is a fatal failure here, and googletest then skips the test body, so the tests
  // can use actor without checking it.
  void SetUp() override {
    ActorStage::SetUp();
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true);
    ASSERT_NE(actor, nullptr);
    Frames(5);
  }
};

// The last check point starts out as the root of the respawn route, which the fall test further
// down relies on as its starting value.
TEST_F(HubTest, TheLocalActorBecomesTheInstanceAndIsNamedAndListed) {
  EXPECT_EQ(ActorController::instance(), actor);
  EXPECT_EQ(actor->namedName(), "selfPlayer");
  EXPECT_TRUE(actor->isMine());
  EXPECT_EQ(actor->lastCheckPoint(), actor->respawnPoints()->root.get());
}

TEST_F(HubTest, ALocalActorInAMatchWaitsForTheNetworkUntilTheSpawnerLetsItGo) {
  auto t = engine::Resources::LoadTemplate("actors/Player");
  // This actor is instantiated straight from the template instead of through Spawn, so the test
  // has to play the spawner's part. isMyself is set before another frame is stepped.
  auto* other = engine::Instantiate(*t, Vector3(3, 0.05f, -4), Quaternion::identity())->GetComponent<ActorController>();
  other->isMyself = true;
  // Twenty frames with no change show that the wait does not run out by itself in that time; the
  // flag stays until someone outside clears it.
  Frames(20);
  EXPECT_TRUE(other->isSyncWait);
  EXPECT_FALSE(other->isReady());
  other->isSyncWait = false;
  Frames(2);
  EXPECT_TRUE(other->isReady());
}

TEST_F(HubTest, EventsFireOnlyOnChange) {
  int thinking = 0, rank = 0;
  actor->onChangeThinking.Add([&](bool) { ++thinking; });
  actor->onChangeRank.Add([&](int) { ++rank; });
  // The actor starts not thinking and at rank 0, so of three calls on each setter only the middle
  // one is a change: false, true, true gives one event, and 0, 2, 2 gives one event.
  actor->SetThinking(false);
  actor->SetThinking(true);
  actor->SetThinking(true);
  actor->currentRank(0);
  actor->currentRank(2);
  actor->currentRank(2);
  EXPECT_EQ(thinking, 1);
  EXPECT_EQ(rank, 1);
}

TEST_F(HubTest, ShowcaseModeAppliesOnceUnlessForced) {
  actor->SetPupaMode(true, false);
  EXPECT_FALSE(actor->mover->enabled());
  EXPECT_TRUE(actor->mover->body()->isKinematic());
  // Plants a difference on purpose: if the next unforced call applied the mode again, it would
  // switch the mover off once more.
  actor->mover->enabled(true);
  actor->SetPupaMode(true, false);
  EXPECT_TRUE(actor->mover->enabled()) << "a second call changes nothing";
  actor->SetPupaMode(true, true);
  EXPECT_FALSE(actor->mover->enabled());
  // Leaving the mode is a change, so it needs no force flag, and it has to undo both effects: the
  // disabled mover and the kinematic body.
  actor->SetPupaMode(false, false);
  EXPECT_TRUE(actor->mover->enabled());
  EXPECT_FALSE(actor->mover->body()->isKinematic());
}

TEST_F(HubTest, TheStruggleFactorDecaysEveryFrameFromThreeToOneInHalfASecond) {
  // The actor is not being carried here, so the decay is shown to run in any case. The exact
  // compare expects the value to have landed on 1 after the half second, not merely near it.
  actor->mover->rampageValue = 3.0f;
  Seconds(0.5);
  EXPECT_FLOAT_EQ(actor->mover->rampageValue, 1.0f);
}

TEST_F(HubTest, CarriedWeightIsTheMassTimesTheStruggleFactor) {
  actor->mover->isBeingCaught(true);
  // The mass is 50, so a factor of 3 gives 150. No frame is stepped, so the decay cannot touch the
  // 3; after the release the factor is still 3 but no longer counts, and the weight is 50 again.
  actor->mover->rampageValue = 3.0f;
  EXPECT_FLOAT_EQ(actor->weight(), 150.0f);
  actor->mover->isBeingCaught(false);
  EXPECT_FLOAT_EQ(actor->weight(), 50.0f);
}

// A blast as a bounce body or a punch's sphere hands it over.
struct TestBlastSource : IBlastObject {
  // Stays null in the diver test, so the hub is given an origin that has a weight but no scene
  // object.
  engine::SceneObject* obj = nullptr;
  float w = 0;
  engine::SceneObject* gameObject() const override { return obj; }
  float weight() const override { return w; }
};

TEST_F(HubTest, BlastsPushAndAreReportedUnlessStunnedAndHeld) {
  int blasts = 0;
  actor->onBlast.Add([&](const BlastData&) { ++blasts; });
  BlastData blast;
  blast.impactType = BlastData::ImpactType::Surface;
  blast.force = {400, 0, 0};
  actor->OnBlast(blast);
  EXPECT_EQ(blasts, 1);
  // The first blast itself brings the 0.2 s stun, one half of the condition. AddNonslip adds the
  // other half, and since no frame runs in between, the stun is still on when the second blast
  // arrives.
  EXPECT_NEAR(actor->mover->paralysisTimer(), 0.2f, 1e-4f);
  actor->mover->AddNonslip(1.0f);
  actor->OnBlast(blast);
  EXPECT_EQ(blasts, 1) << "stunned and held in place: ignored entirely";
}

TEST_F(HubTest, ADiverShrugsOffLighterBlastsButNotHeavierOnes) {
  TestBlastSource light{}, heavy{};
  light.w = 10;
  heavy.w = 1000;
  // Sets the state by hand, so the filter is tested without playing a real dive.
  actor->mover->diveState = ActorMover::DiveState::Diving;
  int blasts = 0;
  actor->onBlast.Add([&](const BlastData&) { ++blasts; });
  BlastData blast;
  // Both blasts carry the same force, so only the weight of the origin can decide. The actor
  // weighs 50: an origin of 10 is ignored and one of 1000 gets through.
  blast.force = {0, 0, 50};
  blast.origin = &light;
  actor->OnBlast(blast);
  EXPECT_EQ(blasts, 0);
  blast.origin = &heavy;
  actor->OnBlast(blast);
  EXPECT_EQ(blasts, 1);
}

TEST_F(HubTest, FinishesOnceAndAFinishedActorNeitherFailsNorCountsCoins) {
  int finished = 0, failed = 0;
  actor->onFinished.Add([&](ActorController*) { ++finished; });
  actor->onFailure.Add([&](ActorController*, ActorController::FailureType) { ++failed; });
  actor->OnFinished();
  // The second call must not raise the event again. The failure and the coin that follow meet an
  // actor that is already finished and must leave no trace either.
  actor->OnFinished();
  actor->OnFailure(ActorController::FailureType::Default);
  actor->OnAddCoin();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(actor->coinCount, 0);
  EXPECT_EQ(actor->gameObject()->layer(), engine::LayerMask::NameToLayer("ClearActor"));
  // Retry resets isFinished, so the actor can play on, but the two flags are separate and isClear
  // outlasts it.
  actor->Retry();
  EXPECT_FALSE(actor->isFinished);
  EXPECT_TRUE(actor->isClear) << "a retry keeps the clear";
}

TEST_F(HubTest, AFailedActorVanishesAfterTwoSeconds) {
  int gone = 0;
  actor->onDisappear.Add([&] { ++gone; });
  // The lava flag and the disabled mover take effect within this call; only the disappearance is
  // delayed.
  actor->OnFailure(ActorController::FailureType::LavaDead);
  EXPECT_TRUE(actor->mover->inLava);
  EXPECT_FALSE(actor->mover->enabled());
  // The two waits bracket the delay: nothing yet at 1.9 s, exactly one event by 2.1 s. The object
  // is then inactive, not destroyed, so it can still be asked for its state.
  Seconds(1.9);
  EXPECT_EQ(gone, 0);
  Seconds(0.2);
  EXPECT_EQ(gone, 1);
  EXPECT_FALSE(actor->gameObject()->activeSelf());
}

TEST_F(HubTest, TheCoinQuotaFinishesTheLocalActorInACoinRace) {
  StageObj coinStage;
  coinStage.stageType = StageObj::StageType::CoinRace;
  coinStage.quota = 3;
  // The config now points at a local variable of this test, so it must be pointed elsewhere before
  // the test returns. The checks in between are EXPECT, which do not return early, so the last
  // line is reached.
  IngameConfig::instance()->stageObj = &coinStage;
  // With a quota of 3, two coins must leave the actor running and the third must finish it within
  // the same call.
  for (int i = 0; i < 2; ++i) actor->OnAddCoin();
  EXPECT_FALSE(actor->isFinished);
  actor->OnAddCoin();
  EXPECT_TRUE(actor->isFinished);
  IngameConfig::instance()->stageObj = StageObj::Find("StTs0tSj");
}

TEST_F(HubTest, EnteringAndLeavingWaterInOneFrameChangesNothing) {
  SpotObject* water = engine::FindObject("WaterZone")->GetComponent<SpotObject>();
  // The actor stands far from the zone, so the hub learns of the water only through these calls.
  // An exit before the next frame cancels the enter, and the frame finds nothing to act on.
  actor->OnSpotEnter(water, {0, 1, 12});
  actor->OnSpotExit(water, {0, 1, 12});
  Frames(1);
  EXPECT_FALSE(actor->inWater());
  actor->OnSpotEnter(water, {0, 1, 12});
  Frames(1);
  EXPECT_TRUE(actor->inWater());
  EXPECT_TRUE(actor->inUnderWater()) << "the water line is over the waist";
  EXPECT_TRUE(actor->mover->inWater);
}

// A water zone tells where the body touches it; whether the actor is under water follows the
// zone's water line over the waist, so a shallow pool wets it without putting it under.
TEST_F(HubTest, AWaterZoneReportsWhereTheBodyTouchesItAndItsWaterLineDecidesUnderWater) {
  // The pool takes the layer of the existing water zone, so it collides with the same layers.
  // Centred at y 0.1 with a height of 0.2, its surface lies at 0.2, the water line given in the
  // second case.
  engine::SceneObject* shallow = engine::SceneObject::Create("ShallowPool");
  shallow->layer(engine::FindObject("WaterZone")->layer());
  shallow->transform()->position({-12, 0.1f, -14});
  auto* pool = shallow->AddComponent<engine::BoxCollider>();
  pool->size({4, 0.2f, 4});
  pool->isTrigger(true);
  shallow->AddComponent<SpotObject>()->spotType = SpotObject::SpotType::Water;
  struct Case {
    const char* zone;
    Vector3 at;
    float waterLine;
    bool underWater;
  };
  // The two zones differ in what matters: a water line of 1.0 is above the waist and one of 0.2 is
  // below it. Both must set inWater on the hub, but only the first may set inWater on the mover.
  for (const Case& c : {Case{"WaterZone", {0, 0.05f, 12}, 1.0f, true}, Case{"ShallowPool", {-12, 0.05f, -14}, 0.2f, false}}) {
    SCOPED_TRACE(c.zone);
    SpotObject* zone = engine::FindObject(c.zone)->GetComponent<SpotObject>();
    actor->mover->SetPosition(c.at, Quaternion::identity());
    ASSERT_TRUE(Until([&] { return actor->inWater(); }, 2.0));
    auto records = actor->FindSpots(SpotObject::SpotType::Water);
    // This has to be a fatal check because the next lines read the first record. Exactly one
    // record also shows that the zone of the previous case was forgotten.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->spot.get(), zone);
    const Vector3 touch = records[0]->spotPoint;
    EXPECT_LT(touch.y, c.waterLine - 0.05f) << "the point is on the body, not the water line";
    EXPECT_NEAR(touch.x, c.at.x, 0.6f);
    EXPECT_NEAR(touch.z, c.at.z, 0.6f);
    EXPECT_FLOAT_EQ(zone->SurfaceHeight(actor->waightPoint()), c.waterLine);
    EXPECT_EQ(actor->inUnderWater(), c.underWater);
    EXPECT_EQ(actor->mover->inWater, c.underWater);
    // Takes the actor out of the zone and waits until it is dry; otherwise the wait in the next
    // case could be satisfied by the old zone.
    actor->mover->SetPosition({0, 0.05f, -4}, Quaternion::identity());
    ASSERT_TRUE(Until([&] { return !actor->inWater(); }, 2.0));
  }
}

TEST_F(HubTest, WalkingIntoTheGoalZoneFinishes) {
  // Starts beside the zone and lets the stick do the rest, so the finish comes from the real
  // trigger and not from a direct call.
  actor->mover->SetPosition({8, 0.05f, 13}, Quaternion::identity());
  Frames(3);
  Stick({0, 0, 1});
  ASSERT_TRUE(Until([&] { return actor->isFinished; }, 3.0));
  EXPECT_TRUE(actor->isClear);
}

TEST_F(HubTest, TheThirdFallSinceProgressSkipsToTheNextCheckPointWithTheFallFreeze) {
  WaypointRoute* route = actor->respawnPoints();
  WaypointLink* root = route->root.get();
  // One call covers a whole fall: the first wait sees it begin and the second sees it end, so the
  // counters read afterwards belong to a completed respawn.
  auto fall = [&] {
    actor->mover->SetPosition({0, 0.05f, 40}, Quaternion::identity());
    EXPECT_TRUE(Until([&] { return actor->mover->isFall; }, 3.0));
    EXPECT_TRUE(Until([&] { return !actor->mover->isFall; }, 3.0));
  };
  fall();
  EXPECT_EQ(actor->lastCheckPoint(), root);
  EXPECT_EQ(actor->fallRespawnCount, 1);
  fall();
  EXPECT_EQ(actor->fallRespawnCount, 2);
  // The third fall moves the check point on and sets fallRespawnCount from 2 back to 0, while
  // fallCount keeps the total of 3. The stun is read just after the fall ends, hence the small
  // tolerance.
  fall();
  EXPECT_NE(actor->lastCheckPoint(), root);
  EXPECT_EQ(actor->fallRespawnCount, 0);
  EXPECT_NEAR(actor->mover->paralysisTimer(), 1.5f, 0.05f) << "friezeTimeWasFall";
  EXPECT_EQ(actor->fallCount, 3);
}

TEST_F(HubTest, AComputerPlayerCarriesItsLevelInItsName) {
  auto t = engine::Resources::LoadTemplate("actors/ComputerPlayer");
  engine::SceneObject* o = engine::Instantiate(*t, Vector3(6, 0.05f, -4), Quaternion::identity());
  auto* cpu = o->GetComponent<ActorController>();
  ASSERT_TRUE(cpu->ai);
  cpu->userId("cpu1");
  cpu->ai->cpuLevel(3);
  // Taken after the level is set but before a frame runs. Two frames later the suffix must be
  // there once, so it is not added again on each frame.
  std::string before = o->name();
  Frames(2);
  EXPECT_EQ(o->name(), before + "(CPU_Lv3)");
  EXPECT_EQ(actor->gameObject()->name().find("CPU"), std::string::npos) << "a player keeps its name";
}

// Each sensor of a computer player sits on a layer that meets every layer it collects and every
// layer its mover reacts to while climbing, and the sensors that collect neither items nor props
// keep out of them (the crowd's other parts and the stage's props cost pair tests every step).
TEST_F(HubTest, AComputerPlayersSensorsMeetWhatTheyCollectAndLittleElse) {
  auto t = engine::Resources::LoadTemplate("actors/ComputerPlayer");
  engine::SceneObject* o = engine::Instantiate(*t, Vector3(6, 0.05f, -4), Quaternion::identity());
  auto* config = o->GetComponent<ActorMoverConfig>();
  ASSERT_NE(config, nullptr);
  int sensors = 0;
  // The argument true includes sensors on inactive objects, so a part that is switched off in the
  // template is checked as well.
  for (auto* sensor : o->GetComponentsInChildren<ActorTriggerCollect>(true)) {
    ++sensors;
    int layer = sensor->gameObject()->layer();
    // Walks all 32 bits of a layer mask. A layer matters to a sensor if the sensor collects it or
    // if the mover counts it as ground.
    for (int other = 0; other < 32; ++other) {
      if (sensor->targetLayer.Contains(other) || config->groundLayer.Contains(other)) {
        EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(layer, other))
            << sensor->gameObject()->name() << " cannot meet layer " << other;
      }
    }
  }
  // Guards the loop above, which would pass without checking anything if the template had no
  // sensors.
  EXPECT_EQ(sensors, 7);
  const int nav = engine::LayerMask::NameToLayer("NavSensor");
  ASSERT_GE(nav, 0);
  EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(nav, engine::LayerMask::NameToLayer("Default")));
  EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(nav, engine::LayerMask::NameToLayer("Item")));
  const int items = engine::LayerMask::NameToLayer("ItemSensor");
  ASSERT_GE(items, 0);
  EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(items, engine::LayerMask::NameToLayer("Default")));
}

TEST_F(HubTest, StandbyEmotesFallBackToTheDefaults) {
  ActorInput* in = actor->input.get();
  in->defaultEmotes = {"emote_wave"};
  // An empty list and a null both select the defaults, while a list with entries replaces them
  // completely.
  in->SetStandbyEmotes(std::vector<std::string>{});
  EXPECT_EQ(in->standbyEmotes, in->defaultEmotes);
  in->SetStandbyEmotes(std::vector<std::string>{"emote_clap", "emote_bow"});
  EXPECT_EQ(in->standbyEmotes, (std::vector<std::string>{"emote_clap", "emote_bow"}));
  in->SetStandbyEmotes(nullptr);
  EXPECT_EQ(in->standbyEmotes, in->defaultEmotes);
}

TEST_F(HubTest, AnIdleActorPlaysAStandbyEmoteWithinTwoToFiveSeconds) {
  ActorInput* in = actor->input.get();
  in->SetStandbyEmotes(std::vector<std::string>{"Em1wAv3e"});
  in->ResetStandAction();
  // Drops the idle time gathered during the set-up frames, so the window of two to five seconds
  // starts here.
  in->standTime = 0;
  std::vector<std::string> begun;
  actor->action->onBeginAction.Add([&](const std::string& id) { begun.push_back(id); });
  // 1.9 s lies just under the shortest wait. The 3.2 s allowed next reach 5.1 s in total, just
  // over the longest.
  Seconds(1.9);
  EXPECT_TRUE(begun.empty());
  ASSERT_TRUE(Until([&] { return !begun.empty(); }, 3.2));
  EXPECT_EQ(begun.front(), "emote_wave");
  EXPECT_TRUE(in->isLowPrioAction) << "a queued emote may be interrupted";
}

TEST_F(HubTest, APunchInterruptsAQueuedEmoteAndAPlayActionDuringAPunchIsDropped) {
  ActorInput* in = actor->input.get();
  std::vector<std::string> begun;
  actor->action->onBeginAction.Add([&](const std::string& id) { begun.push_back(id); });
  in->PlayEmoteAction("Em1wAv3e");
  Frames(3);
  ASSERT_EQ(begun, std::vector<std::string>{"emote_wave"});
  // The running emote has low priority, so the punch starts within two frames instead of waiting
  // for its end. The punch is not low priority, which is why the PlayAction after it gets nowhere.
  PunchTap();
  Frames(2);
  ASSERT_EQ(begun.size(), 2u);
  EXPECT_EQ(begun.back(), "punch");
  EXPECT_FALSE(in->isLowPrioAction);
  in->PlayAction("emote_clap", 0);
  EXPECT_TRUE(in->nextActionName.empty()) << "dropped, not queued, while the punch plays";
}

// ---- input: the idle time-out ----

TEST_F(HubTest, TheIdleTimeOutFiresOnceAfterFortyFiveSecondsOfNoInput) {
  int timeouts = 0, noInput = 0;
  actor->input->onTimeout.Add([&] { ++timeouts; });
  actor->onNoInput.Add([&] { ++noInput; });
  Seconds(60);
  EXPECT_EQ(timeouts, 0) << "off until the round starts";
  // Starts the count. The 60 s before this would have been more than enough to fire it.
  actor->input->isNoTimelimt = false;
  // 30 s idle, then the stick, then 44.5 s: without the reset the total would be far past 45 s.
  // One more second makes 45.5 s since the stick was let go, and the event fires.
  Seconds(30);
  Stick({0, 0, 1});
  Frames(2);
  StickOff();
  Seconds(44.5);
  EXPECT_EQ(timeouts, 0) << "the stick reset the count";
  Seconds(1.0);
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(noInput, 1);
  // Resetting the count does not arm the event again; another 50 s pass without a second one.
  actor->input->ResetNoInput();
  Seconds(50);
  EXPECT_EQ(timeouts, 1) << "never again";
}

TEST_F(HubTest, ACarriedActorStrugglesWithItsButtons) {
  actor->mover->isBeingCaught(true);
  int rampages = 0;
  actor->mover->onRampage.Add([&](bool escaped) {
    ++rampages;
    EXPECT_FALSE(escaped) << "no carrier that allows escape";
  });
  // While the actor is carried, the punch button counts as a struggle, one for each tap.
  PunchTap();
  Frames(2);
  EXPECT_EQ(rampages, 1);
  // The factor decays every frame, so the weight is compared with its present value and not with a
  // constant.
  EXPECT_FLOAT_EQ(actor->weight(), 50.0f * actor->mover->rampageValue);
  actor->mover->isBeingCaught(false);
}

// ---- timed effects ----

struct CountingEffect : ActorEffect {
  int* on = nullptr;
  int* off = nullptr;
  // Dereferences the counters without a check, so a test must set both pointers right after
  // AddEffect, before a frame or a replacement can call this.
  void OnValid(bool valid) override { ++*(valid ? on : off); }
};
struct OtherEffect : ActorEffect {};

TEST_F(HubTest, AnEffectKindReplacesItsRunningOneAndOthersCoexist) {
  int on = 0, off = 0;
  auto* first = actor->effect->AddEffect<CountingEffect>();
  first->on = &on, first->off = &off;
  // Replaces the first effect before it has had a frame, so the first reports neither a start nor
  // an end.
  auto* second = actor->effect->AddEffect<CountingEffect>();
  second->on = &on, second->off = &off;
  Frames(2);
  EXPECT_EQ(actor->effect->effects.size(), 1u);
  EXPECT_EQ(on, 1) << "the first never came into force";
  EXPECT_EQ(off, 0);
  auto* other = actor->effect->AddEffect<OtherEffect>();
  Frames(1);
  EXPECT_EQ(actor->effect->GetEffect<OtherEffect>(), other);
  // Ending and starting happen at different times: the old effect reports its end inside this
  // call, the new one its start in the next frame. Between the two, off is 1 and on is still 1.
  auto* third = actor->effect->AddEffect<CountingEffect>();
  third->on = &on, third->off = &off;
  EXPECT_EQ(off, 1) << "the running one ends at once";
  EXPECT_EQ(on, 1);
  Frames(1);
  EXPECT_EQ(on, 2) << "the new one comes into force at its first start";
  third->isValid(true);
  EXPECT_EQ(on, 2) << "same value: nothing";
  // Destroying a running effect reports its end at once and removes it from the lookup, without
  // touching the other kind.
  third->Destroy();
  EXPECT_EQ(off, 2);
  EXPECT_EQ(actor->effect->GetEffect<CountingEffect>(), nullptr);
  EXPECT_EQ(actor->effect->GetEffect<OtherEffect>(), other);
}

// ---- trigger sensors ----

TEST_F(HubTest, SensorsCollectSolidCollidersOfTheirLayersUntilTheyGo) {
  engine::SceneObject* sensorObj = engine::SceneObject::Create("Sensor");
  sensorObj->layer(13);
  // With its size of 4 by 2 by 4 the sensor covers x 18 to 22, y 0 to 2 and z 28 to 32. All four
  // boxes made below lie inside, so only layer and trigger flag decide what is collected.
  sensorObj->transform()->position({20, 1, 30});
  auto* volume = sensorObj->AddComponent<engine::BoxCollider>();
  volume->size({4, 2, 4});
  volume->isTrigger(true);
  auto* body = sensorObj->AddComponent<engine::Rigidbody>();
  body->isKinematic(true);
  auto* sensor = sensorObj->AddComponent<ActorTriggerCollect>();
  sensor->targetLayer = engine::LayerMask(1 << 10);
  EXPECT_EQ(sensor->ClosestDistance({0, 0, 0}), std::numeric_limits<float>::max());
  Vector3 hit;
  // Starts at 1 to show that a failed search writes 0 to the distance as well as returning false.
  float d = 1;
  EXPECT_FALSE(sensor->ClosestDistanceToHigh({0, 0, 0}, 1.5f, hit, d));
  EXPECT_EQ(d, 0.0f);

  auto make = [](const char* name, Vector3 pos, int layer, bool trigger) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->layer(layer);
    o->transform()->position(pos);
    auto* c = o->AddComponent<engine::BoxCollider>();
    c->size({0.5f, 0.5f, 0.5f});
    c->isTrigger(trigger);
    return o;
  };
  engine::SceneObject* nearBox = make("Near", {19.5f, 1, 30}, 10, false);
  engine::SceneObject* farBox = make("Far", {21.5f, 1, 30}, 10, false);
  make("OtherLayer", {20, 1, 31}, 8, false);
  make("TriggerBox", {20, 1, 29}, 10, true);
  Frames(3);
  EXPECT_EQ(sensor->Count(), 2);
  EXPECT_EQ(sensor->NearObject({19, 1, 30})->gameObject(), nearBox);
  // The distance goes to the box's surface, not its centre: the near box is centred at x 19.5 and
  // is 0.5 wide, so its face is at 19.25, which is 1.25 from x 18.
  EXPECT_NEAR(sensor->ClosestDistance({18, 1, 30}), 1.25f, 0.01f);
  farBox->SetActive(false);
  Frames(2);
  EXPECT_EQ(sensor->Count(), 1) << "deactivated inside: gone after the frame";
  // Disabling the sensor empties it at once; no frame is stepped before the check.
  sensor->enabled(false);
  EXPECT_TRUE(sensor->IsEmpty());
}

}  // namespace
}  // namespace actortest
