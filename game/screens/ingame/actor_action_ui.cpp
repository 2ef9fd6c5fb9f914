/*
 * Runs the on-screen pad of a match: it turns presses into input for the actor, repaints the
 * buttons as the actor's state changes and opens the chat, emote, bag and pause dialogs. StartUp
 * wires the buttons, waits for the actor, then starts revealing the groups and lets AttachActor
 * subscribe to the actor's events. Presses arrive in OnAction, which keeps jump, punch and action
 * as flags until OnUpdateCtrl copies them into the input data, and handles other names at once.
 * Update opens the same dialogs from the shared input and keeps the jump icon current.
 */
#include "game/screens/ingame/actor_action_ui.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/text/rich_text.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_mover.h"
#include "game/actor/lift_target.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/debug_object.h"
#include "game/ingame/ingame_events.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/ingame_timer.h"
#include "game/actor/waypoint_route.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/home/home_displays.h"
#include "game/screens/ingame/emote_select_dlg.h"
#include "game/screens/ingame/input_chat_dlg.h"
#include "game/screens/match_hud/ingame_ui.h"

ENGINE_REGISTER_COMPONENT(ActorActionUI, "ActorActionUI")

namespace {

// What the stage lets the players do; everything when no match is configured.
int AllowedActions() {
  const IngameConfig* config = IngameConfig::instance();
  if (config && config->stageObj) return config->stageObj->allowActions;
  return StageObj::allowAllAction;
}

// StartUp uses this answer to decide whether the pause button is enabled.
bool IsSinglePlayerMode() {
  return IngameConfig::gameMode == IngameMode::Single || IngameConfig::gameMode == IngameMode::Training ||
         IngameConfig::gameMode == IngameMode::Challenge;
}

void SetInteractable(UICollection* collection, std::string_view name, bool interactable) {
  engine::SceneObject* member = collection ? collection->Find(name) : nullptr;
  // The pad's groups may still be hidden: look below inactive objects too.
  if (auto* button = member ? member->GetComponentInChildren<engine::Selectable>(true) : nullptr)
    button->interactable(interactable);
}

// A button's icon and its label's key; either may be absent.
void SetButtonFace(UICollection* collection, std::string_view name, const std::string& icon, std::string_view key) {
  auto* button = collection ? collection->Find<UICollection>(name) : nullptr;
  if (!button) return;
  // Icon and label are set independently, so a button without an icon image still gets its text.
  if (auto* image = button->Find<engine::Image>("icon")) image->sprite(engine::Sprite(icon));
  button->SetTextKey("name", key);
}

bool OnDebugActionName(std::string_view name) {
  // StartUp wires its debug buttons from the same list, so a name added there is also routed to
  // OnDebugAction, where it still needs a branch of its own.
  for (const char* debug : ActorActionUI::debugButtons)
    if (name == debug) return true;
  return false;
}

}  // namespace

void ActorActionUI::Awake() {
  // The groups start hidden and are shown by the Reveal routines once the actor, and for two of
  // them the match, is ready.
  if (inputUI) inputUI->SetActive(false);
  if (actionUI) actionUI->gameObject()->SetActive(false);
  if (socialsUI) socialsUI->gameObject()->SetActive(false);
}

void ActorActionUI::OnEnable() {
  // Registered only while enabled, so a disabled pad adds nothing to the input.
  if (InputManager* manager = InputManager::instance()) manager->AddCtrl(this);
}

void ActorActionUI::OnDisable() {
  // The manager may already be gone when the scene is torn down, hence the test before it is used.
  if (InputManager::hasInstance()) InputManager::instance()->RemoveCtrl(this);
}

void ActorActionUI::Start() { StartRoutine(StartUp()); }

