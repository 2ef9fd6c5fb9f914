/*
 * Lays out a season's rewards as a track of nodes, lets the player try the selected one on a
 * preview actor and receives it. BuildTrack makes a progress bar and a node for each task, and a
 * node's toggle leads to OnSelect, which fills the detail panel and restarts Preview. The reward
 * button runs Receive, which waits for the backend and then refreshes the panel and the node's
 * marks. The selection is held as a task name and resolved through GsMission when needed. Opening
 * the menu and changing the season both end in SelectNextReward, which scrolls to the next reward
 * and switches its node on.
 */
#include "game/screens/progress/season_progress_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/toggle.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_neck.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_version.h"
#include "game/core/localization_string.h"
#include "game/core/rect_transform_extensions.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/ui_color_changer.h"
#include "game/presentation/ui_progress_bar.h"
#include "game/screens/progress/season_display.h"
#include "game/screens/progress/season_select.h"

ENGINE_REGISTER_COMPONENT(SeasonProgressMenu, "SeasonProgressMenu")

namespace {
using engine::text::Format;
// Tints for the nodes: a task not yet completed is dimmed to three quarters brightness.
const engine::Color kReachedColor{1.0f, 1.0f, 1.0f, 1.0f};
const engine::Color kUnreachedColor{0.75f, 0.75f, 0.75f, 1.0f};

// Gives an empty text for a task without a reward.
std::string RewardCountText(const GsMission::TaskInfo& task) {
  const Gs2Data::GiftModel* gift = task.reward();
  if (!gift) return {};
  ProductItemObj* product = gift->GetProductObj();
  // A reward the catalogue does not know still says what and how many.
  return product ? product->GetCountDisplayString(product->displayNameAndPartName(), gift->count)
                 : gift->itemName + " x" + std::to_string(gift->count);
}

engine::Toggle* NodeToggle(UICollection* node) { return node ? node->gameObject()->GetComponent<engine::Toggle>() : nullptr; }
}  // namespace

// A gift type without a frame of its own gets an empty sprite.
engine::Sprite SeasonProgressMenu::GetFrame(Gs2Data::GiftType kind) const {
  switch (kind) {
    case Gs2Data::GiftType::Coin: return frame_coin;
    case Gs2Data::GiftType::Skin: return frame_skin;
    case Gs2Data::GiftType::Acce: return frame_attachment;
    case Gs2Data::GiftType::Emote: return frame_emote;
    case Gs2Data::GiftType::Item: return frame_item;
    default: return {};
  }
}

GsMission::GroupInfo* SeasonProgressMenu::currentGroup() const {
  return currentSeasonName.empty() ? nullptr : GsMission::instance().GetGroup(currentSeasonName);
}

// The task is looked up by name on each call, so no pointer into the mission data has to outlive a
// change of that data.
GsMission::TaskInfo* SeasonProgressMenu::currentTask() const {
  return currentTaskName_.empty() ? nullptr : GsMission::instance().GetTask(currentSeasonName, currentTaskName_);
}

// Works because BuildTrack names each node's object after its task. Refs whose node has been
// destroyed are skipped.
UICollection* SeasonProgressMenu::FindNode(const std::string& taskName) const {
  for (const engine::Ref<UICollection>& node : itemList)
    if (node && node->gameObject()->name() == taskName) return node.get();
  return nullptr;
}

// ---- start-up ----

void SeasonProgressMenu::Awake() { PreparePreviewActor(); }

void SeasonProgressMenu::Start() { StartRoutine(StartUp()); }

// The preview only tries rewards on. Inside the match results the local player's actor may still
// exist: a preview counted as the local player, found by the player's id or driven by the pad
// would take its place, so it gets no id, no control and no local-player role whatever its
// template says (this runs before the actor's own start reads them).
void SeasonProgressMenu::PreparePreviewActor() {
  ActorController* actor = actorObject.get();
  if (!actor) return;
  actor->isMyself = false;
  actor->isInstanceTarget = false;
  actor->isControl = false;
  actor->userId(std::string());
  actor->standActionType = ActorController::StandActionType::Disable;
}

