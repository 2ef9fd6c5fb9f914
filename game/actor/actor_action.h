#pragma once
// ActorAction: the actor's list of named, synchronised timeline actions (punch, emotes, the lift).
// ActorActionController: one action. The owner asks for its begin and end; the request goes
// through the actor's network facade to every copy, the owner's included, and each copy spawns,
// binds and later removes the action's template by itself. Only the owner watches the timeline
// for its end and asks for the end of the action.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/core/template.h"
#include "engine/timeline/director.h"
#include "game/network/sync_action_id.h"
#include "game/presentation/sound.h"

class ActorController;
class ActorAnimation;
class ActorInput;
class ActorSync;

class ActorActionController : public engine::Behaviour {
 public:
  using SyncActionId = Project::Networking::SyncActionId;
  static constexpr const char* kOverrideTrackName = "animationTrack (1)";

  std::function<void()> onBeginAction;
  std::function<void()> onEndAction;
  std::string actionId;
  engine::Ref<ActorController> controller;
  bool isBusy = false;
  bool isFinished = false;
  engine::Ref<engine::SceneObject> templateInstance;
  std::shared_ptr<const engine::Template> actionTemplate;
  SyncActionId syncBeginActionId;
  SyncActionId syncEndActionId;
  bool isOverrideAnimation = false;
  std::unique_ptr<Sound> _actionBaseSound;
  engine::Ref<engine::AudioSource> _audioSource;

  ActorAnimation* animation() const;
  ActorInput* input() const;
  ActorSync* sync() const;
  int syncId() const;
  bool isMine() const;
  bool isOther() const;

  void Init(const std::string& id);
  void BeginAction();
  void EndAction();
  void UpdateAction();
  void SyncBeginAction();
  void SyncEndAction();
  engine::AudioSource* GetAudio();
  static void SetMute(engine::Director* director, int index);
  void Director_played(engine::Director* director);
  void Director_stopped(engine::Director* director);

  // Overridable steps, in the order of the base's slots.
  virtual void OnInit() {}
  virtual void OnUninit() {}
  virtual void OnBeginAction();
  virtual void OnEndAction();
  virtual void OnUpdateAction() {}
  virtual void OnBeginTemplate(engine::SceneObject* instance);
  virtual void OnEndTemplate(engine::SceneObject* instance);

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnDestroy() override;

 protected:
  // The actor's root object (the hub's), or this object's root without a hub.
  engine::SceneObject* actorObject() const;
};

class ActorAction : public engine::Behaviour {
 public:
  engine::Event<const std::string&> onBeginAction;
  engine::Event<const std::string&> onEndAction;
  std::vector<engine::Ref<ActorActionController>> actionList;
  engine::Ref<engine::SceneObject> actionNode;

  template <class T>
  T* AddAction(const std::string& actionId) {
    T* action = actionNode->AddComponent<T>();
    AddAction(actionId, action);
    return action;
  }
  void AddAction(const std::string& actionId, ActorActionController* action);
  ActorActionController* Find(const std::string& actionId) const;
  bool IsActionPlaying() const;
  bool IsActionPlaying(const std::string& actionId) const;
  ActorActionController* StartAction(const std::string& actionId);
  void StopAction();
  void StopAction(const std::string& actionId);
  void UpdateActions();
  void OnBeginAction(const std::string& actionId) { onBeginAction.Invoke(actionId); }
  void OnEndAction(const std::string& actionId) { onEndAction.Invoke(actionId); }

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;
};
