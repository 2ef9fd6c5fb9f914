#pragma once
// SingleSelectMenu: the single-play course of `_singleSelectMenu`. Each stage is a page of
// numbered levels (stars, best time, lock); the stage's star rewards are shown beside it and
// collected here; a tapped level opens the level dialog, which starts it. Page-read marks are
// kept locally and sent with the clear data when the screen is left.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_mission.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/gift_dlg.h"
#include "game/screens/single/play_level_dlg.h"

class SnapCarousel;

class SingleSelectMenu : public engine::Behaviour {
 public:
  static constexpr int rewardTargets[] = {20, 45};
  static constexpr int maxStageStars = 45;

  engine::Ref<UICollection> systemUI;
  engine::Ref<TrackSoundPlayer> trackBgm;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<GiftDlg> giftDlg;
  engine::Ref<UISoundPlayer> purchaseSe;
  engine::Ref<PlayLevelDlg> levelDlg;
  bool isGsDirty = false;

  static int maxLevel();
  static int pageCount();
  static int pageLevelCount();

  void OnBack();
  void OnLevelClick(int level);
  void OnLevelBack();
  void OnLevelPlay(int level);
  void OnNextScene(int level) { OnLevelPlay(level); }
  void OnPanelSelected(int page, int previousPage);
  void OnRewardClick(GsMission::TaskInfo* task, int stage, int targetStarCount);
  // Development aids: every level locked again, or every level opened (with an empty record).
  // Debug builds only: their empty records carry a 0 ms time, which would stand on the
  // backend as an unbeatable best once the clear data is sent.
  void OnLock();
  void OnUnlock();

  engine::Routine SaveGs(std::function<void()> onDone);
  engine::Routine RecieveReward(std::string taskName, int stage);
  engine::Routine OnNextSceneProcess(int level);

  void CreateLevelPages();
  void CreateLevelItems();
  void CreateLevel(int level, engine::SceneObject* parent);
  void UpdateStage(int stage);
  void UpdateReward(int stage);
  void DisplayReward(int stage, int target, UICollection* rewards);

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine BackProcess();
  SnapCarousel* Scroller() const;
  engine::SceneObject* Page(int page) const;
  engine::SceneObject* PageToggle(int page) const;
  void DebugSetLock(bool isLock);

  engine::Ref<engine::SceneObject> pageTemplate_;
  engine::Ref<engine::SceneObject> toggleTemplate_;
  engine::Ref<engine::SceneObject> levelTemplate_;
  int currentPage_ = -1;
};
