/*
 * Runs an actor's named actions: ActorAction keeps one controller per id and polls the list on
 * each Update, while a controller spawns a template under itself, binds its timeline's tracks to
 * the actor and later destroys it. Begin and end go out as requests through the actor's ActorSync
 * and come back as SyncBeginAction and SyncEndAction, which do the work; without an ActorSync they
 * are called directly. A stopped timeline merely sets isFinished, and the next UpdateAction turns
 * that flag into the end request. Init has to run before BeginAction, because it builds the ids
 * that the requests carry and registers their handlers.
 */
#include "game/actor/actor_action.h"

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_sync.h"
#include "game/core/transform_helper.h"
#include "game/playerdata/collection_data.h"
#include "game/presentation/audio_manager.h"

ENGINE_REGISTER_COMPONENT(ActorAction, "ActorAction");
ENGINE_REGISTER_COMPONENT(ActorActionController, "ActorActionController");

// ---- ActorActionController ----------------------------------------------------------------------

void ActorActionController::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("actionId", actionId);
}

void ActorActionController::Awake() { controller = GetComponentInParent<ActorController>(true); }

void ActorActionController::OnDestroy() { OnUninit(); }

ActorAnimation* ActorActionController::animation() const {
  ActorController* c = controller.get();
  return c ? c->animation.get() : nullptr;
}
ActorInput* ActorActionController::input() const {
  ActorController* c = controller.get();
  return c ? c->input.get() : nullptr;
}
ActorSync* ActorActionController::sync() const {
  ActorController* c = controller.get();
  return c ? c->sync.get() : nullptr;
}
int ActorActionController::syncId() const {
  ActorController* c = controller.get();
  return c ? c->syncId() : 0;
}
// An actor without an ActorSync counts as its own, so steps kept for the owner still run for it;
// isOther then gives false.
bool ActorActionController::isMine() const {
  ActorSync* s = sync();
  return !s || s->isMine();
}
bool ActorActionController::isOther() const {
  ActorSync* s = sync();
  return s && s->isOther();
}

// Without a controller the topmost object above this one stands in, so callers can use the result
// without a null test.
engine::SceneObject* ActorActionController::actorObject() const {
  ActorController* c = controller.get();
  return c ? c->gameObject() : transform()->root()->gameObject();
}

// Builds the two ids from a prefix plus the action id, so "punch" gives "SyncBeginAction.punch"
// and "SyncEndAction.punch", with the ActorSync's transform as root where there is one.
void ActorActionController::Init(const std::string& id) {
  actionId = id;
  ActorSync* s = sync();
  const engine::Transform* root = s ? s->transform() : actorObject()->transform();
  syncBeginActionId = SyncActionId(transform(), "SyncBeginAction." + id, root);
  syncEndActionId = SyncActionId(transform(), "SyncEndAction." + id, root);
  if (s) {
    // The handlers hold a Ref and test it at call time rather than keeping a bare this, since the
    // registration can outlive this component.
    engine::Ref<ActorActionController> self(this);
    s->RegisterSyncAction(
        [self] {
          if (ActorActionController* a = self.get()) a->SyncBeginAction();
        },
        syncBeginActionId);
    s->RegisterSyncAction(
        [self] {
          if (ActorActionController* a = self.get()) a->SyncEndAction();
        },
        syncEndActionId);
  }
  // Runs last, so an override can already use actionId and both sync ids.
  OnInit();
}

void ActorActionController::BeginAction() {
  if (ActorSync* s = sync()) s->RequestSyncAction(syncBeginActionId);
  else SyncBeginAction();
  // The owner reports the action as playing before the request comes back.
  isBusy = true;
  isFinished = false;
}

void ActorActionController::EndAction() {
  // Cleared before the request goes out: isBusy stays true until SyncEndAction runs, and a flag
  // left set would make UpdateAction send the end again on each frame of the wait.
  isFinished = false;
  if (ActorSync* s = sync()) s->RequestSyncAction(syncEndActionId);
  else SyncEndAction();
}

