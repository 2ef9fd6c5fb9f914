#pragma once
// MatchingPark: the park scene's screen (modes Park and ParkSingle). The player joins a park
// room (an offline one alone), is placed at the seat's spawn point and stays until "back"; the
// screen lists the visitors, records every other human met among the played players, counts the
// time spent, saves the staff's chat presets on leaving and shows an interstitial on the way home
// after a long stay.
#include <map>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/core/scene_names.h"
#include "game/core/singleton_behaviour.h"
#include "game/presentation/scene_loader.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"

class MatchingPark : public SingletonBehaviour<MatchingPark> {
 public:
  using EntryPlayer = Project::Networking::LobbyMainConnect::EntryPlayer;
  using PropertyType = Project::Networking::LobbyMainConnect::PropertyType;

  static constexpr float selfIdleTimeLimit = 120.0f;

  engine::Ref<TrackSoundPlayer> trackPlayer;
  engine::Ref<UISoundPlayer> entrySe;
  engine::Ref<UICollection> systemUI;
  // Participant cards by user id.
  std::map<std::string, engine::Ref<UICollection>> playerList;
  double playTime = 0.0;
  double playTimeToDisplayCM = 300.0;
  engine::Ref<SceneLoader> coinStoreLoader;

  void OnBack();
  void NextScene(SceneNames scene);
  void CmNextScene(SceneNames scene);

  void Making_onJoinRoom(bool inRoom);
  void Making_onEntryPlayer(EntryPlayer& entry, int add);
  void Making_onError();
  void Making_onErrorComplated();
  void Making_onUpdateRoomProperty(PropertyType) {}

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine PlayerLoadProcess();
  void Subscribe(bool enable);
  void ReleaseFadingLock();

  engine::Ref<engine::SceneObject> cardTemplate_;
  bool isFadingLocked_ = false;
  bool isSubscribed_ = false;
  bool isJoined_ = false;
};
