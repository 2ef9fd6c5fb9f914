#pragma once
// SeasonProgressMenu: the season pass. A horizontal track of the season's level rewards (the
// season's mission group: each task a level, its first gift the reward), a season choice, and
// the receipt of reached rewards. Its own scene from the home hub, or an object inside the
// match results that its back button hides again. The chosen reward is tried on by a preview
// character that never stands in for the local player (see PreparePreviewActor).
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "engine/ui/ui_types.h"
#include "game/backend/core/gs_mission.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/gift_dlg.h"

class ActorController;
class SeasonSelect;

class SeasonProgressMenu : public engine::Behaviour {
 public:
  enum class BackMethod { ToHome = 0, Close = 1 };

  BackMethod backMethod = BackMethod::ToHome;
  engine::Ref<engine::SceneObject> closeNode;
  engine::Ref<UICollection> systemUI;
  engine::Sprite frame_skin, frame_emote, frame_attachment, frame_coin, frame_item, frame_lock;
  engine::Ref<ActorController> actorObject;
  engine::Ref<engine::SceneObject> coinObject;
  engine::Ref<engine::SceneObject> itemObject;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<GiftDlg> giftDlg;
  std::vector<engine::Ref<UICollection>> itemList;
  bool initalized = false;
  std::string currentSeasonName;

  // The selected level step; none without a selection.
  GsMission::TaskInfo* currentTask() const;
  engine::Sprite GetFrame(Gs2Data::GiftType kind) const;

  void OnBack();
  void OnReward();
  void OnSelect(bool isOn, GsMission::TaskInfo* task);
  void SeasonSelect_onChanged(std::string key);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartUp();
  engine::Routine SelectNextReward();
  engine::Routine Receive(std::string taskName);
  engine::Routine Preview(Gs2Data::GiftModel gift);
  void PreparePreviewActor();
  void BuildTrack();
  void ClearSelection();
  void SetMarks(UICollection* node, const GsMission::TaskInfo& task) const;
  GsMission::GroupInfo* currentGroup() const;
  UICollection* FindNode(const std::string& taskName) const;

  engine::Ref<engine::SceneObject> progressTemplate_;
  engine::Ref<engine::SceneObject> itemTemplate_;
  engine::Ref<engine::SceneObject> content_;
  engine::Ref<UICollection> select_;
  std::string currentTaskName_;
  engine::RoutineHandle preview_;
};

ENGINE_ENUM_NAMES(SeasonProgressMenu::BackMethod, {SeasonProgressMenu::BackMethod::ToHome, "ToHome"},
                  {SeasonProgressMenu::BackMethod::Close, "Close"});
