/*
 * Declares the character's hub as one component that other systems reach through narrow interfaces
 * for blasts, spots, lifting, slipping, coins, targeting, the mover and the network link. Its
 * parts, events and state are public, so callers can read them directly; ownership switching, the
 * loader handlers and the waiting routines are private because their order matters. An actor
 * passes from creation through Start and the skin load to the ready state, with isSyncWait and
 * isSyncedTransform deciding how long that takes. The events carry later changes outward.
 */
#pragma once
// ActorController: the hub of one character (the local player's, a remote player's copy, a
// computer player, park staff, the tag monster). It finds its sibling parts when the actor is
// created, wires their events at start, decides which parts run on this client (only the copy
// this client owns simulates), waits until the skin is loaded and the network link has bound it
// before it counts as ready, holds the actor's match state and raises the actor's events for
// the match flow, the screens and the network link. The static instance is the local player's.
// Reactions to the world (blasts, lifting, spots, falls, coins) are in actor_reactions.cpp.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"
#include "engine/time/routine.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_neck.h"
#include "game/actor/blast_object.h"
#include "game/actor/ingame_contracts.h"
#include "game/actor/lift_target.h"
#include "game/actor/spot_object.h"
#include "game/actor/target_point.h"
#include "game/network/sync_loader_callback.h"

namespace engine {
// Forward declarations are enough for the references and pointers below; code that uses these
// types includes their headers itself.
class Collider;
class Rigidbody;
class SceneObject;
class Transform;
}  // namespace engine
namespace Project::Networking {
struct EntryPlayer;
class PhotonSyncId;
}  // namespace Project::Networking

class ActorAction;
class ActorActionLift;
class ActorAi;
class ActorAiChat;
class ActorAnimation;
class ActorEffectManager;
class ActorFace;
class ActorInput;
class ActorNavAgent;
class ActorSkinLoader;
class ActorSync;
class NamedObject;
class ParticleAction;
class PoolingSoundPlayer;
class WaypointLink;
class WaypointRoute;