engine::Routine ActorActionUI::StartUp() {
  // A bit mask with one bit per ability. The "action" button follows the Lift bit, since grabbing
  // and throwing share that button.
  const int allow = AllowedActions();
  // The last argument chooses the wiring: true reports press and release, which jump needs in
  // order to be held, while false reports a click.
  AddAction("punch", (allow & StageObj::Punch) != 0, true);
  AddAction("jump", (allow & StageObj::Jump) != 0, true);
  AddAction("action", (allow & StageObj::Lift) != 0, true);
  AddAction("pause", IsSinglePlayerMode(), false);
  for (const char* name : {"emote", "chat", "resetCamera", "bag", "chatbar"}) AddSocial(name, true, false);
  // Read after the buttons are set up, so the flags reflect the result. Update checks them before
  // it lets shared input open the same dialogs.
  UsePause = IsActiveAction("pause");
  UseEmote = IsActiveSocial("emote");
  UseChat = IsActiveSocial("chat");
  UseInventory = IsActiveSocial("bag");
  if (DebugObject::IsDebug() && actionUI) {
    actionUI->SetActive("reload", false);
    for (const char* name : debugButtons) {
      actionUI->SetActive(name, true);
      AddAction(name, true, false);
    }
  }
  // Paints a first face without waiting for the actor. With no actor the updaters fall back to
  // enabled buttons with the grab and punch icons.
  if (useAction) {
    UpdateActionButtonsActivity();
    UpdateActionIcons();
    UpdatePunchIcon();
    // Must agree with the jump icon set on the next line, because UpdateJumpIcon repaints only
    // when the dive state differs from this value.
    lastCanDive = false;
    SetButtonFace(actionUI.get(), "jump", actionJumpIcon, "action_jump");
  }

  // AttachActor gives up without an actor and is called just once here, so the wait has to come
  // first.
  co_await engine::Until{[] {
    ActorController* actor = ActorController::instance();
    return actor && actor->isReady();
  }};
  // In promotion mode the groups are not revealed, but the actor and the chat event are still
  // connected below.
  if (!DebugObject::IsPromotionMode()) {
    if (useSocial) StartRoutine(RevealSocial());
    if (useInput) StartRoutine(RevealInput());
    if (useAction) StartRoutine(RevealAction());
  }
  AttachActor();
  if (IngameEvents* events = IngameEvents::instance()) events->onChat.Add(this, &ActorActionUI::OnChat);
}

engine::Routine ActorActionUI::RevealSocial() {
  co_await engine::NextFrame{};
  if (socialsUI) socialsUI->gameObject()->SetActive(true);
}

// The movement controls wait for the match's interface, the buttons for the round itself, so
// nothing is pressed before the actors may move.
engine::Routine ActorActionUI::RevealInput() {
  co_await engine::NextFrame{};
  co_await engine::Until{[] {
    IngameManager* manager = IngameManager::instance();
    // A scene without a match manager counts as ready; otherwise this wait would never end there.
    return !manager || manager->isInterfaceReady;
  }};
  if (inputUI) inputUI->SetActive(true);
}

engine::Routine ActorActionUI::RevealAction() {
  co_await engine::NextFrame{};
  co_await engine::Until{[] {
    IngameManager* manager = IngameManager::instance();
    // Waits on isReady, not on the isInterfaceReady flag that RevealInput uses, so the movement
    // controls and the buttons can appear at different times.
    return !manager || manager->isReady();
  }};
  if (actionUI) actionUI->gameObject()->SetActive(true);
}

