#pragma once
// Consoles used through the in-game access button. AccessConsole, on the console's object,
// decides each frame whether the local player is close enough, opens or closes the button in
// the in-game display and, on a press, hands over to the IAccessConsole on the same object.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"

class ITargetPoint;
namespace engine {
class SceneObject;
}

class IAccessConsole {
 public:
  virtual ~IAccessConsole() = default;
  virtual engine::SceneObject* gameObject() const = 0;
  // Invoked when an access really starts (a treasure box opens on it).
  virtual std::function<void()>& onAccess() = 0;
  virtual bool IsBusyAccess() const { return false; }
  virtual bool IsCompletedAccess() const { return false; }
  virtual void OnAccess() = 0;
};

class AccessConsole : public engine::Behaviour {
 public:
  float displayRange = 2.0f;
  std::string displayIcon;
  int syncId = 0;  // also the button's key in the display; 0 keeps the access point off
  ITargetPoint* targetPoint = nullptr;
  IAccessConsole* accessConsole = nullptr;

  bool isDisplayConsole() const { return _isDisplayConsole; }

  void Setup(int syncId, ITargetPoint* targetPoint);
  void OpenAccess();
  void CloseAccess();
  void OnDisplayConsole(bool isDisplay);
  bool IsBusyAccess() const { return accessConsole && accessConsole->IsBusyAccess(); }
  bool IsCompletedAccess() const { return accessConsole && accessConsole->IsCompletedAccess(); }
  // Whether the local player stands where the button shows: present, on its feet, and strictly
  // inside the display range.
  bool IsPlayerInRange() const;

  void Awake() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnAccessButton();

  bool _isDisplayConsole = false;
};
