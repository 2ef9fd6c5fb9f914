#pragma once
// The park staff's consoles: the gatekeeper who sells the park ticket for a rewarded
// advertisement, the shop staff and the talk staff. Each runs one conversation at a time beside
// its staff actor, in a dialog of the in-game display (IConsoleDisplay), speaks through the staff's
// talk (ActorAiChat) and closes the conversation when the player walks away; a purchase under way
// keeps the console busy until it has ended. The park's bench and gate trigger are the in-game
// world's (game/ingame/park_grounds.h).
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/ingame/access_console.h"

class ActorController;
namespace ChatAI {
class ChatGPTHandler;
}

// What the three staff consoles share: the staff, its dialog, the conversation's busy state and
// closing it when the player goes beyond closeConsoleDistance.
class StaffConsole : public engine::Behaviour, public IAccessConsole {
 public:
  engine::Ref<ActorController> controller;
  engine::Ref<engine::SceneObject> dialogPrefab;
  float closeConsoleDistance = 2.0f;
  bool isBusy = false;
  std::function<void()> _onAccess;

  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  std::function<void()>& onAccess() override { return _onAccess; }
  bool IsBusyAccess() const override { return isBusy; }
  // The plain conversation: busy, with an empty dialog beside the staff.
  void OnAccess() override;

  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  void InvokeOnAccess() {
    if (_onAccess) _onAccess();
  }
  void OpenDialog(const std::string& message);
  virtual void OnDialogButton(const std::string& buttonName) = 0;
  // Walking away ends the conversation; a console with work under way stays busy until it ends.
  virtual bool IsWorkRunning() const { return false; }
};

class OpenGateConsole : public StaffConsole {
 public:
  std::string accessTrigger = "wantBuy";
  std::string thanksTrigger = "thanks";
  std::string rolePurchased = "ai_chat_role_purchased";
  bool prechased = false;
  // The advertisement or the purchase after it is running.
  bool isPurchasing = false;

  bool IsCompletedAccess() const override;
  void OnAccess() override;

  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  void OnDialogButton(const std::string& buttonName) override;
  bool IsWorkRunning() const override { return isPurchasing; }

 private:
  engine::Routine OpenRoutine();
  engine::Routine PurchaseRoutine();
  void OnAdResult(bool rewarded);
  void UpdatePurchasedRole();
  void ChatController_onAddCustomRole(ChatAI::ChatGPTHandler* handler);
};

// The shop staff: its dialog's "shop" shows the stage's toy shop, "close" ends with thanks.
class OpenShopConsole : public StaffConsole {
 protected:
  void OnDialogButton(const std::string& buttonName) override;
};

class OpenTalkConsole : public StaffConsole {
 protected:
  void OnDialogButton(const std::string& buttonName) override;
};
