/*
 * Lists the showcase offers that are paid for in gems, previews the selected one and exchanges it
 * through the purchase dialog. Start wires the buttons and then builds the rows; a row's toggle
 * stores its offer and row as the current selection, and DisplayExchangeBtn follows that selection
 * with the button state and a new preview. A successful purchase or added gems refresh the rows
 * and then the button along the same path. The rows keep plain pointers to offers held by the
 * showcases, so those offers must outlive the menu's use of them. Previews load or settle over
 * several frames, so their callbacks and routines check that the menu or model still exists.
 */
#include "game/screens/shop/gem_exchange_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderer.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/services/gs_showcase.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_manager.h"

ENGINE_REGISTER_COMPONENT(GemExchangeMenu, "GemExchangeMenu");

using Gs2Data::GiftType;
using PurchaseState = GsShowcase::PurchaseState;

namespace {
constexpr int kAddGemCount = 1000;

// An offer that is null or has no display item counts as NotEnoughItem, which keeps the exchange
// button from being usable for it.
PurchaseState StateOf(const PriceObj* offer) {
  const GsShowcase::DisplayItem* d = offer ? offer->displayItem() : nullptr;
  return d ? d->GetPurchaseState() : PurchaseState::NotEnoughItem;
}
}  // namespace

const ItemObj* GemExchangeMenu::gem() { return UserItemCondition::GetGem_Red(); }

void GemExchangeMenu::Start() {
  UICollection* ui = menuUI.get();
  if (!ui) {
    engine::Log::Error("GemExchangeMenu.Start > no menu collection");
    return;
  }
  buttons = ui->Find<UICollection>("buttons");
  if (UICollection* b = buttons.get()) {
    // The selection is read at the click, not when the handler is added, so the button exchanges
    // whichever row is current at that moment.
    if (auto* exchange = b->Find<engine::Button>("exchange"))
      exchange->onClick.Add(this, [this] { OnExchange(currentPriceObj, currentItemUI.get()); });
    if (auto* back = b->Find<engine::Button>("back")) back->onClick.Add(this, [this] {
      if (SceneLoader* l = unload.get()) l->UnloadScenes();
    });
    if (auto* add = b->Find<engine::Button>("add")) add->onClick.Add(this, &GemExchangeMenu::OnAddGem);
    if (auto* info = b->Find<engine::Button>("info")) info->onClick.Add(this, &GemExchangeMenu::OnInfo);
  }
  // Rows come first because building them selects the first one, and the button and preview are
  // drawn from that selection.
  CreateExchangeItems();
  DisplayExchangeBtn();
  DisplayPeriod();
}

// ---- rows -----------------------------------------------------------------------------------

void GemExchangeMenu::CreateExchangeItems() {
  UICollection* ui = menuUI.get();
  engine::SceneObject* parent = ui ? ui->Find("Content") : nullptr;
  if (!parent) return;
  content = parent->transform();
  // Walking from the last child keeps the remaining indices valid if a child leaves the list at
  // once. Each old row is deactivated first so that it is out of sight even if its destruction
  // comes later.
  for (int i = content->childCount() - 1; i >= 0; --i) {
    engine::SceneObject* o = content->GetChild(i)->gameObject();
    o->SetActive(false);
    engine::Destroy(o);
  }
  // The old entries point at rows that have just been destroyed, so they must go before new ones
  // are added.
  itemList.clear();
  for (GsShowcase::Showcase* s : GsShowcase::instance().GetShowcases(GsShowcase::ShowcaseType::GemRed))
    for (const auto& offer : s->priceItems) CreateItem(offer.get());
}

