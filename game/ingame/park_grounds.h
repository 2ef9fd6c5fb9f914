#pragma once
// The park's grounds: the bench the player sits down on through its access button, and the gate
// trigger that opens once a park ticket is held. The staff's consoles are the park talk's
// (game/talk/staff_consoles.h).
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/designer_event.h"
#include "engine/core/fields.h"
#include "game/actor/target_point.h"
#include "game/ingame/access_console.h"

// A bench: the player sits down on it through its access button.
class OpenSitConsole : public engine::Behaviour, public IAccessConsole, public ITargetPoint {
 public:
  std::function<void()> _onAccess;

  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  std::function<void()>& onAccess() override { return _onAccess; }
  bool IsCompletedAccess() const override;
  void OnAccess() override;
  bool GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint displayPoint,
                            engine::Vector3& position) const override;

  void Awake() override;
};

// Fires onTicketPurchased whenever the player holds a park ticket: at start-up and on each later
// change of the ticket item.
class ParkGateTrigger : public engine::Behaviour {
 public:
  engine::DesignerEvent<> onTicketPurchased;

  void Check();

  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void UserItems_onChangeValue(const std::string& itemId);
  bool subscribed = false;
};
