// How an actor looks: the face atlas cells and blinking, the animator parameters the animation
// part writes from the mover's events, skins and accessories loaded from the delivered models,
// and the neck's eye point.
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/render/renderer.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_neck.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/transform_helper.h"
#include "game/playerdata/user_gs2.h"
#include "tests/game/actor/actor_stage_support.h"

namespace actortest {
namespace {

// ---- face ---------------------------------------------------------------------------------------

class FaceTest : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before the other members and destroyed after them.
  engine::Runtime rt;
  ActorFace* face = nullptr;
  std::shared_ptr<engine::Material> faceMat;
  std::vector<int> changes;

  void SetUp() override {
    engine::Random::InitState(3);
    engine::SceneObject* actor = engine::SceneObject::Create("Actor");
    engine::SceneObject* body = engine::SceneObject::Create("Body", actor->transform());
    auto* r = body->AddComponent<engine::SkinnedMeshRenderer>();
    // Two materials on one renderer, as on a real figure; the face must work on its own and leave
    // the body's alone.
    r->sharedMaterials({std::make_shared<engine::Material>("body"), std::make_shared<engine::Material>("face")});
    actor->SetActive(false);  // fields first, then creation
    face = actor->AddComponent<ActorFace>();
    face->splitCount = {3, 3};
    // Both ends of the range are equal, so the wait before a blink is exactly 5 s and the blink
    // test can rely on it.
    face->blinkWaitTime = RangeFloat(5.0f, 5.0f);
    // Activation creates the component with the fields set above, so its material can only be
    // fetched after this. The listener is added later still, so changes made during creation are
    // not recorded.
    actor->SetActive(true);
    faceMat = face->mat;
    face->onChangeIndex.Add([this](int i) { changes.push_back(i); });
  }
};

TEST_F(FaceTest, CellsAreNumberedDownTheColumns) {
  ASSERT_TRUE(faceMat);
  // With 3 rows to a column, the column is index / 3 and the row is index % 3; the offset is
  // column / 3 across and minus row / 3 down. Index 5 is column 1, row 2, which gives 1/3 and
  // -2/3.
  struct Case {
    int index;
    float x, y;
  } cases[] = {{4, 1.0f / 3, -1.0f / 3}, {2, 0.0f, -2.0f / 3}, {3, 1.0f / 3, 0.0f}, {5, 1.0f / 3, -2.0f / 3}};
  for (const Case& c : cases) {
    face->SetIndex(c.index);
    EXPECT_NEAR(faceMat->mainTextureOffset().x, c.x, 1e-5f) << c.index;
    EXPECT_NEAR(faceMat->mainTextureOffset().y, c.y, 1e-5f) << c.index;
  }
  EXPECT_EQ(changes, (std::vector<int>{4, 2, 3, 5}));
}

TEST_F(FaceTest, ALockedFaceTheSameIndexAndAnAtlasWithoutColumnsChangeNothing) {
  face->SetIndex(2);
  // The same index again is no change. Together with the locked call and the broken atlas below,
  // that leaves one recorded change out of four calls.
  face->SetIndex(2);
  face->locked = true;
  face->SetIndex(3);
  face->locked = false;
  face->splitCount = {0, 3};  // a broken atlas: no division by zero, no change
  face->SetIndex(4);
  EXPECT_EQ(changes, (std::vector<int>{2}));
  EXPECT_EQ(face->currentFaceIdx, 2);
  // The texture must still show cell 2, so the ignored calls left the material alone as well as
  // the index.
  EXPECT_NEAR(faceMat->mainTextureOffset().y, -2.0f / 3, 1e-5f);
}

TEST_F(FaceTest, BlinksCloseTheEyesOnlyOverTheNormalFace) {
  // Just past the 5 s wait, the eyes are closed; a quarter of a second later they are open again.
  rt.RunFor(5.05);
  EXPECT_EQ(face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Blink));
  rt.RunFor(0.25);
  EXPECT_EQ(face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Normal));
  face->SetFace(ActorFaceIdx::Happy);
  // Long enough for another blink to fall due, yet the happy face must stay.
  rt.RunFor(5.5);
  EXPECT_EQ(face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Happy));
  face->SetBlinkMode(false);
  face->SetFace(ActorFaceIdx::Normal);
  // Forgets the changes made so far, including the SetFace just above. The following 12 s would
  // hold two blinks if the mode were still on.
  changes.clear();
  rt.RunFor(12.0);
  EXPECT_TRUE(changes.empty());
}

