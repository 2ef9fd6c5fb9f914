#pragma once
// PlayableBinder: binds the tracks of the timeline director on its object to the actor above it
// (animator, face) and to an effects sound source, by a designer-made list of stream names, and
// then plays the timeline (waiting for the actor to be ready when it drives its animator).
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/timeline/director.h"
#include "engine/time/routine.h"
#include "game/presentation/sound.h"

class ActorController;

class PlayableBinder : public engine::Behaviour {
 public:
  enum class BindType : int { None = 0, Audio = 1, PlayerAnimator = 2, PlayerFace = 3 };
  struct BindData {
    std::string bindKey;
    BindType bindType = BindType::None;
    void VisitFields(engine::FieldVisitor& v) { v("bindKey", bindKey)("bindType", bindType); }
  };

  engine::Event<> onFinished;
  std::vector<BindData> binds;
  engine::Ref<engine::Director> director;
  engine::Ref<ActorController> _targetActor;
  std::unique_ptr<Sound> _actionBaseSound;
  bool autoPlay = false;
  bool isBinded = false;
  engine::Ref<engine::AudioSource> _audioSource;

  void MakeBinds();
  void AutoPlay();
  engine::Routine WaitBind();
  ActorController* GetActor();
  engine::AudioSource* GetAudio();
  static bool IsLoadingMute();
  void Director_stopped(engine::Director* stopped);

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  bool started_ = false;
};

ENGINE_ENUM_NAMES(PlayableBinder::BindType, {PlayableBinder::BindType::None, "None"},
                  {PlayableBinder::BindType::Audio, "Audio"},
                  {PlayableBinder::BindType::PlayerAnimator, "PlayerAnimator"},
                  {PlayableBinder::BindType::PlayerFace, "PlayerFace"});