// An idle controller does nothing here. On the frame that sees isFinished, the end is requested in
// place of OnUpdateAction.
void ActorActionController::UpdateAction() {
  if (!isBusy) return;
  if (isFinished) EndAction();
  else OnUpdateAction();
}

// The flags change before the hook and the callback, so both already see the action as busy.
void ActorActionController::SyncBeginAction() {
  isBusy = true;
  isFinished = false;
  OnBeginAction();
  if (onBeginAction) onBeginAction();
}

// isBusy drops before the hook and the callback run. A handler that starts another action from
// here therefore finds this one free, and StopAction passes over it.
void ActorActionController::SyncEndAction() {
  isBusy = false;
  isFinished = false;
  OnEndAction();
  if (onEndAction) onEndAction();
}

void ActorActionController::OnBeginAction() {
  if (!actionTemplate) {
    auto* asset = CollectionData::instance().actionCollection.Find<TemplateAsset>(actionId);
    if (!asset) {
      engine::Log::Warning("ActorActionController.OnBeginAction > no action template: " + actionId);
      return;
    }
    // Kept in actionTemplate, so later begins skip both the lookup and the load.
    actionTemplate = engine::Resources::LoadTemplate(asset->path);
    if (!actionTemplate) return;
  }
  engine::SceneObject* instance = engine::Instantiate(*actionTemplate, transform());
  if (!instance) return;
  // The instance takes the layer of the actor's root object rather than the one stored in the
  // template.
  Transform_Helper::SetLayer(instance->transform(), actorObject()->layer());
  OnBeginTemplate(instance);
  templateInstance = instance;
}

void ActorActionController::OnEndAction() {
  engine::SceneObject* instance = templateInstance.get();
  if (!instance) {
    templateInstance = nullptr;
    return;
  }
  // The stop handler is removed before the instance is destroyed, so a stop raised by the
  // destruction cannot set isFinished on an action that has already ended.
  OnEndTemplate(instance);
  engine::Destroy(instance);
  templateInstance = nullptr;
}

// Tracks are matched by stream name, and a name not listed here keeps the binding it had. A
// missing animation, face or audio part binds null instead of breaking off the loop.
void ActorActionController::OnBeginTemplate(engine::SceneObject* instance) {
  auto* director = instance->GetComponentInChildren<engine::Director>(true);
  if (!director) return;
  director->stopped.Add(this, &ActorActionController::Director_stopped);
  if (auto asset = director->playableAsset()) {
    ActorAnimation* anim = animation();
    engine::Animator* animator = anim ? anim->animator.get() : nullptr;
    ActorController* c = controller.get();
    for (const engine::PlayableBinding& output : asset->outputs()) {
      const std::string& name = output.streamName;
      if (name == "animationTrack") {
        director->SetGenericBinding(name, animator);
      } else if (name == kOverrideTrackName) {
        director->SetGenericBinding(name, animator);
        isOverrideAnimation = true;
      } else if (name == "faceTrack") {
        director->SetGenericBinding(name, c ? c->face.get() : nullptr);
      } else if (name == "Audio Track") {
        director->SetGenericBinding(name, GetAudio());
      }
    }
  }
  // Has to follow the loop, which sets the isOverrideAnimation flag that this call reads.
  Director_played(director);
}

void ActorActionController::OnEndTemplate(engine::SceneObject* instance) {
  if (auto* director = instance->GetComponentInChildren<engine::Director>(true))
    director->stopped.Remove(this, &ActorActionController::Director_stopped);
}

// With an override track present, one of the first two outputs loses its target: output 0 while
// the actor sits or lies, output 1 otherwise. An actor without an animation part is treated as
// standing.
void ActorActionController::Director_played(engine::Director* director) {
  if (!isOverrideAnimation) return;
  ActorAnimation* anim = animation();
  bool seatedOrLying = anim && (anim->IsSit() || anim->IsLieDown());
  SetMute(director, seatedOrLying ? 0 : 1);
}

