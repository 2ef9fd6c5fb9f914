/*
 * Takes over the start of the timeline so that it does not begin by itself before its tracks are
 * bound. Awake saves and switches off the director's own autoplay, Start calls MakeBinds at once
 * or through WaitBind, and AutoPlay then starts the director if it was set to play by itself.
 * Later enables go straight to AutoPlay, and the director's stop is passed on through onFinished.
 */
#include "game/actor/playable_binder.h"

#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_face.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(PlayableBinder, "PlayableBinder");

void PlayableBinder::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("binds", binds);
}

void PlayableBinder::Awake() {
  director = GetComponent<engine::Director>();
  engine::Director* d = director.get();
  if (!d) return;
  // Nothing plays before the bindings exist. Stopped before listening: this stop is not the
  // timeline finishing.
  autoPlay = d->playOnAwake();
  d->playOnAwake(false);
  d->Stop();
  d->stopped.Add(this, &PlayableBinder::Director_stopped);
}

void PlayableBinder::OnDestroy() {
  if (engine::Director* d = director.get()) d->stopped.Remove(this, &PlayableBinder::Director_stopped);
}

void PlayableBinder::Start() {
  started_ = true;
  bool needsActor = false;
  for (const BindData& b : binds)
    if (b.bindType == BindType::PlayerAnimator) needsActor = true;
  // Only an animator bind waits. A list with just a face bind takes the actor as it is at Start.
  if (needsActor) {
    StartRoutine(WaitBind());
    return;
  }
  MakeBinds();
  AutoPlay();
}

void PlayableBinder::OnEnable() {
  // Before Start there are no bindings yet, and the first play is left to Start or WaitBind.
  if (started_) AutoPlay();
}

engine::Routine PlayableBinder::WaitBind() {
  while (true) {
    // Looked up again each frame, so an actor that appears later is still found; without one the
    // wait goes on.
    ActorController* actor = GetActor();
    if (actor && actor->isReady()) break;
    co_await engine::NextFrame{};
  }
  MakeBinds();
  AutoPlay();
}

void PlayableBinder::MakeBinds() {
  engine::Director* d = director.get();
  auto asset = d ? d->playableAsset() : nullptr;
  if (asset) {
    for (const BindData& b : binds) {
      const engine::PlayableBinding* output = nullptr;
      for (const auto& o : asset->outputs())
        if (o.streamName == b.bindKey) {
          output = &o;
          break;
        }
      // A key that matches no output is skipped, and the other binds still apply.
      if (!output) continue;
      ActorController* actor = GetActor();
      switch (b.bindType) {
        case BindType::Audio:
          d->SetGenericBinding(output->streamName, GetAudio());
          break;
        case BindType::PlayerAnimator:
          if (actor && actor->animation) d->SetGenericBinding(output->streamName, actor->animation->animator.get());
          break;
        case BindType::PlayerFace:
          if (actor) d->SetGenericBinding(output->streamName, actor->face.get());
          break;
        case BindType::None:
          break;
      }
    }
  }
  // Set even without a director or an asset, so it means that binding was tried, not that a track
  // was bound.
  isBinded = true;
}

void PlayableBinder::AutoPlay() {
  if (autoPlay && isBinded)
    if (engine::Director* d = director.get()) d->Play();
}

void PlayableBinder::Director_stopped(engine::Director*) { onFinished.Invoke(); }

ActorController* PlayableBinder::GetActor() {
  if (!_targetActor) _targetActor = GetComponentInParent<ActorController>(true);
  return _targetActor.get();
}

engine::AudioSource* PlayableBinder::GetAudio() {
  if (!AudioManager::instance()) return nullptr;
  // One source, made on first use, serves all Audio binds.
  if (!_audioSource) {
    if (!_actionBaseSound) _actionBaseSound = std::make_unique<Sound>();
    _audioSource = AudioManager::AddSource(*_actionBaseSound, AudioType::SFX, gameObject(), true);
  }
  return _audioSource.get();
}

bool PlayableBinder::IsLoadingMute() { return SceneLoadingManager::isLoading(); }
