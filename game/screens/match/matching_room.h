#pragma once
// MatchingRoom: the match menu's screen (_matchMenu), the first stop of every point and battle
// match. It joins or opens a public match room through MatchMaking, shows one card per
// participant, lets the master seat computer players one at a time, shows the room's countdown
// and, once the match starts, waits for every human to be ready and takes all clients to the
// stage roulette. The room, its entries and the countdown are the room hub's; the screen keeps
// only its cards and two timers.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/core/scene_names.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/social/screen_widgets.h"

class ActorController;

class MatchingRoom : public engine::Behaviour {
 public:
  using Lobby = Project::Networking::LobbyMainConnect;
  // Below this many whole seconds of countdown the player can no longer leave.
  static constexpr int NotCancelTime = 10;

  engine::Ref<ActorController> pupaActor;
  engine::Ref<TrackSoundPlayer> trackPlayer;
  engine::Ref<UISoundPlayer> entrySe;
  engine::Ref<UICollection> systemUI;
  std::vector<engine::Ref<UICollection>> playerList;
  float npcSpawnTimer = 0.0f;
  bool finishProcessed = false;

  // 10 s with the room full, 60 s with at least the minimum, else -1 (no countdown).
  static float nextMatchTimer();

  void OnBack();
  void OnStart();
  void OnFinishEntry();
  void OnRecruit();
  void OnNpcSpawn();
  void NextScene(SceneNames scene);
  void OnNextScene();
  void SetNextNpcTimer();
  void UpdateNpcTimer();
  void AddPlayer(Lobby::EntryPlayer& entry, int add);
  void DisplayPlayCount();
  void DisplayCounter();
  void DisplayTitle();
  void UpdateBackButton();

  void Making_onJoinRoom(bool inRoom);
  void Making_onEntryPlayer(Lobby::EntryPlayer& entry, int add);
  void Making_onUpdateRoomProperty(Lobby::PropertyType type);
  void Making_onError();
  void Making_onErrorComplated();
  void Timer_onMatchTimeout();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine PlayerLoadProcess();
  engine::Routine MatchStartProcess();
  void Subscribe(bool on);

  engine::Ref<engine::SceneObject> cardTemplate_;
  std::optional<Lobby::NpcProfileList> npcProfiles_;
  bool subscribed_ = false;
  bool leaving_ = false;
  screens::FadingLockHolder fading_;
};