// Silences an output by taking away its target. An invalid graph, an index outside 0 to
// outputCount - 1, or an output that is not an animation track leaves everything as it is.
void ActorActionController::SetMute(engine::Director* director, int index) {
  if (!director || !director->graphValid()) return;
  if (index < 0 || index >= director->outputCount()) return;
  if (director->GetOutput(index).kind != engine::TrackKind::Animation) return;
  director->SetOutputTarget(index, nullptr);
}

// Just raises the flag; UpdateAction sends the end request on its next poll, outside the
// director's callback.
void ActorActionController::Director_stopped(engine::Director*) { isFinished = true; }

// The sound and its source are made on first use and then reused. While no AudioManager exists the
// result is null, and the next call tries again.
engine::AudioSource* ActorActionController::GetAudio() {
  if (!_actionBaseSound) _actionBaseSound = std::make_unique<Sound>();
  if (!_audioSource && AudioManager::instance())
    _audioSource = AudioManager::AddSource(*_actionBaseSound, AudioType::SFX, gameObject(), true);
  return _audioSource.get();
}

// ---- ActorAction --------------------------------------------------------------------------------

void ActorAction::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("actionNode", actionNode);
}

void ActorAction::Awake() {
  // A node already set through the actionNode field is kept. The template form of AddAction adds
  // its component to this node, so it needs the node to exist.
  if (!actionNode) actionNode = engine::SceneObject::Create("actions", transform());
}

void ActorAction::AddAction(const std::string& actionId, ActorActionController* action) {
  if (!action) return;
  // One controller per id: a special action added under an id the catalogue already gave a plain
  // controller (the lift) takes its place, so that starting the id starts the special one.
  for (auto it = actionList.begin(); it != actionList.end(); ++it) {
    ActorActionController* earlier = it->get();
    if (earlier && earlier != action && earlier->actionId == actionId) {
      actionList.erase(it);
      engine::Destroy(earlier);
      break;
    }
  }
  action->Init(actionId);
  engine::Ref<ActorAction> self(this);
  // The id is captured by value and the owner through a Ref, so the callback depends on neither
  // the caller's string nor this object's lifetime.
  action->onBeginAction = [self, actionId] {
    if (ActorAction* a = self.get()) a->OnBeginAction(actionId);
  };
  action->onEndAction = [self, actionId] {
    if (ActorAction* a = self.get()) a->OnEndAction(actionId);
  };
  actionList.emplace_back(action);
}

ActorActionController* ActorAction::Find(const std::string& actionId) const {
  for (const auto& a : actionList)
    if (ActorActionController* c = a.get(); c && c->actionId == actionId) return c;
  return nullptr;
}

bool ActorAction::IsActionPlaying() const {
  for (const auto& a : actionList)
    if (ActorActionController* c = a.get(); c && c->isBusy) return true;
  return false;
}

bool ActorAction::IsActionPlaying(const std::string& actionId) const {
  ActorActionController* c = Find(actionId);
  return c && c->isBusy;
}

// An unknown id returns null before anything is stopped, so a wrong name leaves the running action
// alone. With "punch" busy, starting "lift" first requests the end of "punch" and then the begin
// of "lift"; starting "punch" again ends and restarts it.
ActorActionController* ActorAction::StartAction(const std::string& actionId) {
  ActorActionController* c = Find(actionId);
  if (!c) return nullptr;
  StopAction();
  c->BeginAction();
  return c;
}

// Ends the first busy action found and returns, which suffices while actions are started through
// StartAction. Returning straight after EndAction also means that a handler changing the list
// cannot upset this loop.
void ActorAction::StopAction() {
  for (const auto& a : actionList) {
    if (ActorActionController* c = a.get(); c && c->isBusy) {
      c->EndAction();
      return;
    }
  }
}

void ActorAction::StopAction(const std::string& actionId) {
  if (ActorActionController* c = Find(actionId)) c->EndAction();
}

void ActorAction::UpdateActions() {
  // A copy: an action's end may start another, which changes nothing in the list but keeps
  // iteration safe should a handler add one.
  auto list = actionList;
  for (const auto& a : list)
    if (ActorActionController* c = a.get()) c->UpdateAction();
}

void ActorAction::Update() { UpdateActions(); }