// A "hurt" state shows Pain and stops the blinking while it plays; leaving it shows Normal again
// and blinks.
TEST_F(FaceTest, AnAnimatorStateShowsItsFaceWhileItPlays) {
  auto controller = engine::AnimatorController::FromJson(engine::Json::parse(R"({
      "parameters": [{"name": "hurt", "type": "Bool"}],
      "layers": [{"name": "Base Layer", "defaultState": "idle", "states": [
        {"name": "idle", "transitions": [{"to": "hurt", "conditions": [{"parameter": "hurt", "mode": "If"}]}]},
        {"name": "hurt", "behaviours": [{"type": "AnimatorStateActorFace", "faceIdx": "Pain"}],
         "transitions": [{"to": "idle", "conditions": [{"parameter": "hurt", "mode": "IfNot"}]}]}]}]})"),
                                                         "faces");
  ASSERT_TRUE(controller.ok());
  // The animator sits on the Body child and the face on its parent, so the behaviour of the state
  // has to reach a face above its own object.
  auto* animator = face->gameObject()->transform()->GetChild(0)->gameObject()->AddComponent<engine::Animator>();
  animator->runtimeAnimatorController(controller.value());
  // Lets the animator settle in idle first, so the switch to hurt is a real transition.
  rt.RunFrames(2);
  animator->SetBool("hurt", true);
  rt.RunFrames(2);
  EXPECT_EQ(face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Pain));
  EXPECT_FALSE(face->isBlinking());
  animator->SetBool("hurt", false);
  rt.RunFrames(2);
  EXPECT_EQ(face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Normal));
  EXPECT_TRUE(face->isBlinking());
}

// ---- the stage with delivered models --------------------------------------------------------

class LookStage : public ActorStage {
 protected:
  void SetUp() override {
    ActorStage::SetUp();
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true);
    ASSERT_NE(actor, nullptr);
    loader = actor->skinLoader.get();
  }
  // The figure is the actor's first child. Changing the skin replaces it, so read it again after
  // each load instead of keeping the pointer.
  engine::Transform* Model() const { return actor->transform()->GetChild(0); }
  // Waits for the load to end, for at most 5 s. Running out of time does not fail here, so it is
  // left to the checks that follow to notice it.
  void Settle() {
    Until([this] { return !loader->isLoading(); }, 5.0);
    Frames(2);
  }

  ActorController* actor = nullptr;
  ActorSkinLoader* loader = nullptr;
};

TEST_F(LookStage, TheSavedSkinReplacesThePlaceholderWithItsSkeleton) {
  EXPECT_EQ(Model()->name(), "Parkie(Clone)");
  EXPECT_TRUE(loader->IsVisible());
  for (const char* bone : {"Bn_Spine", "Bn_chest", "Bn_neck", "Bn_head", "Bn_Hand_R", "Bn_Hand_L"})
    EXPECT_NE(loader->FindBone(bone), nullptr) << bone;
  EXPECT_EQ(loader->rootBone()->name(), "Armature");
  ASSERT_TRUE(loader->skinCollier);
  // The body collider hangs on a bone of the loaded skeleton, so it moves with the spine.
  EXPECT_EQ(loader->skinCollier->transform()->parent(), loader->FindBone("Bn_Spine"));
  // The animation and the face follow the new model.
  EXPECT_EQ(actor->animation->animator->gameObject(), Model()->gameObject());
  EXPECT_NE(actor->animation->animator->GetComponent<ActorAnimationEvent>(), nullptr);
  ASSERT_TRUE(actor->face->mat);
  // The suffix shows that the actor draws with its own copy of the material; shifting the atlas on
  // a shared one would change the face of every actor using it.
  EXPECT_EQ(actor->face->mat->name(), "face (Instance)");
}