// The first enabling does nothing here, because initalized is still false and StartUp builds the
// track itself once the backend is ready.
void SeasonProgressMenu::OnEnable() {
  // Shown again inside the results: the marks may have changed meanwhile.
  if (!initalized) return;
  // Must run before BuildTrack, since it switches off the toggles of the nodes still in itemList.
  ClearSelection();
  BuildTrack();
  StartRoutine(SelectNextReward());
}

engine::Routine SeasonProgressMenu::StartUp() {
  if (!systemUI) {
    engine::Log::Error("SeasonProgressMenu.Start > no systemUI");
    co_return;
  }
  progressTemplate_ = engine::Ref<engine::SceneObject>(systemUI->Find("progress"));
  itemTemplate_ = engine::Ref<engine::SceneObject>(systemUI->Find("item"));
  content_ = engine::Ref<engine::SceneObject>(systemUI->Find("content"));
  select_ = engine::Ref<UICollection>(systemUI->Find<UICollection>("select"));
  if (progressTemplate_) progressTemplate_->SetActive(false);
  if (itemTemplate_) itemTemplate_->SetActive(false);
  if (select_) select_->gameObject()->SetActive(false);
  systemUI->SetActive("reward", false);
  ClearSelection();
  engine::Ref<SceneLoadingManager> fader(SceneLoadingManager::hasInstance() ? SceneLoadingManager::instance() : nullptr);
  if (fader) fader->FadingLock();

  co_await engine::Until{[] { return GsManager::IsReady(); }};
  if (actorObject) {
    engine::Ref<ActorController> preview = actorObject;
    // A preview actor destroyed during the wait also ends it; otherwise the start-up would hang
    // with the fade locked.
    co_await engine::Until{[preview] { return !preview || preview->isReady(); }};
  }
  if (auto* back = systemUI->Find<engine::Button>("back")) back->onClick.Add(this, [this] { OnBack(); });
  if (auto* reward = systemUI->Find<engine::Button>("reward")) reward->onClick.Add(this, [this] { OnReward(); });

  GsSchedule* schedule = GsSchedule::instance();
  currentSeasonName = schedule ? schedule->CurrentSeasonName() : std::string();
  if (auto* select = systemUI->Find<SeasonSelect>("seasonSelect")) {
    for (const std::string& key : GsVersion::displays().missionMenu) select->AddSeason(key);
    // The selector's answer replaces the schedule's season, so the track matches the selected tab.
    // The handler is added after this first selection, which therefore cannot trigger a rebuild of
    // its own.
    currentSeasonName = select->SelectKey(currentSeasonName);
    select->onChanged.Add(this, &SeasonProgressMenu::SeasonSelect_onChanged);
  }
  BuildTrack();
  // The track is complete before the fade may lift, and the scroll to the next reward waits until
  // loading is over so that the player sees it.
  if (fader) {
    fader->FadingUnlock();
    co_await engine::While{[] { return SceneLoadingManager::isLoading(); }};
  }
  co_await SelectNextReward();
  // Set after the first selection has run, so that an OnEnable during start-up does not build the
  // track and select a second time.
  initalized = true;
}

// ---- the track ----

