#pragma once
// ActorActionUI: the local player's on-screen pad in a stage. Its punch, jump and action buttons
// feed the merged input record (it is one of InputManager's controls), so the actor sees them
// exactly as it sees a gamepad; its social buttons open the in-game dialogs, one at a time. The
// buttons follow what the stage allows and what the actor can do at the moment.
#include <string>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "game/presentation/input_manager.h"

class ActorController;
class EmoteSelectDlg;
class InputChatDlg;
class UICollection;
class SceneLoader;

class ActorActionUI : public engine::Behaviour, public IInputCtrlBase {
 public:
  engine::Ref<engine::SceneObject> inputUI;
  engine::Ref<UICollection> actionUI;
  engine::Ref<UICollection> socialsUI;
  bool useInput = true;
  bool useAction = true;
  bool useSocial = true;
  engine::Ref<SceneLoader> pauseLoader;
  // The chat input, bag and emote roll: scene objects shown by activating them.
  engine::Ref<engine::SceneObject> chatDlg;
  engine::Ref<engine::SceneObject> bagDlg;
  engine::Ref<engine::SceneObject> emoteDlg;
  // The buttons' icons (sprite names), by what the actor can do at the moment.
  std::string actionGrabIcon;
  std::string actionThrowIcon;
  std::string actionRampIcon;
  std::string actionPunchIcon;
  std::string actionDropIcon;
  std::string actionJumpIcon;
  std::string actionDiveIcon;

  bool onPunch = false;
  bool onJump = false;
  bool onAction = false;
  bool UsePause = false;
  bool UseEmote = false;
  bool UseChat = false;
  bool UseInventory = false;
  bool attchedActor = false;
  bool currentVisibleCharbar = false;
  bool lastCanDive = false;
  // The test buttons of a debug build, beside the pad's own.
  static constexpr const char* debugButtons[] = {"timeup", "exit", "finish", "nextSpot", "prevSpot", "npc", "addTip", "addStamina"};
  // How long the chat bar stays up after the latest line.
  static constexpr float chatBarSeconds = 5.0f;

  void OnUpdateCtrl(InputManager::InputData& data) override;
  // Every button's one entry; pressed-type buttons report press (on) and release (off).
  void OnAction(std::string_view name, bool on);

  bool IsChatOpened() const;
  void OpenChat();
  void CloseChat();
  void OpenEmote();
  void CloseEmote();
  void OpenInventory();
  void CloseInventory();
  void OnToggleChat();
  void OnToggleEmote();
  void OnToggleInventory();
  void OnTogglePause();
  // The match's chat event: the latest player line shows in the chat bar.
  void OnChat(ActorController* actor, const std::string& message, int msgId);
  void OpenChatBar();
  void CloseChatBar();

  void AddButton(UICollection* collection, const std::string& name, bool enable, bool pressedType);
  void AddAction(const std::string& name, bool enable, bool pressedType) { AddButton(actionUI.get(), name, enable, pressedType); }
  void AddSocial(const std::string& name, bool enable, bool pressedType) { AddButton(socialsUI.get(), name, enable, pressedType); }
  bool IsActiveAction(std::string_view name) const;
  bool IsActiveSocial(std::string_view name) const;

  // "action" and "punch" interactable only while the actor's lift state lets them act.
  void UpdateActionButtonsActivity();
  // The action button's icon, label and stock, and the punch button's, by the lift state.
  void UpdateActionIcons();
  void UpdatePunchIcon();
  // The jump button turns into a dive while the actor may dive.
  void UpdateJumpIcon();
  // Debug: the local actor one waypoint on (+1) or back (-1) along the stage's route.
  void OnGotoSpot(int step);
  // Debug: grants the item through the backend's job, then shows it.
  engine::Routine OnAddItemProcess(std::string itemName, int amount);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartUp();
  engine::Routine RevealSocial();
  engine::Routine RevealInput();
  engine::Routine RevealAction();
  void AttachActor();
  void OnDebugAction(std::string_view name);
  void OnLiftTime(float rate);
  engine::Routine AutoCloseChatBar();
  InputChatDlg* chatInput() const;
  EmoteSelectDlg* emoteRoll() const;
  bool IsEmoteOpened() const;
  engine::RoutineHandle chatBarRoutine_;
  static bool IsOpen(const engine::Ref<engine::SceneObject>& dialog);
  static void Show(const engine::Ref<engine::SceneObject>& dialog, bool show);
};