// The actor's own animator gives its punch the angry face, and the face comes back after it.
TEST_F(LookStage, ThePunchStateOfTheActorsAnimatorShowsItsFace) {
  Settle();
  ASSERT_NE(actor->action->StartAction("punch"), nullptr);
  ASSERT_TRUE(Until([this] { return actor->face->currentFaceIdx == static_cast<int>(ActorFaceIdx::Angry); }, 1.0));
  EXPECT_FALSE(actor->face->isBlinking());
  // First waits only for the angry face to go, then checks what replaced it, so a wrong face would
  // show up as such and not as a time-out.
  ASSERT_TRUE(Until([this] { return actor->face->currentFaceIdx != static_cast<int>(ActorFaceIdx::Angry); }, 3.0));
  EXPECT_EQ(actor->face->currentFaceIdx, static_cast<int>(ActorFaceIdx::Normal));
  EXPECT_TRUE(actor->face->isBlinking());
}

TEST_F(LookStage, ChangingSkinsLoadsOnlyTheLastAskedAndTheSameIdOnlyShowsAgain) {
  int changed = 0, loaded = 0, models = 0, complete = 0;
  loader->onChangeId.Add([&](const std::string&) { ++changed; });
  loader->onSkinLoaded.Add([&] { ++loaded; });
  loader->onInstantiatedModel.Add([&](engine::SceneObject*) { ++models; });
  loader->onLoadComplated.Add([&] { ++complete; });

  // Asking for the skin already worn raises no change event, but onSkinLoaded still fires, and
  // does so within the call.
  loader->ChangeSkin(loader->skinId);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(loaded, 1);

  // No frame runs between the two requests. Both count as a change of id, but only the second gets
  // a model, and the pair completes once.
  loader->ChangeSkin(ActorObj::NameToId("Bear"));
  loader->ChangeSkin(ActorObj::NameToId("Cat"));
  Settle();
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(models, 1);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(Model()->name(), "Cat(Clone)");
  EXPECT_NE(loader->FindBone("Bn_head"), nullptr);

  loader->ChangeSkin("NoSuchId");  // logged; the previous model stays and the load completes
  Settle();
  EXPECT_EQ(Model()->name(), "Cat(Clone)");
  // One completion for the pair above and one for the unknown id, so anyone waiting for a load is
  // released even when it fails.
  EXPECT_EQ(complete, 2);
  EXPECT_TRUE(loader->IsVisible());
}

// The player's own card read back at load was written by another installation: the account was
// taken over, and the actor already on screen takes the card's skin.
TEST_F(LookStage, ATakenOverAccountsCardDressesTheLocalActor) {
  ASSERT_EQ(ActorController::instance(), actor);
  ASSERT_NE(UserGs2::instance(), nullptr);
  GsFriend::PublicProfile card;
  // The suffix guarantees an id that differs from this installation's own, which is what marks the
  // card as written elsewhere.
  card.identifyID = UserGs2::instance()->identifyID + "-elsewhere";
  card.playerName = "Ann";
  card.skinId = ActorObj::NameToId("Cat");
  GsFriend::OnMyProfileLoaded(card);
  Settle();
  EXPECT_EQ(loader->skinId, card.skinId);
  EXPECT_EQ(Model()->name(), "Cat(Clone)");
}

