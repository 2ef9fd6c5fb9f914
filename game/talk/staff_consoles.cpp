/*
 * Ties a staff character's console to its chat dialog and, at the gate, to the sale of a park
 * ticket. Access sets isBusy and opens the dialog; buttons come back through OnDialogButton, and
 * Update closes the chat when the player walks away. At the gate, "yes" leads through a reward ad
 * and an exchange, with isPurchasing up the whole way so that one sale runs at a time. The end of
 * a talk has to clear isBusy.
 */
#include "game/talk/staff_consoles.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_controller.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/gs_exchange.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_displays.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_manager.h"
#include "game/talk/actor_ai_chat.h"
#include "game/talk/chat_ai_controller.h"

ENGINE_REGISTER_COMPONENT(OpenGateConsole, "OpenGateConsole");
ENGINE_REGISTER_COMPONENT(OpenShopConsole, "OpenShopConsole");
ENGINE_REGISTER_COMPONENT(OpenTalkConsole, "OpenTalkConsole");

// ---- StaffConsole ----

void StaffConsole::OpenDialog(const std::string& message) {
  IConsoleDisplay* ui = engine::FindObjectOfType<IConsoleDisplay>();
  if (!ui) return;
  // The button handler may be called after the console is gone, so it holds a reference and checks
  // it instead of keeping this.
  engine::Ref<StaffConsole> self(this);
  ui->CreateDialogChat(dialogPrefab.get(), controller.get(), message, [self](const std::string& button) {
    if (StaffConsole* c = self.get()) c->OnDialogButton(button);
  });
}

void StaffConsole::OnAccess() {
  if (!controller) return;
  InvokeOnAccess();
  isBusy = true;
  OpenDialog("");
}

void StaffConsole::Update() {
  if (!isBusy || !controller) return;
  ActorController* player = ActorController::instance();
  if (!player) return;
  const float sqr = (player->transform()->position() - transform()->position()).sqrMagnitude();
  // Squares are compared to save a root: with a distance of 3, the chat closes above 9 and stays
  // open at exactly 9.
  if (sqr <= closeConsoleDistance * closeConsoleDistance) return;
  if (IConsoleDisplay* ui = engine::FindObjectOfType<IConsoleDisplay>()) ui->CloseChat(controller->syncId());
  // While IsWorkRunning holds, isBusy is left set and this check comes round again on the next
  // update.
  if (!IsWorkRunning()) isBusy = false;
}

void StaffConsole::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("controller", controller)("dialogPrefab", dialogPrefab)("closeConsoleDistance", closeConsoleDistance);
}

// ---- OpenGateConsole ----

bool OpenGateConsole::IsCompletedAccess() const { return UserItemCondition::HasParkTicket(); }

void OpenGateConsole::OnAccess() { StartRoutine(OpenRoutine()); }

engine::Routine OpenGateConsole::OpenRoutine() {
  if (!controller) co_return;
  InvokeOnAccess();
  isBusy = true;
  // Shared with the callback, which may fire after this routine has ended. The optional tells a
  // line still loading from one that arrived empty.
  auto talk = std::make_shared<std::optional<std::string>>();
  if (ActorAiChat* chat = controller->chatAi.get()) {
    chat->LoadTalk(accessTrigger, [talk](const TalkStatus& status) { *talk = status.message; });
  } else {
    engine::Log::Warning("OpenGateConsole.OpenRoutine > the staff has no talk");
    *talk = std::string();
  }
  while (!talk->has_value()) co_await engine::NextFrame{};
  // The player may have walked off while the line was loading: no dialog for a closed talk.
  if (!isBusy || !controller) co_return;
  OpenDialog(**talk);
}

void OpenGateConsole::OnDialogButton(const std::string& buttonName) {
  if (buttonName != "yes") {
    isBusy = false;
    return;
  }
  if (isPurchasing) return;  // one purchase at a time
  AdManager* ads = AdManager::instance();
  if (!ads) {
    isBusy = false;
    return;
  }
  // Set before Show: if the result came back within the call, setting the flag afterwards could
  // leave it up for good and block further purchases.
  isPurchasing = true;
  engine::Ref<OpenGateConsole> self(this);
  ads->Show("reward", [self](bool rewarded) {
    if (OpenGateConsole* c = self.get()) c->OnAdResult(rewarded);
  });
}

