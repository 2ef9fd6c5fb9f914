// Animator-state helpers: state scripts that call the owner, set parameters and blend layer
// weights, the scene-wired parameter setter and the bone pinning after animation.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_listener.h"
#include "engine/render/camera.h"
#include "engine/core/engine.h"
#include "game/presentation/adjust_bone_position.h"
#include "game/core/pool_manger.h"
#include "game/presentation/animator_state_helpers.h"
#include "game/presentation/animator_state_sound.h"
#include "game/presentation/audio_listener_selector.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/animator_value_setter.h"

using namespace engine;

namespace {

// Base layer: idle <-> act on "go". Upper: rest <-> wave on "go" (0.3 s blend), wave blends its
// layer in. Lower: sit (out of the entry transition) sets its weight once the blend is over.
const char* kController = R"({
  "parameters": [
    {"name": "go", "type": "Bool"}, {"name": "count", "type": "Int"}, {"name": "mood", "type": "Float"},
    {"name": "happy", "type": "Bool"}
  ],
  "layers": [
    {"name": "Base Layer", "defaultState": "idle", "states": [
      {"name": "idle", "transitions": [{"to": "act", "conditions": [{"parameter": "go", "mode": "If"}]}]},
      {"name": "act", "behaviours": [
         {"type": "AnimatorStateAction", "actionName": "punch"},
         {"type": "AnimatorStateChangeProperty", "propertyId": "count", "propertyType": "Integer", "intValue": 7},
         {"type": "AnimatorStateChangeProperty", "propertyId": "happy", "propertyType": "Bool", "updateTiming": "Exit",
          "boolValue": true},
         {"type": "AnimatorStateChangeProperty", "propertyId": "mood", "propertyType": "None", "floatValue": 3},
         {"type": "AnimatorStateChangeProperty", "propertyId": "", "propertyType": "Float", "floatValue": 3}],
       "transitions": [{"to": "idle", "conditions": [{"parameter": "go", "mode": "IfNot"}]}]}]},
    {"name": "Upper", "weight": 0, "defaultState": "rest", "states": [
      {"name": "rest", "transitions": [{"to": "wave", "duration": 0.3, "conditions": [{"parameter": "go", "mode": "If"}]}]},
      {"name": "wave", "behaviours": [
         {"type": "AnimatorStateLayer", "updateTiming": "Enter", "layerWeight": 1, "transitionTime": 0.5}],
       "transitions": [{"to": "rest", "conditions": [{"parameter": "go", "mode": "IfNot"}]}]}]},
    {"name": "Lower", "weight": 0, "defaultState": "stand", "states": [
      {"name": "stand", "transitions": [{"to": "sit", "duration": 0.3, "conditions": [{"parameter": "go", "mode": "If"}]}]},
      {"name": "sit", "behaviours": [
         {"type": "AnimatorStateLayer", "updateTiming": "OutTransition", "layerWeight": 0.7},
         {"type": "AnimatorStateLayer", "updateTiming": "Exit", "layerWeight": -1}],
       "transitions": [{"to": "stand", "conditions": [{"parameter": "go", "mode": "IfNot"}]}]}]}
  ]
})";

// Stands in for a character script. AnimatorStateAction looks for an IAnimatorActionCallback above
// the animator and calls it with the action name; the names are kept in call order, so a repeated
// call would show up as an extra entry.
class Owner : public Behaviour, public IAnimatorActionCallback {
 public:
  std::vector<std::string> actions;
  void OnCallAction(const std::string& name) override { actions.push_back(name); }
};