TEST_F(LookStage, AccessoriesSitOnePerPartsPointOnTheSkinsBones) {
  const std::string sceptre = AttachmentObj::NameToId("Sceptre"), balloon = AttachmentObj::NameToId("Balloon"),
                    hat = AttachmentObj::NameToId("Hat"), crown = AttachmentObj::NameToId("Crown");
  // Sceptre and balloon belong to the same parts point. Within one list the earlier entry wins, so
  // the balloon is dropped and the hat, on another point, stays.
  loader->ChangeAttachments({sceptre, balloon, hat});
  EXPECT_EQ(loader->attachmentIds, (std::vector<std::string>{sceptre, hat}));
  Settle();
  // Worn accessories are found under the attachment root by their id, not by their readable name.
  engine::Transform* worn = loader->attachmentRoot->Find(sceptre);
  ASSERT_NE(worn, nullptr);
  // The accessory's hand bone moved onto the skin's; its own tip bone stays on it.
  engine::Transform* hand = loader->FindBone("Bn_Hand_R");
  ASSERT_EQ(hand->childCount() > 0, true);
  // The accessory's bone bears the same name as the skin's and becomes its child at a zero offset,
  // so it follows the hand exactly.
  engine::Transform* moved = hand->Find("Bn_Hand_R");
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved->Find("Sceptre_tip"), nullptr);
  EXPECT_EQ(moved->localPosition(), Vector3::zero());

  loader->ChangeAttachment(crown);  // the same parts point: replaces the hat
  loader->ChangeAttachment(crown);  // already worn: nothing
  // Where a list keeps the first of two rivals, a single change lets the newcomer win: the crown
  // takes the hat's place and the sceptre is untouched.
  EXPECT_EQ(loader->attachmentIds, (std::vector<std::string>{sceptre, crown}));
  Settle();
  EXPECT_EQ(loader->attachmentRoot->Find(hat), nullptr);

  // Taking everything off has to reach the moved bones too. They hang on the skin's hand and no
  // longer under the attachment root, so removing the accessory's object alone would leave them
  // behind.
  loader->ChangeAttachments(std::vector<std::string>{});
  Settle();
  EXPECT_TRUE(loader->attachmentIds.empty());
  EXPECT_EQ(hand->Find("Bn_Hand_R"), nullptr) << "the accessory's bones went with it";
}

TEST_F(LookStage, ASkinAndAnAccessoryAskedTogetherCompleteOnceAndTheAccessoryWaitsHidden) {
  int complete = 0;
  loader->onLoadComplated.Add([&] { ++complete; });
  std::vector<engine::Ref<engine::SceneObject>> made;
  loader->onInstantiatedModel.Add([&](engine::SceneObject* o) { made.emplace_back(o); });
  loader->ChangeSkin(ActorObj::NameToId("Robot"));
  loader->AddAttachment(AttachmentObj::NameToId("Flag"));
  // The figure is hidden as soon as something is asked for, before any frame runs, and shows again
  // once both loads are done.
  EXPECT_FALSE(loader->IsVisible());
  Settle();
  // The skin and the accessory share one load, so listeners hear of it once, when both are in
  // place.
  EXPECT_EQ(complete, 1);
  EXPECT_TRUE(loader->IsVisible());
  auto* flag = loader->attachmentRoot->Find(AttachmentObj::NameToId("Flag"));
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->gameObject()->GetComponent<ActorAttachment>()->renderer()->enabled());

  // While the figure is hidden a new accessory arrives hidden.
  loader->Visible(false);
  loader->AddAttachment(AttachmentObj::NameToId("Glasses"));
  Settle();
  auto* glasses = loader->attachmentRoot->Find(AttachmentObj::NameToId("Glasses"));
  ASSERT_NE(glasses, nullptr);
  // The accessory has a renderer of its own, so it must take over the hidden state when it
  // arrives; otherwise the glasses would float where no figure is seen.
  EXPECT_FALSE(glasses->gameObject()->GetComponent<ActorAttachment>()->renderer()->enabled());
}