void SeasonProgressMenu::BuildTrack() {
  // Emptied first, so FindNode cannot return a node of the old track, even if the season turns out
  // to have no group.
  itemList.clear();
  if (!content_) return;
  // The two templates may be children of the same content object, so they are passed over when the
  // old track is destroyed; without them nothing could be cloned again.
  const std::vector<engine::Transform*> children = content_->transform()->children();
  for (engine::Transform* child : children)
    if (child->gameObject() != progressTemplate_.get() && child->gameObject() != itemTemplate_.get())
      engine::Destroy(child->gameObject());
  GsMission::GroupInfo* group = currentGroup();
  if (!group || !progressTemplate_ || !itemTemplate_) return;
  for (GsMission::TaskInfo& task : group->taskList) {
    // The bar is created before its node, so in the content's child order each bar stands directly
    // ahead of the node it leads to.
    engine::SceneObject* progress = engine::Instantiate(progressTemplate_.get(), content_->transform());
    progress->name("progress_" + task.taskName());
    progress->SetActive(true);
    if (auto* bar = progress->GetComponentInChildren<UIProgressBar>(true)) bar->SetValue(task.subProgress(), false);

    engine::SceneObject* obj = engine::Instantiate(itemTemplate_.get(), content_->transform());
    obj->name(task.taskName());
    obj->SetActive(true);
    auto* node = obj->GetComponent<UICollection>();
    if (!node) continue;
    node->owner = task.taskName();
    node->SetText("name", RewardCountText(task));
    node->SetText("level", Format("{0}", task.targetCount()));
    const Gs2Data::GiftModel* gift = task.reward();
    ProductItemObj* product = gift ? gift->GetProductObj() : nullptr;
    if (auto* icon = node->Find<engine::Image>("icon")) icon->sprite(product ? engine::Sprite(product->displaySprite()) : engine::Sprite());
    if (auto* frame = obj->GetComponent<engine::Image>()) frame->sprite(GetFrame(task.rewardType()));
    if (engine::Toggle* toggle = NodeToggle(node)) {
      // The handler keeps the name and looks the task up when the toggle changes, so it sees the
      // state of that moment, such as a reward received since the track was built.
      const std::string taskName = task.taskName();
      toggle->onValueChanged.Add(this, [this, taskName](bool on) {
        OnSelect(on, GsMission::instance().GetTask(currentSeasonName, taskName));
      });
    }
    if (auto* colours = obj->GetComponent<UIToggleColorChanger>()) {
      // Both colours get the same tint, so selecting a node does not change the shade that tells
      // whether its level is reached.
      const engine::Color c = task.IsComplated() ? kReachedColor : kUnreachedColor;
      colours->defaultColor = c;
      colours->selectedColor = c;
    }
    itemList.push_back(engine::Ref<UICollection>(node));
    SetMarks(node, task);
  }
}

// A task shows "lock" until it is completed, "unlock" while its reward waits and "check" once it
// is received. Called when the track is built and again after a receipt.
void SeasonProgressMenu::SetMarks(UICollection* node, const GsMission::TaskInfo& task) const {
  node->SetActive("lock", !task.IsComplated());
  node->SetActive("unlock", task.IsComplated() && !task.isReceived);
  node->SetActive("check", task.isReceived);
}

// Switches the toggles off without notification, so OnSelect does not run for them. The panel and
// the reward button are therefore hidden here directly. It copes with an empty itemList and runs
// before the first track exists.
void SeasonProgressMenu::ClearSelection() {
  currentTaskName_.clear();
  for (const engine::Ref<UICollection>& node : itemList)
    if (engine::Toggle* toggle = NodeToggle(node.get())) toggle->SetIsOnWithoutNotify(false);
  if (select_) select_->gameObject()->SetActive(false);
  if (systemUI) systemUI->SetActive("reward", false);
}

// Does nothing if no reward is left or its node is not on the track. Both waits allow the track to
// be rebuilt meanwhile, so the refs are tested again after them.
engine::Routine SeasonProgressMenu::SelectNextReward() {
  GsMission::GroupInfo* group = currentGroup();
  GsMission::TaskInfo* next = group ? group->GetNextRewardTask() : nullptr;
  if (!next) co_return;
  const std::string taskName = next->taskName();
  engine::Ref<UICollection> node(FindNode(taskName));
  if (!node) co_return;
  auto* scroll = systemUI->Find<engine::ScrollRect>("Scroll View");
  engine::Ref<engine::ScrollRect> scrollRef(scroll);
  // Starts from the beginning of the track and lets one frame pass for the new nodes to be laid
  // out before their position is used.
  if (scroll) scroll->horizontalNormalizedPosition(0.0f);
  co_await engine::NextFrame{};
  if (scrollRef && node) ScrollRectExtension::ScrollToBeCenter(scrollRef.get(), node->gameObject(), 1.0f);
  co_await engine::Seconds{1.0f};
  // Unlike the silent switch-off in ClearSelection, this one notifies, and that is what opens the
  // panel and starts the preview through OnSelect. A node destroyed in the meantime gives no
  // toggle.
  if (engine::Toggle* toggle = NodeToggle(node.get())) toggle->isOn(true);
}

// ---- selection and receipt ----