// Remove an actor through its own Destroy(), not by destroying the object directly. Only Destroy()
// leads to ExitPlayer on the roster; OnDestroy merely clears the local slot and detaches from the
// carrier.
class ActorController : public engine::Behaviour,
                        public IBlastOwner,
                        public IBlastTarget,
                        public ISpotCallbacks,
                        public ITargetPoint,
                        public ILiftTarget,
                        public ISlipTarget,
                        public ICoinGetter,
                        public Project::Networking::ISyncLoaderCallback,
                        public ILookAtTarget,
                        public IngameObject::IPhysicsObject,
                        public IActorMoverOwner {
 public:
  using NetworkView = Project::Networking::NetworkView;
  using Player = Project::Networking::Player;
  using EntryPlayer = Project::Networking::EntryPlayer;  // LobbyMainConnect::EntryPlayer

  enum class FailureType : int { Default = 0, LavaDead = 1 };
  // Decides what Start does with the input's standby emotes: Emote gives the local actor the
  // user's equipped ones, Disable empties the list for any actor, and Default leaves it as it is.
  enum class StandActionType : int { Default = 0, Emote = 1, Disable = 2 };

  // One spot the actor touches (owned by the spot lists).
  struct SpotData {
    bool enable = false;
    engine::Ref<SpotObject> spot;
    engine::Vector3 spotPoint;
  };

  static inline const std::string namedName_default = "player";
  // Start writes this key into the NamedObject of an actor with isMyself set; other actors keep
  // the key they came with.
  static inline const std::string namedName_self = "selfPlayer";
  static inline const std::string namedName_monster = "monster";
  static constexpr float runningEfcSpeedRate = 0.95f;

  // ---- events ----
  engine::Event<> onReady;
  engine::Event<ActorController*> onFinished;
  engine::Event<ActorController*, FailureType> onFailure;
  engine::Event<int> onChangeRank;
  engine::Event<int> onChangeCoin;
  // Raised after the ownership switch, so a listener already finds the right parts enabled.
  engine::Event<> onSyncStart;
  engine::Event<bool> onChangeRunning;
  // Passed on from the input's timeout. Start subscribes to that only for controlled actors
  // without an AI, so the others never raise it this way.
  engine::Event<> onNoInput;
  engine::Event<> onDisappear;
  engine::Event<ActorActionLift*> onLifted;
  engine::Event<ActorActionLift*> onLiftThrow;
  engine::Event<const BlastData&> onBlast;
  // Raised on each call of scale(float), even with an unchanged value, unlike onChangeRank and
  // onChangeThinking. A carried actor can listen to its carrier here.
  engine::Event<float> onChangeScale;
  engine::Event<bool> onChangeThinking;

  // ---- designer fields ----
  engine::Ref<engine::SceneObject> landingEfc, jumpingEfc, runningEfc, stunnedEfc, splashEfc, diveEfc,
      diveExplosionEfc, disappearanceEfc, climbHitEfc;
  engine::Ref<PoolingSoundPlayer> slideSe;
  std::string fall_se = "fall";
  std::string jump_se = "jump";
  std::string climb_se = "climb";
  std::string land_s_se = "land_s";
  engine::Ref<ActorActionLift> liftAction;
  engine::Ref<ActorNeck> neck;
  // Awake looks for the agent and the AI on the first two, and SetAiMode switches those two;
  // chatAiRoot is not part of that switch.
  engine::Ref<engine::SceneObject> navAgentRoot, stateMachineRoot, chatAiRoot;
  engine::Ref<engine::SceneObject> selfCollider;
  engine::Ref<engine::Transform> centerPointNode, waistPositionNode;
  // Set these three flags before Start, which acts on them. isMyself brings the user's skin and
  // local input, isControl the roster entry, and isInstanceTarget the static slot. With isMyself
  // on and isInstanceTarget off, an actor wears the user's skin without becoming instance().
  bool isMyself = false;
  bool isControl = true;
  bool isInstanceTarget = true;
  StandActionType standActionType = StandActionType::Default;
  // When this or sitMode is already true at the start, it takes effect once the first skin is
  // loaded, through the forced replay.
  bool pupaMode = false;
  bool sitMode = false;
  bool _isDisplayUserName = true;
  engine::LayerMask obstacleLayer, playerLayer;

  // ---- sibling parts (found at creation) ----
  engine::Ref<ActorAnimation> animation;
  engine::Ref<ActorInput> input;
  // Like the other parts looked up by Awake, this is null when the object lacks the component, so
  // test it before use.
  engine::Ref<ActorMover> mover;
  engine::Ref<ActorSync> sync;
  engine::Ref<ActorAction> action;
  engine::Ref<ActorFace> face;
  engine::Ref<ActorSkinLoader> skinLoader;
  engine::Ref<engine::Rigidbody> body;
  engine::Ref<NamedObject> named;
  // Added by Awake instead of looked up, so an actor need not be set up with one.
  engine::Ref<ActorEffectManager> effect;
  engine::Ref<ActorAi> ai;
  engine::Ref<ActorAiChat> chatAi;
  engine::Ref<ActorNavAgent> agent;
  // The mover's body collider if it has one, else the first collider found among the children;
  // collider() hands it out.
  engine::Ref<engine::Collider> _collider;

  // ---- run-time state ----
  std::string _userId;
  int entryIdx = 0;
  // Holds the number that Find(int) matches. AppendSyncId creates the component when it is
  // missing.
  engine::Ref<Project::Networking::PhotonSyncId> _syncId;
  // Belongs to the loaded model, so it is replaced with each loaded skin and may be null when the
  // skin has no such bone.
  engine::Ref<engine::Transform> _centerBoneNode;
  bool isSyncWait = false;
  // ReadyWait of a synced actor does not end until this is true, so whoever binds the actor to the
  // network has to set it.
  bool isSyncedTransform = false;
  // The ready wait has ended (read by the loading screen, the match flow, the timeline bindings).
  bool isReady_ = false;
  bool isFinished = false;
  bool isClear = false;
  bool isFailure = false;
  bool startSitMode = false;
  std::shared_ptr<EntryPlayer> _entry;
  int _currentRank = 0;
  // Update clears this at its end, so a value kept here lasts no longer than until the next
  // Update.
  float _distanceTraveled = 0.0f;
  int coinCount = 0;
  int fallCount = 0;
  int fallRespawnCount = 0;
  // The last value given to scale(float). Writing the transform's scale directly changes
  // localScale() but not this.
  float _scale = 1.0f;
  bool _isThinking = false;
  // The state at the last change; Update compares against it so that onChangeRunning fires on the
  // edges.
  bool runningEfcOn = false;
  engine::Ref<WaypointLink> lastCheckPoint_;
  engine::Ref<engine::Transform> defaultParent;
  std::vector<std::shared_ptr<SpotData>> spotTypes;
  std::vector<std::shared_ptr<SpotData>> removeSpotTypes;
  bool isSpotDirty = false;
  bool _inWater = false;
  bool _isRequestOwnershiped = false;
  // Live copies, as opposed to the templates among the designer fields. Start makes the running
  // one as a child of the actor, so it moves along.
  engine::Ref<ParticleAction> instanceRunningEfc, instanceStunnedEfc, instanceDiveEfc;
  engine::RoutineHandle disappearRoutine;

  // ---- static lookups ----
  static ActorController* instance();
  static bool hasInstance();
  static ActorController* Find(const std::string& userId);
  static ActorController* Find(int syncId);

  // ---- identity and display ----
  const std::string& userId() const { return _userId; }
  // Stores the text and nothing more. Start derives the sync id and the roster entry from it, so
  // set it earlier; a later change leaves syncId() as it was.
  void userId(const std::string& value) { _userId = value; }
  bool isDisplayUserName() const { return _isDisplayUserName; }
  void isDisplayUserName(bool value) { _isDisplayUserName = value; }
  std::string displayUserId() const;
  std::string shortUserId() const;
  bool activeSelf() const override;
  std::string namedName() const override;
  // The actor's room entry and what it shows of it (the entry's card, else the skin's display; the
  // rank index counts a dropped entry behind the rest). The entries are the room hub's, so these
  // are defined with it (game/room_hub/actor_room_entry.cpp); the actor itself never reads them.
  EntryPlayer* entry();
  std::string playerName();
  std::string skinIcon();
  std::string GetDefaultSkinName() const;
  std::string GetDefaultSkinIcon() const;
  int currentRank() const { return _currentRank; }
  void currentRank(int value);
  int rankIndex();
  float distanceTraveled();
  // Failure alone ends this: an actor that has finished still counts as alive.
  bool isAlive() const override { return !isFailure; }
  bool isSync() const;
  bool isMine() const override;
  bool IsNpc() const { return static_cast<bool>(ai); }
  // An actor with an empty id gets neither a hashed sync id nor a roster entry from Start.
  bool IsEntryUser() const { return !_userId.empty(); }
  bool IsPupaMode() const { return pupaMode; }
  bool IsThinking() const { return _isThinking; }
  bool IsActionPlaying() const override;
  // Already true when onReady is raised. A finished skin load on an active actor starts the wait
  // again, so onReady can come more than once, and a listener added late should check this first.
  bool isReady() const override { return isReady_; }
  // Changes the flag alone: onReady is not raised, and the mover and the input keep their state.
  void isReady(bool value) { isReady_ = value; }

  // ---- geometry ----
  engine::Vector3 centerPoint() const override;
  void centerPoint(engine::Vector3 value) override;
  engine::Vector3 upperPoint() const;
  engine::Vector3 lowerPoint() const;
  float localScale() const;
  engine::Vector3 waightPoint() const;
  engine::Transform* rootBone() const;
  float scale() const { return _scale; }
  void scale(float value);
  void SetPosition(engine::Transform* point, engine::Vector3 offset, bool resetCamera);
  void SetGoalPosition();

  // ---- commands ----
  void SetSitMode(bool enable, bool isForce);
  void SetPupaMode(bool enable, bool isForce);
  void SetThinking(bool enable);
  void SetAiMode(bool enable);
  void RequestOwnership();
  // Passing 0 only ensures that the component exists; another value replaces the current id.
  void AppendSyncId(int newId);
  void LoadUserSkins();
  void PlaySe(const std::string& soundName);
  void OnChangeRunning(bool isOn);
  void Destroy() override;
  void OnPreDestroy();
  void BecomeOwnership(engine::SceneObject* target);

  // ---- match outcome ----
  void OnFinished();
  void OnFailure(FailureType failureType);
  void OnTimeup();
  void Retry();
  void OnRespawn(float freezeTime);

  // ---- spots ----
  bool InSpot(SpotObject::SpotType type) const;
  std::vector<std::shared_ptr<SpotData>> FindSpots(SpotObject::SpotType type) const;
  std::shared_ptr<SpotData> FindSpot(SpotObject* spot, bool isCreate);
  void RemoveSpot(SpotObject* spot);
  std::shared_ptr<SpotData> GetHighestSpot(SpotObject::SpotType type) const;
  bool inWater() const { return _inWater; }
  bool inUnderWater() const;
  void UpdateSpots();

  // ---- check points ----
  void UpdateCheckPoint();
  WaypointLink* lastCheckPoint() const { return lastCheckPoint_.get(); }
  void lastCheckPoint(WaypointLink* value);
  WaypointRoute* respawnPoints() const;

  // ---- mover and animation reactions (also called by the network link on remote copies) ----
  void Mover_onLanding(bool isImpact);
  void Mover_onJump(bool selfJump);
  void Mover_onFall();
  void Mover_onParalysis(bool enable);
  void Mover_onChangeDiveState(ActorMover::DiveState state);
  void Mover_onChangeClimbState(ActorMover::ClimbState state);
  void Animation_onAnimatorAction(const std::string& actionName);
  void Animation_onSitModeChanged(int mode);

  // ---- IBlastOwner / IBlastTarget ----
  void OnBlastOwnerWillBlast(IBlastTarget* target, BlastData& blast) override;
  void OnBlast(const BlastData& blast) override;
  // Answers the interface with the component's own object. The qualified name is required, as a
  // plain call would call this override again without end.
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  engine::Collider* collider() const override { return _collider.get(); }
  std::string blastObjectName() const override { return namedName(); }

  // ---- ISpotCallbacks ----
  void OnSpotEnter(SpotObject* spot, engine::Vector3 point) override;
  void OnSpotExit(SpotObject* spot, engine::Vector3 point) override;

  // ---- ITargetPoint ----
  bool GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint displayPoint,
                            engine::Vector3& position) const override;

  // ---- ILiftTarget ----
  bool OnLiftUp(ActorActionLift* owner, engine::Transform* parent) override;
  void OnLifted(ActorActionLift* owner) override;
  void OnLiftThrow(ActorActionLift* owner, engine::Vector3 position, engine::Vector3 force) override;
  void OnLiftRelease(ActorActionLift* owner) override;
  float weight() const override;
  bool isBeingCaught() const override;
  int32_t syncId() const override;
  ThrowItem::UsageType usageType() const override { return ThrowItem::UsageType::Throw; }

  // ---- ISlipTarget / ICoinGetter ----
  void OnSlip(float slipPower) override;
  void OnAddCoin() override;

  // ---- ISyncLoaderCallback ----
  void OnSyncStart(NetworkView* view) override;
  void OnSyncEnd() override;
  void OnSyncSwitchOwner(NetworkView* view) override;
  // The interface asks for it, but the actor has nothing to do when another player joins.
  void OnSyncPlayerEntered(const Player& player) override { (void)player; }

  // ---- ILookAtTarget ----
  engine::Transform* GetLookAtTargetBone() override;

  // ---- lifecycle ----
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  // True means this client runs the actor: without a sync part and after the link has ended, that
  // is the case.
  void OnSwitchOwner(bool enable);
  void SkinLoader_onSkinLoaded();
  void SkinLoader_onLoadComplated();
  void Input_onTimeout();
  void Carrier_onChangeScale(float value);
  void RetryReset();
  void SetNeckWeight(float weight);
  ParticleAction* SpawnEffect(engine::SceneObject* effectTemplate, engine::Vector3 position,
                              engine::Quaternion rotation);
  engine::Routine ReadyWait();
  engine::Routine FallRoutine();
  engine::Routine DisappearRoutine(float delay);
  engine::Routine DestroyRoutine();
  engine::Routine ClimbGrabEffect(float delay);

  // Kept so that OnDestroy can detach from the carrier's onChangeScale.
  engine::Ref<ActorController> carrier_;
  // Kept so that a newly finished load can stop the wait before it starts another.
  engine::RoutineHandle readyRoutine_;
};

// A value added to the enum needs its name added here as well; the same goes for the list below.
ENGINE_ENUM_NAMES(ActorController::FailureType, {ActorController::FailureType::Default, "Default"},
                  {ActorController::FailureType::LavaDead, "LavaDead"});
ENGINE_ENUM_NAMES(ActorController::StandActionType, {ActorController::StandActionType::Default, "Default"},
                  {ActorController::StandActionType::Emote, "Emote"},
                  {ActorController::StandActionType::Disable, "Disable"});