TEST_F(LookStage, EveryLoadReusesTheEyeUnderTheHead) {
  ASSERT_TRUE(actor->neck);
  engine::Transform* head = loader->FindBone("Bn_head");
  ASSERT_EQ(actor->neck->eyeBone()->parent(), head);
  // Repeats the reload and adds an accessory each time, so an eye created on every load would add
  // up to several.
  for (int i = 0; i < 3; ++i) {
    loader->ReloadAttachments();
    loader->AddAttachment(AttachmentObj::NameToId("Hat"));
    Settle();
  }
  int eyes = 0;
  // Adds 1 for each direct child of the head with that name. Exactly one must be left, at the
  // offset the neck prescribes.
  for (engine::Transform* c : head->children()) eyes += c->name() == "eye";
  EXPECT_EQ(eyes, 1);
  EXPECT_EQ(actor->neck->eyeBone()->localPosition(), actor->neck->eyeLocalPoint);
}

// A target 15 degrees off the eye axis turns the head by the limit of 10, and keeps it there
// frame after frame.
TEST_F(LookStage, TheHeadHoldsItsTurnTowardATargetFrameAfterFrame) {
  ActorNeck* neck = actor->neck.get();
  ASSERT_TRUE(neck && neck->eyeBone() && neck->neckBone());
  engine::Transform* eye = neck->eyeBone();
  const Vector3 aim = engine::Quaternion::AngleAxis(15.0f, Vector3::up()) * eye->forward();
  engine::SceneObject* point = engine::SceneObject::Create("LookPoint");
  // The distance of 3 only places the point; the angle to the eye's axis is what the limit applies
  // to.
  point->transform()->position(eye->position() + aim * 3.0f);
  neck->targetMode = ActorNeck::TargetMode::Free;
  neck->target(point->transform());
  // Taken before the neck has acted on the target, so it serves as the zero from which the turn is
  // measured.
  const engine::Quaternion animated = neck->neckBone()->localRotation();
  Frames(10);
  std::vector<int> turns;
  for (int i = 0; i < 6; ++i) {
    Frames(1);
    // Rounded to whole degrees, so float noise does not matter. If the turn were added to the last
    // frame's result it would grow past 10, and if it were lost it would fall back toward 0.
    turns.push_back(static_cast<int>(std::lround(engine::Quaternion::Angle(animated, neck->neckBone()->localRotation()))));
  }
  EXPECT_EQ(turns, std::vector<int>(6, 10));
}

// ---- animator parameters ----------------------------------------------------------------------

class AnimationTest : public LookStage {
 protected:
  engine::Animator* anim() { return actor->animation->animator.get(); }
};

TEST_F(AnimationTest, ABlowSetsItsClampedDirectionAndTheDamageTrigger) {
  // The blow is passed in world space. With the actor turned by 90 degrees, the parameters only
  // come out right if they are converted back into its own frame.
  actor->transform()->rotation(Quaternion::Euler(0, 90, 0));
  // (400, 0, -300) in the actor's own frame.
  actor->animation->Mover_onBlow(actor->transform()->rotation() * Vector3(400, 0, -300));
  // Each part is divided by 200 and clamped to between -1 and 1: 400 gives 2, cut to 1, and -300
  // gives -1.5, cut to -1. The second blow stays inside the range: 100 gives 0.5 and 50 gives
  // 0.25.
  EXPECT_FLOAT_EQ(anim()->GetFloat("directionX"), 1.0f);
  EXPECT_FLOAT_EQ(anim()->GetFloat("directionY"), -1.0f);
  EXPECT_TRUE(anim()->GetBool("damage"));
  actor->animation->Mover_onBlow(actor->transform()->rotation() * Vector3(100, 0, 50));
  EXPECT_NEAR(anim()->GetFloat("directionX"), 0.5f, 1e-5f);
  EXPECT_NEAR(anim()->GetFloat("directionY"), 0.25f, 1e-5f);
}

