// Timeline actions and bindings: actions begin and end on every copy through the network facade,
// one at a time, ending once when their timeline stops; seated actors silence the standing track;
// binders wait for the actor; the face track shows the heaviest clip's face; joints follow bones.
#include <string>
#include <vector>

#include "engine/render/camera_rig.h"
#include "engine/timeline/director.h"
#include "engine/timeline/timeline_asset.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_skin_loader.h"
#include "game/actor/actor_timeline_controls.h"
#include "game/actor/actor_timeline_face.h"
#include "game/actor/ingame_cinema_control.h"
#include "game/actor/playable_binder.h"
#include "tests/game/actor/actor_stage_support.h"

namespace actortest {
namespace {

// Each test gets one spawned player and a log that takes the begin and end callbacks in the order
// they arrive. Comparing the whole log checks order and repeats together, which the busy flags
// alone could not show.
class ActionTest : public ActorStage {
 protected:
  ActorController* actor = nullptr;
  // Borrowed from the actor in SetUp, so it is valid only while the actor's object exists.
  ActorAction* actions = nullptr;
  std::vector<std::string> log;

  void SetUp() override {
    ActorStage::SetUp();
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true);
    // A fatal failure here leaves SetUp and makes the test framework skip the test body, so the
    // tests can use both pointers without checking them again.
    ASSERT_NE(actor, nullptr);
    actions = actor->action.get();
    ASSERT_NE(actions, nullptr);
    // A stray idle emote would add its own lines to the log and break the exact comparisons.
    actor->input->isNoStandAction = true;  // no idle emotes in between
    actions->onBeginAction.Add([this](const std::string& id) { log.push_back("begin " + id); });
    actions->onEndAction.Add([this](const std::string& id) { log.push_back("end " + id); });
  }
};

TEST_F(ActionTest, EveryCatalogueActionHasAControllerAndTheLiftIsTheLiftAction) {
  for (const char* id : {"punch", "emote_wave", "emote_dance", "emote_sit"}) EXPECT_NE(actions->Find(id), nullptr) << id;
  // Both sides are compared as the same base pointer: the catalogue must hand out the actor's own
  // lift controller, not a second one with the same id.
  EXPECT_EQ(actions->Find("lift"), static_cast<ActorActionController*>(actor->liftAction.get()));
  int lifts = 0;
  // Empty entries in the list are skipped, and each match adds one, so a lift registered twice
  // would give 2.
  for (const auto& a : actions->actionList) lifts += a && a->actionId == "lift";
  EXPECT_EQ(lifts, 1);
  EXPECT_EQ(actions->StartAction("no_such_action"), nullptr);
  EXPECT_FALSE(actions->IsActionPlaying("no_such_action"));
}

TEST_F(ActionTest, StartingAnActionEndsTheRunningOneFirstAndEachEndsOnceWithItsTimeline) {
  ActorActionController* wave = actions->StartAction("emote_wave");
  ASSERT_NE(wave, nullptr);
  // Beginning goes through the network facade, so the action has to count as playing from the
  // request on, not only from the callback.
  EXPECT_TRUE(actions->IsActionPlaying()) << "before the begin has come back";
  ASSERT_TRUE(wave->templateInstance);
  // A separate reference to the emote's object, which turns false once that object is destroyed.
  // It keeps the check below independent of what the controller does with its own field.
  engine::Ref<engine::SceneObject> waveInstance = wave->templateInstance;
  Frames(5);
  actions->StartAction("punch");
  Frames(1);
  EXPECT_FALSE(waveInstance) << "the emote's template went with its end";
  // The emote's end must stand before the punch's begin: the running action is closed first, so
  // the two never overlap in the log.
  EXPECT_EQ(log, (std::vector<std::string>{"begin emote_wave", "end emote_wave", "begin punch"}));
  // The punch's timeline runs out; the end is asked for once however many frames follow.
  Seconds(1.5);
  EXPECT_EQ(log, (std::vector<std::string>{"begin emote_wave", "end emote_wave", "begin punch", "end punch"}));
  EXPECT_FALSE(actions->IsActionPlaying());
}

TEST_F(ActionTest, StopWithoutAnIdEndsOnlyTheFirstBusyAction) {
  ActorActionController* punch = actions->Find("punch");
  ActorActionController* wave = actions->Find("emote_wave");
  // Both controllers are begun directly, past StartAction, which would end the first before
  // starting the second. That is how two actions come to be busy at once.
  punch->BeginAction();
  wave->BeginAction();
  actions->StopAction();
  EXPECT_FALSE(punch->isBusy);
  EXPECT_TRUE(wave->isBusy);
}

TEST_F(ActionTest, TheStandingActorSilencesTheSeatedTrackAndTheSeatedOneTheStandingTrack) {
  ActorActionController* wave = actions->StartAction("emote_wave");
  ASSERT_TRUE(wave && wave->templateInstance);
  auto* director = wave->templateInstance->GetComponent<engine::Director>();
  ASSERT_TRUE(director->graphValid());
  EXPECT_TRUE(wave->isOverrideAnimation);
  // Output 0 is the standing track and output 1 the seated one. The track that does not fit the
  // actor's posture gets a null target, so only one of them drives the animator.
  EXPECT_EQ(director->GetOutputTarget(0), actor->animation->animator.get());
  EXPECT_EQ(director->GetOutputTarget(1), nullptr);
  EXPECT_NE(director->GetGenericBinding("faceTrack"), nullptr);
  actions->StopAction();
  Frames(1);

  // The posture is set before the second start, because the new instance's outputs are expected to
  // follow the posture the actor has when the action begins.
  actor->animation->OnSit(true, false);
  wave = actions->StartAction("emote_wave");
  // The director has to be fetched again: the stopped emote's instance is gone and the new start
  // made its own.
  director = wave->templateInstance->GetComponent<engine::Director>();
  EXPECT_EQ(director->GetOutputTarget(0), nullptr);
  EXPECT_EQ(director->GetOutputTarget(1), actor->animation->animator.get());
}

TEST_F(ActionTest, TheEmotesFaceTrackShowsItsFaceAndGoesBackToNormal) {
  actions->StartAction("emote_laugh");
  Frames(20);
  EXPECT_EQ(actor->face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Happy));
  // Two seconds outlast the emote, as the next check confirms. The face must return to normal
  // through the timeline's end alone, without a call to StopAction.
  Seconds(2.0);
  EXPECT_FALSE(actions->IsActionPlaying());
  EXPECT_EQ(actor->face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Normal));
}