void SeasonProgressMenu::OnSelect(bool isOn, GsMission::TaskInfo* task) {
  if (!isOn) {
    // Another node switching on turns this one off first or afterwards: only the selected
    // node's own switch-off clears the panel.
    if (task && task->taskName() != currentTaskName_) return;
    currentTaskName_.clear();
    if (select_) select_->gameObject()->SetActive(false);
    systemUI->SetActive("reward", false);
    return;
  }
  // The name may no longer belong to a task of the current season; the selection then stays as it
  // was.
  if (!task) return;
  currentTaskName_ = task->taskName();
  if (select_) {
    select_->gameObject()->SetActive(true);
    if (auto* image = select_->gameObject()->GetComponent<engine::Image>())
      image->sprite(task->IsComplated() ? GetFrame(task->rewardType()) : frame_lock);
    std::string name = RewardCountText(*task);
    if (!task->IsComplated() && !task->isReceived)
      name += "\n" + Format(LocalizationString::GetUIText("price_levelUnlock"), task->targetCount());
    select_->SetText("name", name);
    GsMission::GroupInfo* group = currentGroup();
    // Compares pointers, which works because both tasks are looked up in the same mission data.
    select_->SetActive("next", group && group->GetNextRewardTask() == task);
  }
  // The button is offered for a completed task whose reward is still waiting. Receive calls
  // OnSelect again, which hides it once the task is marked as received.
  systemUI->SetActive("reward", task->IsComplated() && !task->isReceived);
  if (actorObject) {
    // An earlier preview may still be waiting for a skin to load and would then play its emote
    // over the new choice, so it is stopped first.
    StopRoutine(preview_);
    const Gs2Data::GiftModel* gift = task->reward();
    // The gift is copied, since the routine can outlast the task pointer. A task without a reward
    // passes a default model, so the actor is still reset.
    preview_ = StartRoutine(Preview(gift ? *gift : Gs2Data::GiftModel{}));
  }
}

// First puts the actor into a neutral state, with props hidden, no look target and standing, and
// then applies what the gift type needs. The resets matter because the previous preview may have
// been stopped at its wait.
engine::Routine SeasonProgressMenu::Preview(Gs2Data::GiftModel gift) {
  engine::Ref<ActorController> actor = actorObject;
  ActorSkinLoader* skin = actor ? actor->skinLoader.get() : nullptr;
  if (!skin) co_return;
  bool sit = false;
  engine::Ref<engine::Transform> lookAt;
  if (coinObject) coinObject->SetActive(false);
  if (itemObject) itemObject->SetActive(false);
  if (actor->neck) actor->neck->target(nullptr);
  actor->gameObject()->SetActive(true);
  actor->SetSitMode(false, false);

  UserItems* items = UserManager::hasInstance() ? UserItems::instance() : nullptr;
  // Dresses the actor in the player's current skin, with or without accessories. Without user data
  // it changes nothing and the actor keeps its present look.
  auto wearOwnLook = [skin, items](bool withAcces) {
    if (!items) return;
    skin->ChangeSkin(items->currentSkinId);
    skin->ChangeAttachments(withAcces ? items->equipAccesList() : std::vector<std::string>{});
  };
  ProductItemObj* product = gift.GetProductObj();
  const std::string productId = product ? product->id : std::string();
  switch (gift.type) {
    case Gs2Data::GiftType::Coin:
      wearOwnLook(true);
      if (coinObject) {
        coinObject->SetActive(true);
        lookAt = coinObject->transform();
      }
      if (actor->input) actor->input->PlayAction("emote_happy", 0.0f);
      break;
    case Gs2Data::GiftType::Skin:
      if (!productId.empty()) skin->ChangeSkin(productId);
      // A skin is shown bare: accessories from an earlier preview are taken off.
      skin->ChangeAttachments(std::vector<std::string>{});
      break;
    case Gs2Data::GiftType::Acce:
      // The player's skin is worn without its accessories, so the offered one is the sole
      // accessory on view.
      wearOwnLook(false);
      if (!productId.empty()) skin->ChangeAttachments(std::vector<std::string>{productId});
      break;
    case Gs2Data::GiftType::Emote: {
      wearOwnLook(true);
      engine::Ref<ActorSkinLoader> loader(skin);
      // The emote has to wait for the skin requested just above. Actor and loader are held by refs
      // and tested afterwards, because either may be gone by then.
      co_await engine::While{[loader] { return loader && loader->isLoading(); }};
      if (!actor || !loader) co_return;
      if (actor->input && !productId.empty()) actor->input->PlayEmoteAction(productId);
      break;
    }
    case Gs2Data::GiftType::Item:
      wearOwnLook(true);
      if (itemObject) {
        engine::SceneObject* sprite = nullptr;
        if (auto* holder = itemObject->GetComponent<UICollection>()) sprite = holder->Find("sprite");
        if (auto* image = sprite ? sprite->GetComponent<engine::Image>() : nullptr)
          image->sprite(product ? engine::Sprite(product->displaySprite()) : engine::Sprite());
        itemObject->SetActive(true);
        // The actor looks at the picture inside the item object, or at the object itself if it has
        // no "sprite".
        lookAt = sprite ? sprite->transform() : itemObject->transform();
      }
      sit = true;
      break;
    default: break;
  }
  // Standing was set first: a sitting emote keeps its pose.
  if (sit) actor->SetSitMode(true, false);
  if (actor->face) actor->face->SetFace(ActorFaceIdx::Normal);
  if (ActorNeck* neck = actor->neck.get()) {
    // lookAt is set for coins and items if their objects exist. In the other cases the target is
    // null and the mode None, so the neck does not go on following a hidden prop.
    neck->target(lookAt.get());
    neck->targetMode = lookAt ? ActorNeck::TargetMode::Free : ActorNeck::TargetMode::None;
  }
}