void GemExchangeMenu::CreateItem(PriceObj* offer) {
  UICollection* ui = menuUI.get();
  auto acquire = offer ? offer->acquireItem() : std::nullopt;
  auto consume = offer ? offer->consumeItem() : std::nullopt;
  // An offer needs both something to acquire and an item to pay with. One that fails this or the
  // gem check below gets no row and no message.
  if (!ui || !acquire || !consume || consume->type != GiftType::Item) return;
  const auto* gemItem = dynamic_cast<const ItemObj*>(consume->GetProductObj());
  if (!gemItem || gemItem->itemType != ItemObj::ItemType::Gem) return;
  ProductItemObj* product = acquire->GetProductObj();
  engine::SceneObject* tmpl = ui->Find("exchangeItem");
  if (!product || !tmpl) return;
  // Each row is a copy of the menu's "exchangeItem" template and takes over the template's active
  // state, hence the explicit activation.
  engine::SceneObject* obj = engine::Instantiate(tmpl, content.get());
  obj->name(offer->productInfo.displayItemId);
  obj->SetActive(true);
  auto* row = obj->GetComponent<UICollection>();
  if (!row) return;
  std::string name = product->GetCountDisplayString(acquire->count);
  // The equipment part, where there is one, follows the name at half size through rich text.
  if (const std::string part = product->equipmentPartName(); !part.empty()) name += " <size=50%>" + part + "</size>";
  row->SetText("name", name);
  if (auto* icon = row->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(product->displaySprite()));
  row->SetText("price", gemItem->GetCountDisplayString(consume->count));
  UpdateItem(offer, row);
  engine::Ref<UICollection> rowRef(row);
  if (auto* toggle = obj->GetComponent<engine::Toggle>()) {
    toggle->onValueChanged.Add(this, [this, offer, rowRef](bool on) {
      // Changing the selection also reports the toggle that goes off. Acting on that would let the
      // row losing the selection overwrite the one just chosen.
      if (!on) return;
      currentPriceObj = offer;
      currentItemUI = rowRef;
      DisplayExchangeBtn();
    });
    // The first row with a toggle becomes the selection. Both fields are set before the toggle is
    // switched on, so they are right whether or not that raises onValueChanged.
    if (!currentItemUI) {
      currentPriceObj = offer;
      currentItemUI = row;
      toggle->isOn(true);
    }
  }
  itemList.push_back({offer, row});
}

// Shows one of two counts: with a purchase limit the used and maximum exchanges, such as 2/5,
// otherwise how many of the product the player owns.
void GemExchangeMenu::UpdateItem(PriceObj* offer, UICollection* row) {
  if (!offer || !row) return;
  const PurchaseState state = StateOf(offer);
  std::string text;
  const GsShowcase::DisplayItem* d = offer->displayItem();
  auto request = d ? d->GetConsumeCountUpRequest() : std::nullopt;
  const GsLimit::EzCounter* counter = request ? GsLimit::instance().GetCounter(&*request) : nullptr;
  // A counter is looked up only when there is a request, so a non-null counter means that request
  // can be read here. An offer whose counter is not found falls back to the owned count.
  if (counter && request->hasMaxValue) {
    text = engine::text::Format("{0} {1}/{2}", LocalizationString::GetUIText("exchangeCount"), counter->count, request->maxValue);
  } else {
    const ProductItemObj* product = offer->GetAcquireProductItem();
    text = engine::text::Format("{0}: {1}", LocalizationString::GetUIText("possession"), product ? product->NbOfItem() : 0);
  }
  row->SetText("count", text);
  row->SetActive("shine", state == PurchaseState::Available);
  row->SetActive("done", state == PurchaseState::CannotMore);
  // The frame covers both reasons an offer cannot be bought, while "done" marks only a reached
  // limit. A row the player cannot afford therefore has the frame without the done mark.
  row->SetActive("doneFrame", state == PurchaseState::NotEnoughItem || state == PurchaseState::CannotMore);
}

// Every row is refreshed, not just the exchanged one, because they draw on the same gems and one
// purchase can make others unaffordable.
void GemExchangeMenu::UpdateAll() {
  for (const ItemData& item : itemList) UpdateItem(item.priceObj, item.ui.get());
}

// ---- the button, the period and the preview ---------------------------------------------------

