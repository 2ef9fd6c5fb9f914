#pragma once
// SingleResultMenu: the overlay the match flow loads over a stage when a single-play level
// ends. It reports the play's stars and best time to the backend, collects the level's reward,
// replays the gains on the level dialog and offers next, retry, continue and back.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/sound_players.h"
#include "game/screens/single/play_level_dlg.h"

class SingleResultMenu : public engine::Behaviour {
 public:
  engine::Ref<PlayLevelDlg> levelDlg;
  float buttonDelayTime = 1.0f;
  engine::Ref<TrackSoundPlayer> bgmTrack;
  engine::Ref<SceneLoader> unloader;

  static int currentLevel();

  void OnLevelPlay(int level);
  void OnContinue();
  void OnBack();

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  // Runs `next` at once with a no-advertisement ticket, else when the interstitial has closed.
  void AfterInterstitial(std::function<void()> next);
  void StopMusic();
};