void ActorActionUI::AttachActor() {
  ActorController* actor = ActorController::instance();
  // The flag keeps a second call from subscribing again, which would run each refresh twice. It is
  // set only once an actor was found, so a call that came too early can be repeated.
  if (!actor || attchedActor) return;
  attchedActor = true;
  // Bound to this pad: they stop with it.
  if (ActorAction* action = actor->action.get())
    action->onEndAction.Add(this, [this](const std::string&) { UpdateActionButtonsActivity(); });
  if (ActorActionLift* lift = actor->liftAction.get()) {
    // A lift change can affect all three: which buttons respond, whether "action" means grab or
    // throw, and whether "punch" means drop.
    const auto refresh = [this] {
      UpdateActionButtonsActivity();
      UpdateActionIcons();
      UpdatePunchIcon();
    };
    lift->onChangeState.Add(this, [refresh](ActorActionLift::State) { refresh(); });
    // The icon and the stock count depend on the item in hand, so a swap needs the same refresh as
    // a state change.
    lift->onSwapThrowItem.Add(this, refresh);
    lift->onUpdateLiftTime.Add(this, &ActorActionUI::OnLiftTime);
  }
  if (ActorMover* mover = actor->mover.get()) {
    mover->onChangeClimbState.Add(this, [this](ActorMover::ClimbState state) {
      // The buttons depend only on whether the climb state is Idle, so a refresh on Idle and on
      // Grab is enough here and other states are passed over.
      if (state == ActorMover::ClimbState::Idle || state == ActorMover::ClimbState::Grab) UpdateActionButtonsActivity();
    });
    mover->onBeCaught.Add(this, [this](bool) {
      UpdateActionButtonsActivity();
      UpdatePunchIcon();
    });
  }
}

// Chooses the face by priority: being caught comes first, then lifting, then the plain grab. For
// example, while lifting an Eat target with its own icon and a stock of 3, the label is
// "action_eat", the icon is the target's and the count shows x3.
void ActorActionUI::UpdateActionIcons() {
  ActorController* actor = ActorController::instance();
  ActorActionLift* lift = actor ? actor->liftAction.get() : nullptr;
  std::string icon = actionGrabIcon;
  std::string key = "action_grab";
  int stock = 0;
  if (actor && actor->isBeingCaught()) {
    icon = actionRampIcon;
    key = "action_ramp";
  } else if (lift && lift->state() == ActorActionLift::State::Lifting) {
    icon = actionThrowIcon;
    key = "action_throw";
    // The usage type changes only the label and the target's own icon only the picture. A target
    // without an icon keeps the throw icon under whichever label was chosen.
    if (const ILiftTarget* target = lift->targetObject()) {
      switch (target->usageType()) {
        case ThrowItem::UsageType::ForSelf: key = "action_use"; break;
        case ThrowItem::UsageType::Eat: key = "action_eat"; break;
        default: break;
      }
      if (std::string own = target->throwIcon(); !own.empty()) icon = std::move(own);
    }
    // Stays 0 when there is nothing further to throw, which blanks the count below.
    if (lift->CanThrowItemAgain()) stock = lift->currentThrowItem->stockCount;
  }
  auto* button = actionUI ? actionUI->Find<UICollection>("action") : nullptr;
  if (!button) return;
  SetButtonFace(actionUI.get(), "action", icon, key);
  // Written on each refresh, so a stock of 0 also clears the number left by the previous item.
  button->SetText("count", stock >= 1 ? "<size=20>x</size>" + std::to_string(stock) : std::string());
  // A refresh empties the bar; OnLiftTime fills it again as lift time is reported.
  if (auto* progress = button->Find<engine::Image>("progress")) progress->fillAmount(0.0f);
}

void ActorActionUI::UpdatePunchIcon() {
  ActorController* actor = ActorController::instance();
  ActorActionLift* lift = actor ? actor->liftAction.get() : nullptr;
  const ILiftTarget* target = lift ? lift->targetObject() : nullptr;
  std::string icon = actionPunchIcon;
  std::string key = "action_punch";
  if (actor && actor->isBeingCaught()) {
    icon = actionRampIcon;
    key = "action_ramp";
  } else if (lift && lift->state() == ActorActionLift::State::Lifting && target && target->canDrop()) {
    icon = actionDropIcon;
    key = "action_drop";
  }
  SetButtonFace(actionUI.get(), "punch", icon, key);
}

void ActorActionUI::UpdateJumpIcon() {
  // A missing actor or mover counts as unable to dive, which gives the jump face.
  ActorController* actor = ActorController::instance();
  const bool canDive = actor && actor->mover && actor->mover->CanDive();
  // Update calls this each frame, so the face is touched only when the answer changes.
  if (canDive == lastCanDive) return;
  lastCanDive = canDive;
  SetButtonFace(actionUI.get(), "jump", canDive ? actionDiveIcon : actionJumpIcon, canDive ? "action_dive" : "action_jump");
}