TEST_F(AnimationTest, ALandingKeepsTheDiveAndTheDiveEndClearsItTwoFramesLater) {
  // The handlers are called directly and no real jump takes place. In the jump parameter, 4 stands
  // for the dive, 3 for a landing and 2 for a jump.
  actor->animation->Mover_onChangeDiveState(ActorMover::DiveState::Diving);
  EXPECT_EQ(anim()->GetInteger("jump"), 4);
  actor->animation->OnLanding(true);
  EXPECT_EQ(anim()->GetInteger("jump"), 4);
  actor->animation->Mover_onChangeDiveState(ActorMover::DiveState::Stoping);
  // One frame after the dive ends the 4 is still there, and after two more it is 0. Only then may
  // a landing write its 3.
  Frames(1);
  EXPECT_EQ(anim()->GetInteger("jump"), 4);
  Frames(2);
  EXPECT_EQ(anim()->GetInteger("jump"), 0);
  actor->animation->OnLanding(true);
  EXPECT_EQ(anim()->GetInteger("jump"), 3);
  actor->animation->OnJump(false);
  EXPECT_EQ(anim()->GetInteger("jump"), 2);
}

TEST_F(AnimationTest, TheStruggleFollowsTheRampageValueUntilLetGo) {
  actor->animation->Mover_onBeCaught(true);
  actor->mover->rampageValue = 3.0f;
  Frames(1);
  // 3 gives 1.0 and 1 gives 0.3; the hub decays the value meanwhile, so compare with what it is.
  const float v = actor->mover->rampageValue;
  // Makes sure the value is still well above its floor of 1, so the formula is tested where the
  // slope matters. At 2.9, for example, it gives 0.95 * 0.7 + 0.3 = 0.965.
  EXPECT_GT(v, 2.5f);
  EXPECT_NEAR(anim()->GetFloat("rampage"), (v - 1.0f) * 0.5f * 0.7f + 0.3f, 1e-5f);
  actor->animation->Mover_onBeCaught(false);
  // -1 lies outside the range of 0.3 to 1.0 used while struggling, so the animator can tell that
  // the actor is no longer held.
  EXPECT_FLOAT_EQ(anim()->GetFloat("rampage"), -1.0f);
}

TEST_F(AnimationTest, TurningOnTheSpotBlendsHalfAWalk) {
  actor->mover->enabled(false);  // the test sets the wished force itself
  // With no speed of its own, the actor owes whatever the velocity parameter shows to the turn
  // alone.
  actor->mover->_currentVectoryRate = 0.0f;
  const Vector3 forward = Facing(actor);
  // Makes the squared length of the wished force 0.1. Both cases use the same length, so only the
  // angle separates them: 45 degrees gives half a walk, 5 degrees gives none.
  const float length = std::sqrt(0.1f);
  actor->mover->tryForce = Quaternion::Euler(0, 45, 0) * forward * length;
  Frames(1);
  EXPECT_NEAR(anim()->GetFloat("velocity"), 0.5f, 1e-4f);
  actor->mover->tryForce = Quaternion::Euler(0, 5, 0) * forward * length;
  Frames(1);
  EXPECT_NEAR(anim()->GetFloat("velocity"), 0.0f, 1e-4f);
}

TEST_F(AnimationTest, TheSitModeIsAnnouncedOnlyWhenItChangesUnlessForced) {
  std::vector<int> modes;
  actor->animation->onSitModeChanged.Add([&](int m) { modes.push_back(m); });
  // The first call announces 1, the same call again is silent, the forced one announces 1 once
  // more, and lying down announces 2.
  actor->animation->OnSit(true, false);
  actor->animation->OnSit(true, false);
  actor->animation->OnSit(true, true);
  actor->animation->OnLieDown(true);
  EXPECT_EQ(modes, (std::vector<int>{1, 1, 2}));
  EXPECT_TRUE(actor->animation->IsLieDown());
  EXPECT_EQ(anim()->GetInteger("sit"), 2);
}

}  // namespace
}  // namespace actortest