// Puts the callback owner on the parent "Actor" and the animator on the child "Body", so the tests
// also cover the search up the hierarchy. The raw pointers do not own anything; the objects belong
// to the scene kept by rt.
class StateScripts : public ::testing::Test {
 protected:
  // A step lasts 0.1 s, which the expected numbers below depend on: a 0.3 s blend takes three
  // steps and a 0.5 s layer transition five.
  StateScripts() : rt(Runtime::Options{0.1}) {
    SceneObject* actor = SceneObject::Create("Actor");
    owner = actor->AddComponent<Owner>();
    SceneObject* body = SceneObject::Create("Body", actor->transform());
    animator = body->AddComponent<Animator>();
    auto c = AnimatorController::FromJson(Json::parse(kController), "helpers");
    // ASSERT_TRUE cannot be used in a constructor because it returns from the function. The
    // failure is recorded here and the next line keeps value() from being read on a failed result.
    EXPECT_TRUE(c.ok()) << c.error();
    if (c.ok()) animator->runtimeAnimatorController(c.value());
  }
  // The base layer's transitions give no duration, so tests may expect the new state after a
  // single step. The other two layers blend for 0.3 s when entering.
  bool In(const char* state, int layer = 0) const { return animator->GetCurrentAnimatorStateInfo(layer).IsName(state); }
  Runtime rt;
  Owner* owner = nullptr;
  Animator* animator = nullptr;
};

TEST_F(StateScripts, EnteringAndLeavingSetParametersAndCallTheOwner) {
  rt.Step();
  // The value 1 differs from the 3 that both ignored scripts carry, so a write by either of them
  // would be noticed below.
  animator->SetFloat("mood", 1.0f);
  animator->SetBool("go", true);
  rt.Step();
  ASSERT_TRUE(In("act"));
  EXPECT_EQ(owner->actions, (std::vector<std::string>{"punch"}));
  EXPECT_EQ(animator->GetInteger("count"), 7);
  EXPECT_FALSE(animator->GetBool("happy"));  // on exit only
  EXPECT_FLOAT_EQ(animator->GetFloat("mood"), 1.0f);  // type None and an empty name set nothing
  // Leaving "act" runs the script with Exit timing, which is the one that sets "happy".
  animator->SetBool("go", false);
  rt.Step();
  EXPECT_TRUE(In("idle"));
  EXPECT_TRUE(animator->GetBool("happy"));
}

// The layer weight is driven by the script's own transitionTime of 0.5 s, not by the 0.3 s state
// blend. It already moves in the step that starts the blend.
TEST_F(StateScripts, LayerBlendsInOverItsTransitionTimeFromWhereverItStarts) {
  rt.Step();
  animator->SetBool("go", true);
  std::vector<float> weights;
  for (int i = 0; i < 7; ++i) {
    rt.Step();
    weights.push_back(animator->GetLayerWeight(1));
  }
  // From 0 to 1 in 0.5 s at 0.1 s a step gives 0.1 / 0.5 = 0.2 per step. The target is reached on
  // the fifth step and the last two samples check that it holds without overshooting.
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(weights[static_cast<std::size_t>(i)], expected[i], 1e-4f) << i;

  animator->SetBool("go", false);
  // "wave" must be left before the weight is changed by hand, so that the next "go" counts as a
  // new entry and the blend starts from the new value.
  rt.RunFrames(3);
  animator->SetLayerWeight(1, 0.5f);
  animator->SetBool("go", true);
  weights.clear();
  for (int i = 0; i < 6; ++i) {
    rt.Step();
    weights.push_back(animator->GetLayerWeight(1));
  }
  // The time is fixed and the speed follows from the distance: (1 - 0.5) * 0.1 / 0.5 = 0.1 per
  // step, so starting at 0.5 again takes five steps.
  const float fromHalf[] = {0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f};  // 0.5 s again
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(weights[static_cast<std::size_t>(i)], fromHalf[i], 1e-4f) << i;
}

// OutTransition timing waits until the blend into the state has ended, then writes the weight in
// one go. The manual values set in between reveal whether the script writes again while the state
// goes on.
TEST_F(StateScripts, OutTransitionAppliesOnceAfterTheEntryBlendPerEntry) {
  rt.Step();
  animator->SetBool("go", true);
  rt.Step();  // the 0.3 s blend into "sit" begins
  EXPECT_TRUE(animator->IsInTransition(2));
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(2), 0.0f);
  // Five more steps outlast what is left of the three-step blend, so the script has had its turn.
  rt.RunFor(0.5);
  EXPECT_FALSE(animator->IsInTransition(2));
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(2), 0.7f);
  // A value other than 0.7 is needed here; if the script wrote on each update, it would be
  // overwritten during the next five steps.
  animator->SetLayerWeight(2, 0.2f);
  rt.RunFor(0.5);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(2), 0.2f);  // once per entry; -1 on exit changes nothing later
  animator->SetBool("go", false);
  rt.RunFor(0.5);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(2), 0.2f);
  animator->SetBool("go", true);
  rt.RunFor(0.6);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(2), 0.7f);  // entered again: applied again
}