void ActorActionUI::OnLiftTime(float rate) {
  auto* button = actionUI ? actionUI->Find<UICollection>("action") : nullptr;
  // Inverts the rate so that the bar drains: a rate of 0.25 fills 0.75 of it, and a rate of 1
  // empties it.
  if (auto* progress = button ? button->Find<engine::Image>("progress") : nullptr) progress->fillAmount(1.0f - rate);
}

// Derives both buttons from the current state instead of tracking changes, so it can be called
// from any event in any order. With no lift and no climb both respond. While lifting, "action"
// responds and "punch" does so only for a droppable target. In another lift state, or when
// climbing without a lift, both are off.
void ActorActionUI::UpdateActionButtonsActivity() {
  ActorController* actor = ActorController::instance();
  ActorActionLift* lift = actor ? actor->liftAction.get() : nullptr;
  // No actor or no lift component reads as None, so the buttons are enabled before the actor
  // exists.
  const ActorActionLift::State s = lift ? lift->state() : ActorActionLift::State::None;
  const bool climbing = actor && actor->mover && actor->mover->climbState() != ActorMover::ClimbState::Idle;
  const ILiftTarget* target = lift ? lift->targetObject() : nullptr;
  const bool droppable = target && target->canDrop();
  const bool free = s == ActorActionLift::State::None && !climbing;
  SetInteractable(actionUI.get(), "action", free || s == ActorActionLift::State::Lifting);
  SetInteractable(actionUI.get(), "punch", free || (s == ActorActionLift::State::Lifting && droppable));
}

// Called through the input manager this pad registered with. It only ever raises triggers, so a
// press that another source already put into the data survives.
void ActorActionUI::OnUpdateCtrl(InputManager::InputData& data) {
  if (onJump) data.triggerB = true;
  if (onPunch) data.triggerA = true;
  if (onAction) data.triggerC = true;
  // Punch and action are spent after one pass, while onJump stays set until OnAction sees the
  // release. A punch tapped and released between two passes therefore raises triggerA in exactly
  // one of them.
  onPunch = false;
  onAction = false;
}

void ActorActionUI::OnAction(std::string_view name, bool on) {
  // Jump is held until released. Punch and action are one-shot presses: a release before the
  // next input pass must not cancel a press the actor has not seen yet, so only presses count.
  if (name == "jump") {
    onJump = on;
    return;
  }
  if (name == "punch") {
    if (on) onPunch = true;
    return;
  }
  if (name == "action") {
    if (on) onAction = true;
    return;
  }
  // The remaining buttons act on the press alone; reacting to the release as well would toggle a
  // dialog straight back.
  if (!on) return;
  if (OnDebugActionName(name)) {
    OnDebugAction(name);
  } else if (name == "emote") {
    OnToggleEmote();
  } else if (name == "chat" || name == "chatbar") {
    // The chat bar doubles as a second chat button.
    OnToggleChat();
  } else if (name == "bag") {
    OnToggleInventory();
  } else if (name == "pause") {
    OnTogglePause();
  } else if (name == "resetCamera") {
    ActorController* actor = ActorController::instance();
    if (actor && actor->input) actor->input->ResetCameraPosition(0.0f);
  }
}

void ActorActionUI::Update() {
  // With useAction off, the dialog shortcuts below are off too, not just the jump icon.
  if (!useAction) return;
  UpdateJumpIcon();
  // While the chat is open the shortcuts are not read, so text typed there does not toggle
  // dialogs. OnToggleChat can still close it from the pad's button.
  if (!InputManager::hasInstance() || IsChatOpened()) return;
  const InputManager::InputData& in = InputManager::input();
  if (in.emote && UseEmote) OnToggleEmote();
  if (in.chat && UseChat) OnToggleChat();
  if (in.inventory && UseInventory) OnToggleInventory();
  if (in.pause && UsePause) OnTogglePause();
}

