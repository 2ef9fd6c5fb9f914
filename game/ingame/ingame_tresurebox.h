#pragma once
// IngameTresurebox: a park scene's treasure hunt. Each visit shows a random few of the scene's
// boxes; which are shown and which were opened is kept per scene for an hour in the player's
// play status, so coming back within the hour shows the same boxes. Opening every shown box
// completes the in-game mission, which grants a backend exchange reward.
#include <optional>
#include <string>

#include "engine/time/routine.h"
#include "game/core/localization_string.h"
#include "game/core/range_float.h"
#include "game/ingame/ingame_displays.h"
#include "game/network/client_singleton.h"
#include "game/playerdata/user_play_status.h"

class IngameTresurebox : public Project::Networking::ClientSingleton<IngameTresurebox>, public IMission {
 public:
  using SceneTresureData = UserPlayStatus::SceneTresureData;
  using TresureboxData = UserPlayStatus::TresureboxData;

  static constexpr int expiredSeconds = 3600;

  std::string sceneId;
  std::string tresureIcon;
  LocalizationString missionText;
  RangeFloat NbTreasureChests{4.0f, 8.0f};
  bool onceTresure = false;
  bool isRegistDirty = false;

  bool IsCalculated();
  // The scene's record: a one-off one in memory, else the stored one, else a new stored one.
  SceneTresureData* CreateAndFindSceneTresure();
  TresureboxData* FindTresure(int tresureSyncId);
  // A box of this scene with the look it shows; records it while the shown boxes are undecided.
  void Registar(int tresureSyncId, const std::string& appearanceName);
  bool IsDisplayed(int tresureSyncId);
  void SetRecieved(int tresureSyncId);
  // Decides which boxes are shown, once per record.
  void Calculate();

  // ---- IMission ----
  std::string displayName() const override;
  std::string displayIcon() const override { return tresureIcon; }
  bool IsDoneMission() const override;
  void OnDoneMission() override;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartRoutine_();
  engine::Routine RewardRoutine();
  const SceneTresureData* record() const;
  void SaveRecord();

  // The one-off record lives here; a stored one is found again in the play status by scene id
  // (its list may grow, so no pointer into it is kept).
  std::optional<SceneTresureData> _onceData;
  bool _tresureData = false;  // the record was made or found
};