// The owner is destroyed before the first step, so it is already gone when "act" is entered. The
// state change itself must not depend on finding one.
TEST_F(StateScripts, ActionsNeedAnOwnerAboveTheAnimator) {
  DestroyImmediate(owner);
  rt.Step();
  animator->SetBool("go", true);
  rt.Step();
  EXPECT_TRUE(In("act"));  // no owner: the action is skipped
  EXPECT_EQ(AnimatorStateAction::GetOwner(*animator), nullptr);
}

TEST(ValueSetter, SetsTheNamedParameterOfTheAnimatorBelow) {
  Runtime rt;
  SceneObject* root = SceneObject::Create("Gimmick");
  // The object stays inactive while it is put together, so its components start up with the child
  // animator and its controller already in place.
  root->SetActive(false);
  SceneObject* model = SceneObject::Create("Model", root->transform());
  auto* a = model->AddComponent<Animator>();
  auto c = AnimatorController::FromJson(Json::parse(kController), "helpers");
  ASSERT_TRUE(c.ok());
  a->runtimeAnimatorController(c.value());
  auto* setter = root->AddComponent<AnimatorValueSetter>();
  root->SetActive(true);
  ASSERT_EQ(setter->animator.get(), a);
  // One setter serves three parameters because the key is read at the time of the call. The
  // results can be read back at once, with no step in between.
  setter->key = "count";
  setter->SetInt(4);
  setter->key = "go";
  setter->SetBool(true);
  setter->key = "mood";
  setter->SetFloat(0.25f);
  EXPECT_EQ(a->GetInteger("count"), 4);
  EXPECT_TRUE(a->GetBool("go"));
  EXPECT_FLOAT_EQ(a->GetFloat("mood"), 0.25f);
  auto* lonely = SceneObject::Create("Lonely")->AddComponent<AnimatorValueSetter>();
  lonely->SetInt(1);  // no animator: nothing
}

// The rest offsets are those the bones have when the component becomes active: (0, 1, 0) for the
// hips and (0, 0.5, 0) for the spine. Later local positions are put back to them during a step,
// while rotations are left alone.
TEST(AdjustBones, BonesKeepTheirRestOffsetsWhateverTheAnimationMoves) {
  Runtime rt;
  SceneObject* character = SceneObject::Create("Character");
  character->SetActive(false);
  character->transform()->SetPositionAndRotation({10, 0, 0}, Quaternion::Euler(0, 90, 0));
  character->AddComponent<Animator>();
  Transform* hips = SceneObject::Create("Hips", character->transform())->transform();
  hips->localPosition({0, 1, 0});
  Transform* spine = SceneObject::Create("Spine", hips)->transform();
  spine->localPosition({0, 0.5f, 0});
  auto* adjust = character->AddComponent<AdjustBonePosition>();
  // The bone list has to be filled before activation, since that is when the offsets are taken.
  // Its order also gives the indices that indexOf returns, with -1 for a name not in the list.
  adjust->boneTransforms = {hips, spine};
  character->SetActive(true);
  EXPECT_EQ(adjust->indexOf("Spine"), 1);
  EXPECT_EQ(adjust->indexOf("Tail"), -1);

  // The animator has no controller, so these direct writes play the part of the animation.
  hips->localPosition({0.3f, 1, 0.2f});  // the animation slides the hips
  spine->localPosition({0, 0.6f, 0});
  hips->localRotation(Quaternion::Euler(0, 0, 90));  // rotations stay as animated
  rt.Step();
  // The hips' offset (0, 1, 0) lies on the character's turning axis, so the 90 degree turn does
  // not move it: (10, 0, 0) + (0, 1, 0) = (10, 1, 0).
  EXPECT_EQ(hips->position(), Vector3(10, 1, 0));
  EXPECT_EQ(hips->localPosition(), Vector3(0, 1, 0));
  EXPECT_EQ(spine->localPosition(), Vector3(0, 0.5f, 0));
  EXPECT_EQ(hips->localRotation(), Quaternion::Euler(0, 0, 90));
}