bool ActorActionUI::IsOpen(const engine::Ref<engine::SceneObject>& dialog) { return dialog && dialog->activeSelf(); }

void ActorActionUI::Show(const engine::Ref<engine::SceneObject>& dialog, bool show) {
  if (dialog) dialog->SetActive(show);
}

// Null when the dialog is unset or has no InputChatDlg. IsChatOpened, OpenChat and CloseChat then
// fall back to the object's active switch, so a plain object works as a chat dialog too.
InputChatDlg* ActorActionUI::chatInput() const { return chatDlg ? chatDlg->GetComponent<InputChatDlg>() : nullptr; }

bool ActorActionUI::IsChatOpened() const {
  if (InputChatDlg* input = chatInput()) return input->IsOpend();
  return IsOpen(chatDlg);
}

void ActorActionUI::OpenChat() {
  if (InputChatDlg* input = chatInput()) {
    input->Display();
  } else {
    Show(chatDlg, true);
  }
}

void ActorActionUI::CloseChat() {
  if (InputChatDlg* input = chatInput()) {
    // The other dialogs call CloseChat without checking first, so closing a chat that is not open
    // must do nothing.
    if (input->IsOpend()) input->Close();
  } else {
    Show(chatDlg, false);
  }
}

// ---- chat bar ----

void ActorActionUI::OnChat(ActorController* actor, const std::string& message, int msgId) {
  // Staff lines show as bubbles only.
  if (msgId == 0 || !actor || !socialsUI) return;
  UICollection* bar = socialsUI->Find<UICollection>("chatbar");
  // A line that arrives while the bar is hidden, for instance before RevealSocial has run, is
  // dropped and starts no timer.
  if (!bar || !bar->gameObject()->activeInHierarchy()) return;
  const bool local = actor == ActorController::instance();
  // Markup in other players' lines is stripped so that it cannot restyle the bar; the local
  // player's own text is shown as it is.
  bar->SetText("text", local ? message : engine::text::StripRichText(message));
  bar->SetText("name", IngameUI::PlayerName(actor));
  OpenChatBar();
}

void ActorActionUI::OpenChatBar() {
  UICollection* bar = socialsUI ? socialsUI->Find<UICollection>("chatbar") : nullptr;
  engine::SceneObject* contents = bar ? bar->Find("contents") : nullptr;
  // The opening animation plays only from the closed state; a line that arrives while the bar is
  // up just replaces the text and restarts the wait. The closing animation is stopped first so
  // that the two do not move the contents at once.
  if (!currentVisibleCharbar) {
    currentVisibleCharbar = true;
    if (DoAnimation* close = DoAnimation::FindAnimation(contents, "close")) close->Stop(false);
    if (DoAnimation* open = DoAnimation::FindAnimation(contents, "open")) open->Play();
  }
  // Every line keeps the bar up for the full time from that line.
  if (chatBarRoutine_) StopRoutine(chatBarRoutine_);
  chatBarRoutine_ = StartRoutine(AutoCloseChatBar());
}

void ActorActionUI::CloseChatBar() {
  // A bar that is already closed must not play its closing animation again.
  if (!currentVisibleCharbar) return;
  currentVisibleCharbar = false;
  // Forgets the handle instead of stopping the routine, because AutoCloseChatBar calls this from
  // inside that very routine. The next OpenChatBar then has no old timer to stop.
  chatBarRoutine_ = {};
  UICollection* bar = socialsUI ? socialsUI->Find<UICollection>("chatbar") : nullptr;
  engine::SceneObject* contents = bar ? bar->Find("contents") : nullptr;
  if (DoAnimation* open = DoAnimation::FindAnimation(contents, "open")) open->Stop(false);
  if (DoAnimation* close = DoAnimation::FindAnimation(contents, "close")) close->Play();
}

engine::Routine ActorActionUI::AutoCloseChatBar() {
  co_await engine::Seconds{chatBarSeconds};
  CloseChatBar();
}

