#pragma once
// IngameManager: the match controller of a stage scene. It brings every client of the room from
// a freshly loaded stage to a running round (waits, spawns, intro), watches the round (own finish
// or failure, everybody's finish notices, the master's time-up), shows the result banners one
// after another, then scores the round through the room and moves on: the next round's stage
// choice, the mode's result scene, home, or a reload. It also answers the room's errors and the
// single-player exits: retry, retire and the challenge's one continue.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/actor/match_round.h"
#include "game/core/scene_names.h"
#include "game/network/client_singleton.h"

namespace engine {
class Director;
class SceneObject;
}
namespace Project::Networking {
class LobbyMainConnect;
}
class ActorController;
class IngameActorManager;
class IngameEvents;
class SceneLoader;
class TrackSoundPlayer;
class UICollection;

class IngameManager : public Project::Networking::ClientSingleton<IngameManager>, public IMatchRound {
 public:
  // Seconds between two result banners.
  static constexpr float kDisplayDelay = 3.0f;
  // On fastest-order stages the first finish cuts the time left to this.
  static constexpr int kHurryUpSeconds = 15;
  // The longest wait for every player to reach an in-game state.
  static constexpr float kPlayerStateWait = 15.0f;

  engine::Event<> onInterfaceReady;
  engine::Event<bool> onChangeReady;
  engine::Event<const std::string&> onFinishedUserId;
  engine::Event<> onFinish;
  engine::Event<> onResult;

  // ---- designer fields ----
  engine::Ref<engine::Director> introDirector;
  engine::Ref<SceneLoader> uiLoader;
  engine::Ref<TrackSoundPlayer> trackPlayer;
  engine::Ref<TrackSoundPlayer> trackHurryupPlayer;
  engine::Ref<SceneLoader> singleResultLoader;
  engine::Ref<SceneLoader> stageSelectLoader;
  // The scene's item box (activating it starts its item preload); stages may have none.
  engine::Ref<engine::SceneObject> currentItemBox;

  // ---- state ----
  engine::Ref<UICollection> systemUI;
  bool isLoaded = false;
  bool isInterfaceReady = false;
  bool isError = false;
  bool isFinishDisplay = false;
  bool isClearDisplay = false;
  bool isFailDisplay = false;
  bool isPreviewDisplay = false;
  bool isFinished = false;
  bool isComplated = false;
  bool isTimeupNoticed = false;
  bool isHurryUp = false;
  float displayDelay = 0.0f;
  std::int64_t startTime = 0;
  std::int64_t playTime = 0;

  bool isReady() const { return isReady_; }
  void isReady(bool value);
  int continueCount() const;
  void continueCount(int value);

  static Project::Networking::LobbyMainConnect* lobby();
  static IngameEvents* noticeEvent();
  static IngameActorManager* actorManager();
  static bool isMaster();

  std::int64_t AddPlayTime();
  void StartPlayTime();
  void PlayTrackSound(bool isHurryUp);
  void StopTrackSounds();

  // ---- after the round ----
  void OnFinish();
  void OnRetry();
  void OnRetire();
  void OnContinue();

  // ---- IMatchRound ----
  bool roundInterfaceReady() const override { return isInterfaceReady; }
  bool roundReady() const override { return isReady(); }
  bool roundLoaded() const override { return isLoaded; }
  engine::Event<bool>& roundReadyChanged() override { return onChangeReady; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  bool isReady_ = false;
  bool isRankTaskStarted_ = false;

  engine::Routine StartUp();
  // The matching's own room search, offline, for a stage opened without a room.
  engine::Routine OpenOfflineRoom();
  engine::Routine WaitPlayerState(int state);
  void OnRoundDisplay();
  bool ErrorCheck();
  void PlayIntro();
  void Signal_onReaction(const std::string& key);
  void OnInterfaceReady();
  void OnStartSignal();
  void InitTrackSound();
  void OnRoundStart();
  void SetSystemUI(const char* name, bool active);

  void Actor_onFinished(ActorController* actor);
  void Actor_onFailure(ActorController* actor);
  void Actor_onExit(ActorController* actor);
  void SendFinished(ActorController* actor, bool isClear);
  void Events_OnFinishedNotice(const std::string& userId);
  void Events_OnTimeupNotice(std::int64_t time, const std::vector<std::string>& restUsers);
  void OnCheckFinished(const std::string& userId);
  void Timer_onTimeUp();
  engine::Routine TimeupRoutine();
  void SendTimeup();
  void UpdateDisplay();
  void OpenPreview();

  engine::Routine FinishProcess();
  engine::Routine LobbyDisconnect(bool isDestroy);
  engine::Routine RetireGameProcess(SceneNames nextScene);
  engine::Routine AfterAdvertisement(std::function<void()> next);
  void Lobby_onError(const std::string& error);
  void Lobby_onErrorComplated();
  void OnContinueDone();
  void ResetTime();
};