void SeasonProgressMenu::OnReward() {
  GsMission::TaskInfo* task = currentTask();
  if (!task) return;
  // Passes the name and not the pointer, because the routine suspends and looks the task up again.
  StartRoutine(Receive(task->taskName()));
}

engine::Routine SeasonProgressMenu::Receive(std::string taskName) {
  // Kept locally because the season tab may change during the request; the second lookup must ask
  // for the season the reward belongs to.
  const std::string season = currentSeasonName;
  GsMission::TaskInfo* task = GsMission::instance().GetTask(season, taskName);
  if (!task) co_return;
  // A reward already received skips the request but still goes through the refresh and the gift
  // dialogs below.
  if (!task->isReceived) {
    co_await task->RecieveReward();
    // After a failed request neither the marks nor the dialogs are touched, so the node goes on
    // showing its reward as waiting.
    if (GsManager::IsError()) co_return;
    task = GsMission::instance().GetTask(season, taskName);
    if (!task) co_return;
  }
  OnSelect(true, task);
  if (UICollection* node = FindNode(taskName)) SetMarks(node, *task);
  // Copied because the loop suspends at each dialog. The gifts are shown one after another, the
  // next when the last one is closed.
  const std::vector<Gs2Data::GiftModel> gifts = task->rewards;
  for (const Gs2Data::GiftModel& gift : gifts) co_await GiftDlg::DisplayAndWait(giftDlg, gift);
}

void SeasonProgressMenu::SeasonSelect_onChanged(std::string key) {
  currentSeasonName = std::move(key);
  // The old selection belongs to the previous season and is dropped while its nodes are still
  // listed; BuildTrack then replaces them.
  ClearSelection();
  BuildTrack();
  StartRoutine(SelectNextReward());
  // The panel at the pass's head shows the chosen season too.
  if (auto* panel = systemUI ? systemUI->Find<SeasonDisplay>("seasonInfo") : nullptr) panel->LoadSeason(currentSeasonName);
}

void SeasonProgressMenu::OnBack() {
  if (UserManager* user = UserManager::instance()) user->Save();
  // Either leaves for the home scene or just hides closeNode, in which case the scene stays
  // loaded. The user data is saved before both.
  if (backMethod == BackMethod::ToHome) {
    SceneLoader::LoadScene(SceneNames::_home);
  } else if (closeNode) {
    closeNode->SetActive(false);
  }
}

void SeasonProgressMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("backMethod", backMethod)("closeNode", closeNode)("systemUI", systemUI)("frame_skin", frame_skin)(
      "frame_emote", frame_emote)("frame_attachment", frame_attachment)("frame_coin", frame_coin)(
      "frame_item", frame_item)("frame_lock", frame_lock)("actorObject", actorObject)("coinObject", coinObject)(
      "itemObject", itemObject)("messageDlg", messageDlg)("giftDlg", giftDlg)("currentSeasonName", currentSeasonName);
}