// ---- dialogs ----

EmoteSelectDlg* ActorActionUI::emoteRoll() const { return emoteDlg ? emoteDlg->GetComponent<EmoteSelectDlg>() : nullptr; }

// Asks the emote component when the dialog has one and otherwise looks at the object's active
// switch. OpenEmote and CloseEmote branch on the same test, so what they change is what is read
// here.
bool ActorActionUI::IsEmoteOpened() const {
  if (EmoteSelectDlg* roll = emoteRoll()) return roll->IsOpen();
  return IsOpen(emoteDlg);
}

void ActorActionUI::CloseEmote() {
  if (EmoteSelectDlg* roll = emoteRoll()) {
    if (roll->IsOpen()) roll->Close();
  } else {
    Show(emoteDlg, false);
  }
}

void ActorActionUI::CloseInventory() { Show(bagDlg, false); }

void ActorActionUI::OpenEmote() {
  // Emotes, bag and chat exclude one another, so each way of opening one closes the other two
  // first.
  CloseInventory();
  CloseChat();
  if (EmoteSelectDlg* roll = emoteRoll()) {
    if (!roll->IsOpen()) roll->Display();
  } else {
    Show(emoteDlg, true);
  }
}

void ActorActionUI::OpenInventory() {
  CloseEmote();
  CloseChat();
  Show(bagDlg, true);
}

void ActorActionUI::OnToggleEmote() {
  if (IsEmoteOpened()) {
    CloseEmote();
  } else {
    OpenEmote();
  }
}

void ActorActionUI::OnToggleChat() {
  // OpenChat closes nothing itself, so the other two dialogs are closed here, even when this press
  // ends up closing the chat.
  CloseEmote();
  CloseInventory();
  if (IsChatOpened()) {
    CloseChat();
  } else {
    OpenChat();
  }
}

void ActorActionUI::OnToggleInventory() {
  if (IsOpen(bagDlg)) {
    CloseInventory();
  } else {
    OpenInventory();
  }
}

void ActorActionUI::OnTogglePause() {
  SceneLoader* loader = pauseLoader.get();
  // A press during a load or unload is ignored, since the menu is then neither fully there nor
  // fully gone and a second request would overlap the first.
  if (!loader || loader->IsBusy()) return;
  if (loader->IsLoaded()) {
    loader->UnloadScenes();
  } else {
    loader->LoadScenes();
  }
}

// Finds a named button, hides it if it is not enabled and routes its presses to OnAction under
// that same name. A group that lacks the button is skipped, so pads with fewer buttons work with
// the same StartUp.
void ActorActionUI::AddButton(UICollection* collection, const std::string& name, bool enable, bool pressedType) {
  engine::SceneObject* object = collection ? collection->Find(name) : nullptr;
  if (!object) return;
  if (!enable) object->SetActive(false);
  if (pressedType) {
    // The search includes inactive objects, because Awake has hidden the groups by the time the
    // buttons are wired.
    if (auto* button = object->GetComponentInChildren<UIButton>(true))
      button->onPressed.Add(this, [this, name](bool pressed) { OnAction(name, pressed); });
  } else if (auto* button = object->GetComponentInChildren<engine::Button>(true)) {
    // A click has no release, so it is reported as a press only. OnAction sets the jump flag from
    // the press state, so a jump wired this way would never be let go.
    button->onClick.Add(this, [this, name] { OnAction(name, true); });
  }
}

// ---- debug buttons ----

