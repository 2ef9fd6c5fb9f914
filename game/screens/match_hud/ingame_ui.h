#pragma once
// IngameUI: the in-game display. It holds the access buttons (one per console, keyed by the
// console's sync id, following a target on screen) and the chat dialogs opened beside staff
// characters: the display keeps what is open, a press reports to the callback its opener gave.
// It also holds the list of name markers: screens that show names over characters (the party
// screen's plates) register their markers, which the display places each frame; the caller makes
// and destroys the marker itself.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "game/actor/target_point.h"
#include "game/core/singleton_behaviour.h"

class ActorController;
class ITargetPoint;

class IngameUI : public SingletonBehaviour<IngameUI> {
 public:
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

  std::vector<AccessButton> accessButtons;
  std::vector<DialogChat> dialogChats;

  void CreateAccess(int syncId, const std::string& icon, ITargetPoint* target, std::function<void()> onPress);
  bool IsAccessOpened(int syncId) const;
  void CloseAccess(int syncId);
  void CreateDialogChat(engine::SceneObject* dialogTemplate, ActorController* actor, const std::string& message,
                        std::function<void(const std::string&)> onButton);
  void CloseChat(int syncId);

  // The player's presses (the button's widget, the autopilot and tests come through here).
  bool PressAccess(int syncId);
  bool PressDialogButton(int syncId, const std::string& buttonName);
  const DialogChat* FindDialogChat(int syncId) const;

  // Every registered marker (destroyed ones drop out when the list is read).
  static std::vector<engine::Ref<TargetToScreenPositioner>>& pointerList();
  static void AddPointerList(TargetToScreenPositioner* marker);
  static void RemovePointerList(TargetToScreenPositioner* marker);
};
