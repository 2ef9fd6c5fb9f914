#pragma once
// What the in-game world shows through the displays above it: the consoles' access buttons and
// the staff's dialogs, the stage's toy shop, the mission list and the acquisition pop-ups. The
// displays implement these (IngameUI and MissionDisplay of screens/match_hud, AcquisitionDisplay
// of screens/home); the world finds the one in the scenes through the engine's lookup by
// interface (engine::FindObjectOfType<IConsoleDisplay>()) and shows nothing when there is none.
#include <functional>
#include <string>

class ActorController;
class ITargetPoint;
class ProductItemObj;
namespace engine {
class SceneObject;
}

class IConsoleDisplay {
 public:
  virtual ~IConsoleDisplay() = default;
  // A console's access button, keyed by the console's sync id, over `target`; a press runs
  // onPress.
  virtual void CreateAccess(int syncId, const std::string& icon, ITargetPoint* target, std::function<void()> onPress) = 0;
  virtual bool IsAccessOpened(int syncId) const = 0;
  virtual void CloseAccess(int syncId) = 0;
  // A staff's dialog bubble from its template beside the staff actor; its buttons report their
  // names to onButton. CloseChat closes the bubbles of the actor with this sync id.
  virtual void CreateDialogChat(engine::SceneObject* dialogTemplate, ActorController* actor, const std::string& message,
                                std::function<void(const std::string&)> onButton) = 0;
  virtual void CloseChat(int syncId) = 0;
  // Shows or hides the stage's toy shop.
  virtual void DisplayShop(bool show) = 0;
};

// The queue of pop-ups for what the player got, each from the display's template `frameName`
// ("get" for an item, "msg" for a line).
class IAcquisitionDisplay {
 public:
  virtual ~IAcquisitionDisplay() = default;
  virtual void ShowItem(const ProductItemObj* item, int quantity, const std::string& frameName) = 0;
  virtual void ShowMessage(const std::string& text, const std::string& frameName) = 0;
};

// An in-stage mission (a treasure hunt, say) as the mission list shows it.
class IMission {
 public:
  virtual ~IMission() = default;
  virtual std::string displayName() const = 0;
  virtual std::string displayIcon() const = 0;
  virtual bool IsDoneMission() const = 0;
  virtual void OnDoneMission() = 0;
};

// The in-game mission list: Add shows a mission's row, or refreshes it when it is listed.
class IMissionDisplay {
 public:
  virtual ~IMissionDisplay() = default;
  virtual void Add(IMission* mission) = 0;
};
