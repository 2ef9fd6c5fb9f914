#pragma once
// StageSelect: the stage roulette (_stageSelectMenu). Every round of a point or battle match
// passes through it, and a challenge run starts here. It lists the participants, rolls a
// carousel of candidate stages, lets the master draw the round's stage and publish it in the
// room, stops every client's carousel on that stage, waits until every human is ready, goes
// offline when the local player is the only human left, and loads the stage.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/core/scene_names.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/playerdata/stage_obj.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/social/screen_widgets.h"

class SnapCarousel;
namespace Project::Networking {
class MatchMaking;
}

class StageSelect : public engine::Behaviour {
 public:
  using Lobby = Project::Networking::LobbyMainConnect;

  engine::Event<> onStartRoll;
  engine::Ref<SnapCarousel> snap;
  engine::Ref<engine::SceneObject> snapItem;
  int shiftCount = 20;
  float shiftWait = 0.2f;
  float startWait = 2.0f;
  float finishWait = 2.0f;
  engine::Ref<UICollection> systemUI;
  engine::Ref<MessageDialog> msgDlg;
  int targetIdx = 0;
  int currentIdx = -1;
  int sendIdx = -1;
  bool isRolling = false;
  bool isDone = false;
  bool isPause = false;
  engine::Ref<Project::Networking::MatchMaking> making;
  std::vector<engine::Ref<UICollection>> playerList;
  engine::Ref<UISoundPlayer> rollSe;
  engine::Ref<UISoundPlayer> rollFinishSe;
  engine::Ref<TrackSoundPlayer> trackBgm;
  std::vector<StageObj*> stageList;
  bool dropExpanded = false;
  std::vector<std::string> StageGroups{"Athletic", "Athletic2", "Battle", "Stage1"};
  std::int64_t baseDistance = 0;

  static int currentRoundCount();
  StageObj* GetStageObj(int index) const;
  int GetStageIdx(const std::string& stageId) const;
  // The round's candidates, in catalogue order (see the roulette's rules in the .cpp).
  std::vector<StageObj*> GetStageList() const;
  void LotteyStage();

  void OnPlay();
  void OnBack();
  void OnRetire();
  void NextScene(SceneNames scene);
  void OnDebugStageSelect(int selection);
  void SetStageSelectMenu();
  void OnPanelChange(bool selected);
  void OnNextScene();
  void Making_onUpdateRoomProperty(Lobby::PropertyType type);
  void Making_onErrorComplated();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine ReadBestDistance();
  engine::Routine WaitBusy();
  engine::Routine RollStage();
  engine::Routine DisplayEntryPlayers();
  void CreateStages();
  void SendState();
  void MoveTo(int position);
  void OnFinishDisplay();
  void AddPlayer(const Lobby::EntryPlayer& entry, int add);
  void DisplayDistance();
  void ShowStageName(int index);

  engine::Ref<engine::SceneObject> panelTemplate_;
  engine::Ref<engine::SceneObject> cardTemplate_;
  engine::RoutineHandle roll_;
  bool subscribed_ = false;
  bool leaving_ = false;
  screens::FadingLockHolder fading_;
};