void ActorActionUI::OnDebugAction(std::string_view name) {
  // The buttons exist in debug builds only; a press reaching here otherwise is refused, since
  // they grant items and end rounds.
  if (!DebugObject::IsDebug()) {
    engine::Log::Error("ActorActionUI.OnAction > '" + std::string(name) + "' is a debug button");
    return;
  }
  // May be null; the branches that use the actor test it themselves.
  ActorController* actor = ActorController::instance();
  if (name == "timeup") {
    if (IngameTimer* timer = IngameTimer::instance()) timer->time(0.0f);
  } else if (name == "exit") {
    // Leaves through the lobby's error path, with "retired" as the reason.
    if (auto* room = IngameUI::lobby()) room->OnError("retired");
  } else if (name == "finish") {
    if (actor) actor->SetGoalPosition();
  } else if (name == "nextSpot" || name == "prevSpot") {
    OnGotoSpot(name == "nextSpot" ? 1 : -1);
  } else if (name == "npc") {
    if (IngameActorManager* roster = IngameActorManager::instance()) roster->InstanceTestNpc();
  } else if (name == "addTip") {
    StartRoutine(OnAddItemProcess("tip", 1000));
  } else if (name == "addStamina") {
    StartRoutine(OnAddItemProcess("stamina", 10));
  }
}

// Moves the actor to a waypoint next to the one nearest to it. A negative step looks backwards
// along the route; other steps go forward, taking the actor's position into account.
void ActorActionUI::OnGotoSpot(int step) {
  ActorController* actor = ActorController::instance();
  IngameActorManager* roster = IngameActorManager::instance();
  WaypointRoute* route = roster ? roster->respawnPoints.get() : nullptr;
  if (!actor || !route) return;
  const engine::Vector3 position = actor->transform()->position();
  WaypointLink* nearest = route->NearWaypoint(position, false, true);
  if (!nearest) return;
  WaypointLink* chosen = step < 0 ? route->NextWaypoint(nearest, true, true) : route->NextNearWaypoint(nearest, position, true);
  // With no neighbour in that direction, the actor goes to the nearest waypoint itself.
  if (!chosen) chosen = nearest;
  actor->SetPosition(chosen->transform(), engine::Vector3(0.0f, 1.0f, 0.0f), true);
}

// The name is taken by value because the routine outlives the call that starts it. OnDebugAction
// passes literals, and a reference to the temporary string made from one would dangle after the
// first wait.
engine::Routine ActorActionUI::OnAddItemProcess(std::string itemName, int amount) {
  GsJob* job = GsJob::instance();
  if (!job) co_return;
  co_await job->AcquireItem(itemName, amount);
  // After a backend error nothing is saved and no reward is shown.
  if (GsManager::IsError()) co_return;
  if (UserManager* user = UserManager::instance()) user->Save();
  // The shown item is picked by name: "tip" gives the tip and other names give stamina, so a third
  // kind of item needs its own case here.
  const ItemObj* shown = itemName == "tip" ? UserItemCondition::GetTip() : UserItemCondition::GetStamina();
  AcquisitionDisplay* display = AcquisitionDisplay::instance();
  if (display && shown) display->ShowItem(shown, amount, "get");
}

// A missing group answers false, which leaves the matching Use flag off in StartUp.
bool ActorActionUI::IsActiveAction(std::string_view name) const { return actionUI && actionUI->IsActive(name); }
bool ActorActionUI::IsActiveSocial(std::string_view name) const { return socialsUI && socialsUI->IsActive(name); }

void ActorActionUI::VisitFields(engine::FieldVisitor& v) {
  // Covers the references, switches and icons that are set from outside. Press flags, lastCanDive,
  // attchedActor and the chat bar's state belong to the running match and are left out.
  Behaviour::VisitFields(v);
  v("inputUI", inputUI);
  v("actionUI", actionUI);
  v("socialsUI", socialsUI);
  v("useInput", useInput);
  v("useAction", useAction);
  v("useSocial", useSocial);
  v("pauseLoader", pauseLoader);
  v("chatDlg", chatDlg);
  v("bagDlg", bagDlg);
  v("emoteDlg", emoteDlg);
  v("actionGrabIcon", actionGrabIcon)("actionThrowIcon", actionThrowIcon)("actionRampIcon", actionRampIcon);
  v("actionPunchIcon", actionPunchIcon)("actionDropIcon", actionDropIcon)("actionJumpIcon", actionJumpIcon);
  v("actionDiveIcon", actionDiveIcon);
}