TEST(StateSound, PlaysAtTheCharacterThroughThePoolWhenAListenerIsInRange) {
  Runtime rt(Runtime::Options{0.1});
  auto c = AnimatorController::FromJson(Json::parse(R"({"parameters": [{"name": "go", "type": "Bool"}],
    "layers": [{"name": "Base Layer", "defaultState": "idle", "states": [
      {"name": "idle", "transitions": [{"to": "swing", "conditions": [{"parameter": "go", "mode": "If"}]}]},
      {"name": "swing", "behaviours": [{"type": "AnimatorStateSound", "soundName": "swing"}],
       "transitions": [{"to": "idle", "conditions": [{"parameter": "go", "mode": "IfNot"}]}]}]}]})"),
                                        "sound");
  ASSERT_TRUE(c.ok()) << c.error();
  SceneObject* actor = SceneObject::Create("Actor");
  actor->transform()->position({3, 0, 0});
  auto* animator = actor->AddComponent<Animator>();
  animator->runtimeAnimatorController(c.value());
  // Two frames in and two frames out make each call a fresh entry into "swing", which is what
  // triggers the sound.
  auto swingOnce = [&] {
    animator->SetBool("go", true);
    rt.RunFrames(2);
    animator->SetBool("go", false);
    rt.RunFrames(2);
  };
  // Pool slots can hold a reference to a destroyed source, so each one is tested before it is
  // asked whether it plays.
  auto playing = [] {
    int n = 0;
    for (auto& h : PoolAudioDepot::GetAudioPool()->poolHolders)
      for (auto& s : h.instanceObjects) n += s && s->isPlaying() ? 1 : 0;
    return n;
  };

  swingOnce();  // no audio manager yet: nothing, and nothing remembered
  // The same script instance is checked through the rest of the test, so this pointer shows how
  // its remembered sound changes.
  auto* script = animator->GetBehaviour<AnimatorStateSound>();
  ASSERT_NE(script, nullptr);
  EXPECT_FALSE(script->sound);

  SceneObject* managerObj = SceneObject::Create("AudioManager");
  managerObj->SetActive(false);
  auto* manager = managerObj->AddComponent<AudioManager>();
  AudioManager::AudioHolder sfx;
  sfx.type = AudioType::SFX;
  Sound swing;
  swing.name = "swing";
  // Five seconds is far longer than the 0.4 s that swingOnce runs, so a sound that was started is
  // still playing when it is counted. push_back copies, so the fields are set first.
  swing.clip = AudioClip::CreateWithLength("swing", 5.0f);
  sfx.sounds.push_back(swing);
  manager->audios.push_back(sfx);
  AudioManager::AudioHolder ui;  // the pooled sources take the interface category's output
  ui.type = AudioType::UI;
  manager->audios.push_back(ui);
  managerObj->SetActive(true);

  SceneObject* ears = SceneObject::Create("Ears");
  ears->SetActive(false);
  ears->AddComponent<Camera>();
  ears->AddComponent<AudioListener>();
  ears->AddComponent<AudioListenerEntry>();
  ears->transform()->position({40, 0, 0});  // beyond the 20 m default range
  ears->SetActive(true);
  // The step lets the listener selection pick up the new entry before a sound is asked for.
  rt.Step();
  swingOnce();
  // Looking up the sound and testing the range are separate: the listener is 40 - 3 = 37 m away,
  // so the sound is found and remembered but not played.
  ASSERT_TRUE(script->sound);
  EXPECT_EQ(script->sound->name, "swing");
  EXPECT_EQ(playing(), 0);  // dropped: no listener in range

  // The distance is now 3 m, inside the 20 m range, and the next entry into the state plays.
  ears->transform()->position({0, 0, 0});
  swingOnce();
  ASSERT_EQ(playing(), 1);
  for (auto& h : PoolAudioDepot::GetAudioPool()->poolHolders)
    for (auto& s : h.instanceObjects) EXPECT_EQ(s->transform()->position(), Vector3(3, 0, 0));

  // The script's reference does not keep the sound alive, so it reads as empty as soon as the
  // manager is gone.
  DestroyImmediate(managerObj);
  EXPECT_FALSE(script->sound);  // the kept sound goes with its manager
}

}  // namespace