TEST_F(ActionTest, TheDancePropFollowsTheRightHand) {
  ActorActionController* dance = actions->StartAction("emote_dance");
  ASSERT_TRUE(dance && dance->templateInstance);
  // The joint needs a few updates to move the prop before the positions are compared.
  Frames(3);
  engine::Transform* prop = dance->templateInstance->transform()->Find("Prop");
  ASSERT_NE(prop, nullptr);
  auto* joint = prop->gameObject()->GetComponent<ActorTimelineAttachJoint>();
  ASSERT_TRUE(joint->isUpdate);
  engine::Transform* hand = actor->skinLoader->FindBone("Bn_Hand_R");
  // The joint's local point is given in the hand bone's space. Taking it through the bone to world
  // space gives the place where the prop must be, within a tenth of a millimetre if a unit is a
  // metre.
  EXPECT_LT((prop->position() - hand->TransformPoint(joint->localPoint)).magnitude(), 1e-4f);
}

// ---- bindings ---------------------------------------------------------------------------------

TEST_F(ActionTest, ABinderThatDrivesTheAnimatorWaitsForTheActorToBeReady) {
  auto t = engine::Resources::LoadTemplate("actors/Player");
  engine::SceneObject* other = engine::Instantiate(*t, Vector3(3, 0.05f, -4), Quaternion::identity());
  auto* fresh = other->GetComponent<ActorController>();
  fresh->isMyself = true;  // waits for a network binding until let go

  // The holder is a child of the new actor, which is how the binder comes to use this actor and
  // not the fixture's.
  engine::SceneObject* holder = engine::SceneObject::Create("Cinema", other->transform());
  // Kept inactive while it is put together, so the binder and the director start only when the
  // timeline and the list of binds are in place.
  holder->SetActive(false);
  auto* director = holder->AddComponent<engine::Director>();
  director->playableAsset(engine::TimelineAsset::Load("emote_wave"));
  auto* binder = holder->AddComponent<PlayableBinder>();
  // Only the first bind makes the binder wait. The last one, an audio bind on a name of its own,
  // must not keep the binder from finishing.
  binder->binds = {{"animationTrack", PlayableBinder::BindType::PlayerAnimator},
                   {"faceTrack", PlayableBinder::BindType::PlayerFace},
                   {"nothing", PlayableBinder::BindType::Audio}};
  holder->SetActive(true);
  Frames(10);
  // Ten frames are not enough while the sync wait holds the actor back. The binder must hold the
  // director paused meanwhile, so the timeline does not run on without its actor.
  EXPECT_FALSE(fresh->isReady());
  EXPECT_FALSE(binder->isBinded);
  EXPECT_EQ(director->state(), engine::PlayState::Paused);
  // Clearing the flag stands in for the network binding that this actor would otherwise wait for.
  fresh->isSyncWait = false;
  Until([fresh] { return fresh->isReady(); }, 5.0);
  Frames(2);
  EXPECT_TRUE(binder->isBinded);
  EXPECT_EQ(director->state(), engine::PlayState::Playing);
  EXPECT_EQ(director->GetGenericBinding("animationTrack"), fresh->animation->animator.get());
  EXPECT_EQ(director->GetGenericBinding("faceTrack"), fresh->face.get());
}

