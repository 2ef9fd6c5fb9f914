/*
 * Shows an access button while the local player is near a console and passes a press on to that
 * console. Awake finds the IAccessConsole on the same object, Setup supplies the id and target
 * point, and Update then opens or closes the button when the range result differs from
 * _isDisplayConsole. A press runs the console's access and closes the button.
 */
#include "game/ingame/access_console.h"

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_displays.h"

ENGINE_REGISTER_COMPONENT(AccessConsole, "AccessConsole");
ENGINE_REGISTER_OPERATION(AccessConsole, "OnDisplayConsole", &AccessConsole::OnDisplayConsole);

void AccessConsole::Awake() {
  // The first match in component order wins. Without one, Update does nothing.
  for (engine::Component* c : gameObject()->GetComponents<engine::Component>())
    if ((accessConsole = dynamic_cast<IAccessConsole*>(c))) break;
}

void AccessConsole::Setup(int id, ITargetPoint* target) {
  syncId = id;
  targetPoint = target;
}

void AccessConsole::OpenAccess() {
  IConsoleDisplay* ui = engine::FindObjectOfType<IConsoleDisplay>();
  // Leaving early keeps the flag as it was, so Update tries again on the next frame while the
  // player stays in range.
  if (!ui || ui->IsAccessOpened(syncId)) return;
  // The display may hold the callback longer than this component lives, so it captures a Ref and
  // checks it on the press.
  engine::Ref<AccessConsole> self(this);
  ui->CreateAccess(syncId, displayIcon, targetPoint, [self] {
    if (AccessConsole* a = self.get()) a->OnAccessButton();
  });
  _isDisplayConsole = true;
}

void AccessConsole::CloseAccess() {
  if (IConsoleDisplay* ui = engine::FindObjectOfType<IConsoleDisplay>()) ui->CloseAccess(syncId);
  // Cleared even when no display was found, so the flag cannot stay set after a close.
  _isDisplayConsole = false;
}

void AccessConsole::OnDisplayConsole(bool isDisplay) {
  if (isDisplay) {
    OpenAccess();
  } else {
    CloseAccess();
  }
}

void AccessConsole::OnAccessButton() {
  if (accessConsole) accessConsole->OnAccess();
  CloseAccess();
}

bool AccessConsole::IsPlayerInRange() const {
  ActorController* player = ActorController::instance();
  if (!player) return false;
  if (ActorAnimation* a = player->animation.get(); a && (a->IsSit() || a->IsLieDown())) return false;
  // Compares squares to save a root: at range 2, a player 1.9 away gives 3.61 < 4, and one exactly
  // 2 away is outside.
  return (player->transform()->position() - transform()->position()).sqrMagnitude() < displayRange * displayRange;
}

void AccessConsole::Update() {
  // While the console is busy the button stays as it is, and a syncId of 0 means Setup has given
  // no usable id.
  if (!accessConsole || accessConsole->IsBusyAccess() || syncId == 0) return;
  if (accessConsole->IsCompletedAccess()) {
    // A completed console withdraws its open button once and is not offered again while it stays
    // completed.
    if (_isDisplayConsole) CloseAccess();
    return;
  }
  const bool inRange = IsPlayerInRange();
  if (inRange == _isDisplayConsole) return;
  if (inRange) {
    OpenAccess();
  } else {
    CloseAccess();
  }
}

void AccessConsole::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("displayRange", displayRange)("displayIcon", displayIcon);
}