void GemExchangeMenu::DisplayExchangeBtn() {
  UICollection* b = buttons.get();
  engine::SceneObject* exchange = b ? b->Find("exchange") : nullptr;
  if (exchange) {
    // Without a selection, as when no offer passed the checks, the button is hidden altogether.
    exchange->SetActive(currentItemUI && currentPriceObj);
    if (currentPriceObj) {
      const PurchaseState state = StateOf(currentPriceObj);
      if (auto* button = exchange->GetComponent<engine::Button>()) button->interactable(state == PurchaseState::Available);
      // Any state other than CannotMore and Available, including an offer without a display item,
      // gets the text for missing gems.
      const char* key = state == PurchaseState::CannotMore ? "exchange_done"
                        : state == PurchaseState::Available ? "exchange"
                                                            : "exchange_no_gem_red";
      if (auto* names = exchange->GetComponent<UICollection>()) {
        names->SetTextKey("name", key);
        names->SetText("name", LocalizationString::GetUIText(key));
      }
    }
  }
  // Runs on every refresh, so the model is rebuilt after a purchase even though the selection has
  // not changed.
  CreatePreviewModel();
}

void GemExchangeMenu::DisplayPeriod() {
  UICollection* ui = menuUI.get();
  if (!ui) return;
  const GsSchedule* schedule = GsSchedule::instance();
  // The period is shown only while the schedule knows the event; with no schedule or no event its
  // label is hidden.
  const GsSchedule::EventData* event =
      schedule ? schedule->GetEvent(GsSetting::instance().schedule_Event_2023_EndOfWinter_Exchange) : nullptr;
  ui->SetActive("period", event != nullptr);
  if (event) ui->SetText("period", engine::text::Format(LocalizationString::GetUIText("exchangeLimit"), event->TotalDays()));
}

void GemExchangeMenu::CreatePreviewModel() {
  UICollection* ui = menuUI.get();
  if (!ui) return;
  // Stays hidden until WaitDisplayModel has placed the new model, so no half-placed one is seen.
  ui->SetActive("preview", false);
  std::string help;
  engine::SceneObject* display = ui->Find("display");
  auto acquire = currentPriceObj ? currentPriceObj->acquireItem() : std::nullopt;
  if (acquire && display) {
    // Models from the previous selection are removed here, before the new one is requested.
    for (int i = display->transform()->childCount() - 1; i >= 0; --i) engine::Destroy(display->transform()->GetChild(i)->gameObject());
    ProductItemObj* product = acquire->GetProductObj();
    // The model may arrive after the menu is gone, so the callback holds a reference it can check
    // instead of using this.
    engine::Ref<GemExchangeMenu> self(this);
    switch (acquire->type) {
      case GiftType::Skin:
      case GiftType::Acce:
      case GiftType::Toy:
        if (product) {
          help = product->displayDescription();
          product->LoadModel([self](engine::SceneObject* model) {
            GemExchangeMenu* menu = self.get();
            if (!menu || !model) return;
            menu->HangOnDisplay(model);
            if (auto* body = model->GetComponent<engine::Rigidbody>()) {
              // The model is only for show: without collisions and as a kinematic body it neither
              // pushes other objects nor falls off the display.
              body->detectCollisions(false);
              body->isKinematic(true);
            }
            if (auto* sync = model->GetComponent<Project::Networking::PhotonSyncId>()) sync->enabled(false);
            menu->StartRoutine(menu->WaitDisplayModel(engine::Ref<engine::SceneObject>(model)));
          });
        }
        break;
      // An emote has no model of its own to show, so a copy of emoteActor performs it. Help text
      // is left empty here, which hides the help panel.
      case GiftType::Emote:
        if (emoteActor) {
          engine::SceneObject* model = engine::Instantiate(emoteActor.get(), display->transform());
          model->SetActive(true);
          HangOnDisplay(model);
          StartRoutine(WaitDisplayEmote(engine::Ref<engine::SceneObject>(model), dynamic_cast<const EmoteObj*>(product)));
        }
        break;
      default:
        break;
    }
  }
  ui->SetActive("itemHelp", !help.empty());
  if (auto* helpPanel = ui->Find<UICollection>("itemHelp")) helpPanel->SetText("text", help);
}

