/*
 * Shows currency counts, an event button and acquisition popups, and hides the chat object when
 * the player's setting says so. CoinDisplay and EventDisplay wait in a start routine for the
 * backend manager. CoinDisplay then redraws on change events until it is destroyed, while
 * EventDisplay looks its event up once and keeps the result for later Show calls.
 * AcquisitionDisplay clones a template for each popup and staggers the clones by a running delay
 * that Update resets.
 */
#include "game/screens/home/home_displays.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/image.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/do_animation.h"

ENGINE_REGISTER_COMPONENT(ChatDisplay, "ChatDisplay");
ENGINE_REGISTER_COMPONENT(CoinDisplay, "CoinDisplay");
ENGINE_REGISTER_COMPONENT(EventDisplay, "EventDisplay");
ENGINE_REGISTER_COMPONENT(AcquisitionDisplay, "AcquisitionDisplay");

// ---- ChatDisplay ----------------------------------------------------------------------------------

void ChatDisplay::Awake() {
  // Without a user manager or player data the object keeps the state the scene gave it.
  if (!UserManager::hasInstance()) return;
  UserInfo* info = UserInfo::instance();
  if (info && !info->setting.chatDisplay) gameObject()->SetActive(false);
}

// ---- CoinDisplay ----------------------------------------------------------------------------------

void CoinDisplay::Awake() {
  // tm is not among the visited fields, so it is normally found on the same object.
  if (!tm) tm = GetComponent<engine::TextGraphic>();
}

void CoinDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine CoinDisplay::StartProcess() {
  engine::Until wait17{[] { return GsManager::IsReady(); }};
  co_await wait17;
  switch (itemType) {
    case ItemType::Coin: item = UserItemCondition::GetCoin(); break;
    case ItemType::Tip: item = UserItemCondition::GetTip(); break;
    case ItemType::Gem_Red: item = UserItemCondition::GetGem_Red(); break;
    case ItemType::Stamina: item = UserItemCondition::GetStamina(); break;
  }
  if (itemType == ItemType::Coin) {
    // Coins have their own change event in UserGs2. The other kinds share one event for all items,
    // so its handler compares the id first.
    if (UserGs2* gs2 = UserGs2::instance()) gs2->coin.onValueChanged.Add(this, [this](int) { DisplayItem(); });
  } else if (UserItems* items = UserItems::instance()) {
    items->onChangeValue.Add(this, [this](const std::string& id) {
      if (item && id == item->id) DisplayItem();
    });
  }
  // Marks that there may be handlers for OnDestroy to remove; destroyed during the wait, the
  // display has added none.
  listening_ = true;
  DisplayItem();
}

void CoinDisplay::DisplayItem() {
  // Does nothing while the text or the item is missing, so it may be called before the start
  // routine is done.
  if (tm && item) tm->text(item->GetCountDisplayString(item->NbOfItem()));
}

void CoinDisplay::OnDestroy() {
  // The player data is not asked for once its manager is gone. Both events are cleared, whichever
  // one itemType had chosen.
  if (!listening_ || !UserManager::hasInstance()) return;
  if (UserGs2* gs2 = UserGs2::instance()) gs2->coin.onValueChanged.RemoveAll(this);
  if (UserItems* items = UserItems::instance()) items->onChangeValue.RemoveAll(this);
}

void CoinDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("itemType", itemType);
}

// ---- EventDisplay ---------------------------------------------------------------------------------

void EventDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine EventDisplay::StartProcess() {
  engine::Until wait18{[] { return GsManager::IsReady(); }};
  co_await wait18;
  GsSchedule* schedule = GsSchedule::instance();
  const GsSchedule::EventData* e = schedule ? schedule->GetEvent(targetEventName) : nullptr;
  // A missing schedule and an unknown event name both end up as not valid, which hides the root.
  isValid = e != nullptr;
  if (visibleRoot) visibleRoot->SetActive(isValid);
  if (!ui || !ui->HasKey("limit")) co_return;
  // The limit text appears up to and including daysShown: a count of 100 is shown, 101 hides it.
  if (e && e->TotalDays() <= daysShown) {
    ui->SetText("limit", engine::text::Format(limitText.text(), e->TotalDays()));
    ui->SetActive("limit", true);
  } else {
    ui->SetActive("limit", false);
  }
}

void EventDisplay::Show(bool show) {
  // Asking to show cannot reveal an event that was not found, nor one whose lookup is still
  // waiting for the backend.
  if (visibleRoot) visibleRoot->SetActive(show && isValid);
}

void EventDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("targetEventName", targetEventName);
  v("visibleRoot", visibleRoot);
  v("ui", ui);
  v("limitText", limitText);
}

// ---- AcquisitionDisplay -----------------------------------------------------------------------------

void AcquisitionDisplay::Awake() {
  SingletonBehaviour::Awake();
  // The templates are switched off so that only their clones, activated in Instantiate, are seen.
  if (itemsUI) itemsUI->SetActiveObjects(false);
}

void AcquisitionDisplay::Update() { delay = addDelay; }

UICollection* AcquisitionDisplay::Instantiate(const std::string& frameName) {
  engine::SceneObject* tpl = itemsUI ? itemsUI->Find(frameName) : nullptr;
  if (!tpl || !contentRoot) {
    engine::Log::Warning("AcquisitionDisplay.Instantiate > no popup template '" + frameName + "'");
    return nullptr;
  }
  engine::SceneObject* popup = engine::Instantiate(tpl, contentRoot.get());
  // The delay is handed over before the popup is activated, so an animation that begins on
  // activation already has it.
  if (auto* animation = popup->GetComponent<DoAnimation>()) animation->startDelay = delay;
  popup->SetActive(true);
  delay += addDelay;
  // Null if the clone carries no UICollection, so callers check for it as they do for a missing
  // template.
  return popup->GetComponent<UICollection>();
}

void AcquisitionDisplay::ShowItem(const ProductItemObj* item, int quantity, const std::string& frameName) {
  if (!item) return;
  UICollection* popup = Instantiate(frameName);
  if (!popup) return;
  const ItemObj* coin = UserItemCondition::GetCoin();
  const ItemObj* tip = UserItemCondition::GetTip();
  // Coins and tips are recognised by id and shown without an icon; other items get their own
  // sprite.
  const bool money = (coin && item->id == coin->id) || (tip && item->id == tip->id);
  popup->SetActive("icon", !money);
  if (!money)
    if (auto* icon = popup->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(item->displaySprite()));
  popup->SetText("name", item->GetCountDisplayString(quantity));
}

void AcquisitionDisplay::ShowMessage(const std::string& text, const std::string& frameName) {
  if (UICollection* popup = Instantiate(frameName)) popup->SetText("name", text);
}

// Works as ShowMessage does; what differs on screen comes from the template named by frameName.
void AcquisitionDisplay::ShowTitle(const std::string& text, const std::string& frameName) {
  if (UICollection* popup = Instantiate(frameName)) popup->SetText("name", text);
}

void AcquisitionDisplay::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("contentRoot", contentRoot);
  v("itemsUI", itemsUI);
  v("addDelay", addDelay);
}
