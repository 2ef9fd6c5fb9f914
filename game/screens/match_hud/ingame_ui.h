#pragma once
// IngameUI: the heads-up display of a stage. It shows the local player's rank, distance and
// coins, a battle match's survivor count, the list of finished players, a name pointer over
// every character, chat bubbles and the thinking bubble of a player who is typing, and the
// consoles' access buttons and dialog bubbles (the consoles reach it as their IConsoleDisplay,
// game/ingame/ingame_displays.h); it also keeps the match's chat history that the chat input
// lists. Everything is redrawn from events (entries, ranks, coins, finishes, chat
// lines); only the markers move each frame.
// Bubbles and buttons are children of two holders, found by object name ("chat",
// "chatThinking", "access") and by their collection's key hash, which is the sync id of the
// actor or console they belong to; a closed child is unkeyed at once, so it is never found
// again while its closing animation plays. The consoles' buttons and dialogs are also kept as
// records, through which presses arrive (the button's widget, the autopilot and tests).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "game/actor/target_point.h"
#include "game/core/singleton_behaviour.h"
#include "game/ingame/ingame_displays.h"

class ActorController;
class ITargetPoint;
class UICollection;
namespace engine {
class SceneObject;
class Transform;
}  // namespace engine
namespace Project::Networking {
class LobbyMainConnect;
}

class IngameUI : public SingletonBehaviour<IngameUI>, public IConsoleDisplay {
 public:
  static constexpr int maxChatHistroy = 100;

  struct ChatHolder {
    int msgId = 0;
    int playerSyncId = 0;
    std::string message;
    std::int64_t date = 0;
  };
  struct ChatMsg {
    std::string message;
    int msgId = 0;     // 0: an unrecorded staff line
    int priority = 0;  // 0 ordinary chat, 1 a console dialog
  };
  struct RankHolder {
    engine::Ref<ActorController> actor;
    engine::Ref<UICollection> content;
    int cashedRank = 0;
    int cashedScore = 0;
    bool isLiveDisplay = false;
  };
  struct AccessButton {
    int syncId = 0;
    std::string icon;
    ITargetPoint* target = nullptr;
    std::function<void()> onPress;
  };
  struct DialogChat {
    int syncId = 0;  // the staff actor's
    engine::Ref<engine::SceneObject> dialogTemplate;
    std::string message;
    std::function<void(const std::string&)> onButton;
  };
  using SpawnCallback = std::function<void(engine::SceneObject*)>;

  engine::Event<> onUpdateChat;

  // Designer fields: the templates and the holders they are spawned under.
  engine::Ref<TargetToScreenPositioner> pointerPrefab;
  engine::Ref<engine::SceneObject> chatPrefab;
  engine::Ref<engine::SceneObject> chatThinkingPrefab;
  engine::Ref<engine::SceneObject> accessPrefab;
  engine::Ref<engine::Transform> pointHolder;
  engine::Ref<engine::Transform> consoleHolder;
  // The stage's toy shop, shown by activating it (the park's shop console asks for it).
  engine::Ref<engine::SceneObject> shopDlg;

  engine::Ref<UICollection> systemUI;
  engine::Ref<UICollection> infoUI;
  std::vector<RankHolder> rankList;
  std::vector<ChatHolder> chatHistory;
  int testChatCount = 1;
  bool isVisibleDistance = false;
  bool useTotalDistance = false;

  std::vector<AccessButton> accessButtons;
  std::vector<DialogChat> dialogChats;

  static Project::Networking::LobbyMainConnect* lobby();

  // ---- chat ----
  void CreateChat(ActorController* actor, const std::string& message, int msgId);
  void CreateChat(ActorController* actor, const ChatMsg& chat, engine::SceneObject* chatTemplate,
                  engine::Transform* holder, const SpawnCallback& onSpawn);
  void CreateDialogChat(engine::SceneObject* dialogTemplate, ActorController* actor, const std::string& message,
                        std::function<void(const std::string&)> onButton) override;
  void CloseChat(int syncId) override;
  // Shows or hides the toy shop; a stage without one logs it and shows nothing.
  void DisplayShop(bool show) override;
  bool IsDisplayChat(int syncId) const;
  void CreateChatThinking(ActorController* actor);
  void CloseChatThinking(ActorController* actor);
  void AddChatHistory(const ChatHolder& holder);
  void OnTestChat();
  // Every picture character of the emoji set shown large.
  static std::string EnlargeEmoji(const std::string& message);

  // ---- consoles ----
  void CreateAccess(int syncId, const std::string& icon, ITargetPoint* target, std::function<void()> onPress) override;
  bool IsAccessOpened(int syncId) const override;
  void CloseAccess(int syncId) override;
  bool PressAccess(int syncId);
  bool PressDialogButton(int syncId, const std::string& buttonName);
  const DialogChat* FindDialogChat(int syncId) const;

  // ---- name markers ----
  // Every registered marker (destroyed ones drop out when the list is read).
  static std::vector<engine::Ref<TargetToScreenPositioner>>& pointerList();
  static void AddPointerList(TargetToScreenPositioner* marker);
  static void RemovePointerList(TargetToScreenPositioner* marker);
  static TargetToScreenPositioner* GetPointer(const ActorController* actor);
  // A player's name as the display shows it: other players' cards are shown as typed, never
  // read as markup.
  static std::string PlayerName(ActorController* actor);
  void CreatePointer(ActorController* actor);

  // ---- standings ----
  void DisplayClearCount();
  void DisplayPlayerRank(ActorController* player, bool isLive);
  // The rank with its ordinal suffix, as the display writes it.
  static std::string RankText(int rank);

  // The keyed child of a holder, and closing one (its key hash is cleared at once).
  static engine::SceneObject* GetObject(engine::Transform* holder, const std::string& name, int syncId);
  static void CloseObject(engine::SceneObject* object);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // Handlers.
  void Ingame_OnFinishedUserId(const std::string& userId);
  void Instance_onActorEntry(ActorController* actor);
  void Instance_onActorExit(ActorController* actor);
  void Instance_onUpdateCoin();
  void OnUpdateDistance();
  void Instance_onChat(ActorController* actor, const std::string& message, int msgId);
  void Actor_onChangeRank(int rank);

 private:
  void BindLocalActor(ActorController* actor);
  // One bubble per actor: closes its bubbles in both holders (the dialog records stay).
  void CloseChatObjects(int syncId);
  bool registered_ = false;
};