// Without a reward the talk ends here; with one, both flags stay up until PurchaseRoutine clears
// them.
void OpenGateConsole::OnAdResult(bool rewarded) {
  if (rewarded) {
    StartRoutine(PurchaseRoutine());
    return;
  }
  isPurchasing = false;
  isBusy = false;
}

engine::Routine OpenGateConsole::PurchaseRoutine() {
  if (!controller) {
    isPurchasing = false;
    isBusy = false;
    co_return;
  }
  ItemObj* ticket = UserItemCondition::GetParkTicket();
  GsExchange::GiftList gifts;
  bool exchanged = false;
  // Capturing locals by reference relies on the routine awaiting Exchange, since its frame keeps
  // them alive meanwhile.
  auto onResult = [&gifts, &exchanged](const GsExchange::GiftList& result) {
    gifts = result;
    exchanged = true;
  };
  co_await GsExchange::instance().Exchange(onResult, "enter_park_exchange", 1, std::nullopt);
  // The ticket is the exchange's grant, already mirrored into the local items: an exchange that
  // failed or never ran gives nothing here, so the local record stays what the backend holds.
  if (exchanged && !GsManager::IsError()) {
    // Without a known ticket this matches nothing, so the loop below shows each gift as an
    // ordinary one. Otherwise the ticket is shown first, with a count of 1, and skipped in the
    // loop.
    const auto isTicket = [ticket](const Gs2Data::GiftModel& g) { return ticket && g.GetProductObj() == ticket; };
    if (UserManager* user = UserManager::instance()) user->Save();
    if (IAcquisitionDisplay* display = engine::FindObjectOfType<IAcquisitionDisplay>()) {
      if (std::any_of(gifts.begin(), gifts.end(), isTicket)) display->ShowItem(ticket, 1, "get");
      for (const auto& gift : gifts)
        if (!isTicket(gift)) display->ShowItem(gift.GetProductObj(), gift.count, "get");
    }
    if (controller && controller->ai) controller->ai->SetStateTrigger(thanksTrigger);
    UpdatePurchasedRole();
  }
  isPurchasing = false;
  isBusy = false;
}

// Reached both from the prompt build and after a purchase; prechased remembers the last state so
// that the text is not added twice. During the build it lands before roleEnd, after a purchase
// behind it.
void OpenGateConsole::UpdatePurchasedRole() {
  const bool has = UserItemCondition::HasParkTicket();
  if (has == prechased) return;
  prechased = has;
  if (!controller || !controller->chatAi || !controller->chatAi->chatController) return;
  controller->chatAi->chatController->AddSystemRole(LocalizationString::GetText(LocalizeKey::Talk, rolePurchased));
}

void OpenGateConsole::ChatController_onAddCustomRole(ChatAI::ChatGPTHandler* handler) {
  (void)handler;
  UpdatePurchasedRole();
}

// Has to run before the chat controller builds its prompt, one frame after that controller's own
// Start. OnDestroy takes the same listener off again.
void OpenGateConsole::Start() {
  if (controller && controller->chatAi && controller->chatAi->chatController)
    controller->chatAi->chatController->onAddCustomRole.Add(this, &OpenGateConsole::ChatController_onAddCustomRole);
}

void OpenGateConsole::OnDestroy() {
  if (controller && controller->chatAi && controller->chatAi->chatController)
    controller->chatAi->chatController->onAddCustomRole.Remove(this, &OpenGateConsole::ChatController_onAddCustomRole);
}

void OpenGateConsole::VisitFields(engine::FieldVisitor& v) {
  StaffConsole::VisitFields(v);
  v("accessTrigger", accessTrigger)("thanksTrigger", thanksTrigger)("rolePurchased", rolePurchased);
}

// ---- OpenShopConsole / OpenTalkConsole ----

void OpenShopConsole::OnDialogButton(const std::string& buttonName) {
  // "shop" opens the stage's toy shop beside the conversation, which goes on.
  if (buttonName == "shop") {
    if (IConsoleDisplay* ui = engine::FindObjectOfType<IConsoleDisplay>()) ui->DisplayShop(true);
    return;
  }
  // Other buttons are ignored and leave the talk open.
  if (buttonName != "close") return;
  if (controller && controller->chatAi) controller->chatAi->LoadAndPlayTalk("thanks");
  isBusy = false;
}

void OpenTalkConsole::OnDialogButton(const std::string& buttonName) {
  if (buttonName == "close") isBusy = false;
}