TEST_F(ActionTest, ABinderWithoutTheAnimatorPlaysAtOnceAndLeavesTheFaceUnboundWithoutAnActor) {
  // Created without a parent, so there is no actor above it to bind to. The face track then stays
  // unbound, yet the timeline still plays.
  engine::SceneObject* holder = engine::SceneObject::Create("Loose");
  holder->SetActive(false);
  auto* director = holder->AddComponent<engine::Director>();
  director->playableAsset(engine::TimelineAsset::Load("emote_wave"));
  auto* binder = holder->AddComponent<PlayableBinder>();
  binder->binds = {{"faceTrack", PlayableBinder::BindType::PlayerFace}};
  int finished = 0;
  binder->onFinished.Add([&] { ++finished; });
  holder->SetActive(true);
  Frames(2);
  EXPECT_TRUE(binder->isBinded);
  EXPECT_EQ(director->state(), engine::PlayState::Playing);
  EXPECT_EQ(director->GetGenericBinding("faceTrack"), nullptr);
  // No frame runs between the stop and the check, so the finish callback has to fire within Stop
  // itself, and once.
  director->Stop();
  EXPECT_EQ(finished, 1);
}

// Two face clips cross-fading: [0, 1] Angry and [0.5, 1.5] Cry.
TEST_F(ActionTest, TheFaceTrackShowsTheHeavierClipTheFirstOfEqualsAndNormalWhenPaused) {
  auto asset = engine::TimelineAsset::FromJson(engine::Json::parse(R"({"tracks": [
      {"name": "faceTrack", "type": "ActorTimelineFaceTrack", "clips": [
        {"start": 0, "duration": 1, "behaviour": {"faceIdx": "Angry"}},
        {"start": 0.5, "duration": 1, "behaviour": {"faceIdx": "Cry"}}]}]})"),
                                               "faces");
  ASSERT_TRUE(asset.ok());
  engine::SceneObject* holder = engine::SceneObject::Create("Faces");
  holder->SetActive(false);
  auto* director = holder->AddComponent<engine::Director>();
  director->playOnAwake(false);
  // With manual updates and no play on awake, the clock moves only where the loop sets it, so each
  // case tests an exact time.
  director->timeUpdateMode(engine::DirectorUpdateMode::Manual);
  holder->SetActive(true);
  director->playableAsset(asset.value());
  director->SetGenericBinding("faceTrack", actor->face.get());
  // Blinking is off so that the track alone decides the face.
  actor->face->SetBlinkMode(false);
  director->Play();
  // The clips overlap from 0.5 to 1. At 0.85 a linear fade gives Cry (0.85 - 0.5) / 0.5 = 0.7
  // against 0.3 for Angry, so Cry shows; at 0.75 both weigh 0.5 and the earlier clip, Angry, wins.
  // The step back from 0.85 to 0.75 also shows that the face depends on the time, not on the face
  // shown before.
  struct Case {
    double time;
    ActorFaceIdx face;
  } cases[] = {{0.2, ActorFaceIdx::Angry}, {0.85, ActorFaceIdx::Cry}, {0.75, ActorFaceIdx::Angry}, {1.2, ActorFaceIdx::Cry}};
  for (const Case& c : cases) {
    director->time(c.time);
    director->Evaluate();
    EXPECT_EQ(actor->face->currentFaceIdx, static_cast<int>(c.face)) << c.time;
  }
  // The last case left Cry on the face; pausing has to reset it without another Evaluate.
  director->Pause();
  EXPECT_EQ(actor->face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Normal));
}

TEST_F(ActionTest, AnInputControlClipPausesTheInputWhileItRuns) {
  engine::SceneObject* holder = engine::SceneObject::Create("Control", actor->transform());
  auto* control = holder->AddComponent<ActorTimelineActionControl>();
  // The begin and end controls are set separately, so the clip gives the input back only because
  // its end control is the matching enable.
  control->beginControl = ActorTimelineActionControl::ControlType::InputDisable;
  control->endControl = ActorTimelineActionControl::ControlType::InputEnable;
  control->OnControlTimeStart();
  EXPECT_TRUE(actor->input->isPause());
  // A time step in the middle of the clip must neither repeat the begin control nor run the end
  // control early.
  control->SetTime(0.5);
  EXPECT_TRUE(actor->input->isPause());
  control->OnControlTimeStop();
  EXPECT_FALSE(actor->input->isPause());
}

TEST_F(ActionTest, TheCinemaCameraFollowsTheNamedObjectsAndKeepsATargetNoObjectIsNamedFor) {
  engine::SceneObject* anchor = engine::SceneObject::Create("Anchor");
  engine::SceneObject* cam = engine::SceneObject::Create("Cinema");
  cam->SetActive(false);
  auto* vcam = cam->AddComponent<engine::VirtualCamera>();
  // Set before the cinema control wakes, so there is a target to lose if a failed lookup were to
  // overwrite it with null.
  vcam->follow(anchor->transform());
  auto* cinema = cam->AddComponent<IngameCinemaControl>();
  cinema->followKey = StringHash("noSuchKey");
  // This key resolves to the fixture's actor, which was spawned as the client's own player.
  cinema->lookAtKey = StringHash("selfPlayer");
  cam->SetActive(true);
  EXPECT_EQ(vcam->follow(), anchor->transform()) << "nothing is named so: the follow target stays";
  EXPECT_EQ(vcam->lookAt(), actor->transform());
}

}  // namespace
}  // namespace actortest