// Must be followed by WaitDisplayModel, which finds the same renderer and turns it back on;
// without that the model stays invisible.
void GemExchangeMenu::HangOnDisplay(engine::SceneObject* model) {
  UICollection* ui = menuUI.get();
  engine::SceneObject* display = ui ? ui->Find("display") : nullptr;
  if (!display) return;
  // Hidden until the next frame has placed its visible centre on the display point.
  if (auto* r = model->GetComponentInChildren<engine::Renderer>(true)) r->enabled(false);
  model->transform()->SetParent(display->transform(), false);
  model->transform()->localPosition({});
  model->transform()->localRotation(engine::Quaternion::identity());
}

engine::Routine GemExchangeMenu::WaitDisplayModel(engine::Ref<engine::SceneObject> model) {
  // The bounds are read a frame after the model was parented, once its new place has taken effect.
  co_await engine::NextFrame{};
  if (engine::SceneObject* m = model.get()) {
    if (auto* r = m->GetComponentInChildren<engine::Renderer>(true)) {
      m->transform()->position(m->transform()->position() - r->bounds().center());
      r->enabled(true);
    }
  }
  // A further frame passes before the preview is shown, so the moved model is already in place.
  co_await engine::NextFrame{};
  if (UICollection* ui = menuUI.get()) ui->SetActive("preview", true);
}

engine::Routine GemExchangeMenu::WaitDisplayEmote(engine::Ref<engine::SceneObject> model, const EmoteObj* emote) {
  // The emote starts only once the preview is visible. Another selection may have destroyed the
  // model during the wait, so it is looked up again afterwards; a product that is not an emote
  // leaves the actor standing.
  co_await WaitDisplayModel(model);
  engine::SceneObject* m = model.get();
  ActorController* actor = m ? m->GetComponentInChildren<ActorController>(true) : nullptr;
  if (actor && actor->input && emote) actor->input->PlayEmoteAction(emote->id);
}

// ---- exchanging -----------------------------------------------------------------------------

void GemExchangeMenu::OnExchange(PriceObj* offer, UICollection* row) {
  (void)row;
  PurchaseItemMenu* dlg = purchaseDlg.get();
  if (!dlg || !offer) return;
  PurchaseItemMenu::DisplaySettings settings;
  settings.isShowCoinshop = false;
  engine::Ref<GemExchangeMenu> self(this);
  // The answer comes later, when the menu may already be gone. A failed or cancelled purchase
  // changes nothing here.
  dlg->Buy(offer, [self](bool ok) {
    GemExchangeMenu* menu = self.get();
    if (!ok || !menu) return;
    menu->UpdateAll();
    menu->DisplayExchangeBtn();
  }, 1, settings);
}

void GemExchangeMenu::OnInfo() {
  MessageDialog* dlg = infoDlg.get();
  if (!dlg) return;
  dlg->message(infoText.text());
  dlg->SetActiveButtons({"ok"});
  dlg->Display();
}

void GemExchangeMenu::OnAddGem() { StartRoutine(AddGemProcess()); }

engine::Routine GemExchangeMenu::AddGemProcess() {
  // The gems must have arrived before the save and the refresh, or the rows would still show the
  // old states. Without a job instance no gems are added, but the save and refresh still run.
  if (GsJob* job = GsJob::instance()) co_await job->AcquireItem("gem_red", kAddGemCount);
  if (UserManager* user = UserManager::instance()) user->Save();
  UpdateAll();
  DisplayExchangeBtn();
}

// Only the references and text set from outside are listed; the rows, the selection and the button
// collection are rebuilt at run time by Start.
void GemExchangeMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("menuUI", menuUI)("infoDlg", infoDlg)("unload", unload)("purchaseDlg", purchaseDlg)("emoteActor", emoteActor);
  v("infoText", infoText);
}
