/*
 * Fills the player's emote slots from the catalogue. The selected slot decides which equipped id
 * the rows are compared with, and each change of slot or tab destroys the rows and makes them
 * anew. Choosing a row updates the price panel, equips the emote if it is unlocked and plays it on
 * the actor. selectItemUI is the row picked and currentItemUI the row equipped; they part while a
 * locked row is picked and meet again once it is bought.
 */
#include "game/screens/collection/emote_select_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/core/localization_string.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/price_obj.h"

ENGINE_REGISTER_COMPONENT(EmoteSelectMenu, "EmoteSelectMenu");

namespace {
// A missing row and the "none" row both give an empty id, so code that must tell them apart tests
// the pointer first, as OnApply does.
std::string RowId(const UICollection* row) { return row ? row->GetValue<std::string>("id") : std::string(); }
// Slots count from 0 but the screen's names from 1: slot 0 is "emote1".
std::string HolderName(int slot) { return "emote" + std::to_string(slot + 1); }
}  // namespace

std::vector<ProductItemObj*> EmoteSelectMenu::List(const std::string& eventName, int flags) const {
  std::vector<ProductItemObj*> out;
  // Sitting and lying down are poses of the park, not emotes of the slots.
  for (ProductItemObj* p : UserItems::instance()->GetEventEmotes(eventName, flags))
    if (auto* e = dynamic_cast<EmoteObj*>(p); e && e->behavierType == EmoteObj::BehaviorType::PlayAction) out.push_back(p);
  return out;
}

// Choosing a row plays on the actor and equipping hands it the slot list, so the build waits for
// it.
bool EmoteSelectMenu::IsReadyToBuild() const {
  ActorController* actor = ActorController::instance();
  return actor && actor->isReady();
}

std::vector<UserItems::ItemData>& EmoteSelectMenu::OwnedList() { return UserItems::instance()->unlockEmotes; }
void EmoteSelectMenu::UnlockAll() { UserItems::instance()->UnlockAllEmote(); }

std::string EmoteSelectMenu::currentItemId() const { return UserItems::instance()->GetEquipEmote(currentItemHolderIdx); }
std::string EmoteSelectMenu::selectItemId() const { return RowId(selectItemUI.get()); }

// ---- start-up -------------------------------------------------------------------------------

engine::Routine EmoteSelectMenu::Build() {
  UICollection* ui = systemUI.get();
  if (!ui) co_return;
  ui->SetActive("apply_lock", false);
  // Must come before the listing below, because it sets currentEventName. With no season keys only
  // the "all" and "sale" tabs appear.
  CreateSeasonSelect({});
  if (engine::Button* b = FindButton("acce")) b->onClick.Add(this, [this] {
    nextSceneName = SceneNames::_acceSelectMenu;
    Leave(nextSceneName, false);
  });
  if (engine::Button* b = FindButton("skin")) b->onClick.Add(this, [this] {
    nextSceneName = SceneNames::_skinSelectMenu;
    Leave(nextSceneName, false);
  });
  // Added directly because Wire takes only member functions of CollectionMenu.
  if (engine::Button* b = FindButton("apply_lock")) b->onClick.Add(this, &EmoteSelectMenu::OnUnlock);
  if (engine::SceneObject* apply = ui->Find("apply_lock")) selectText = apply->GetComponentInChildren<engine::Text>(true);
  for (int slot = 0; slot < UserItems::MaxEquipEmotes; ++slot) {
    if (auto* t = ui->Find<engine::Toggle>(HolderName(slot)))
      t->onValueChanged.Add(this, [this, slot](bool on) { OnSelectHolder(on, slot); });
    UpadteHolderUI(slot);
  }
  if (engine::SceneObject* c = ui->Find("emoteContent")) contentRoot = c->transform();
  // The template is hidden but kept, as AddItem copies it for each row and switches the copy on.
  rowTemplate = ui->Find("emoteItem");
  ui->SetActive("emoteItem", false);
  currentEventItmes = GetShowcaseItems(currentEventName);
  CreateItems();
}

void EmoteSelectMenu::Rebuild() {
  currentEventItmes = GetShowcaseItems(currentEventName);
  CreateItems();
}

void EmoteSelectMenu::SetEventItems() { currentEventItmes = GetShowcaseItems(currentEventName); }

// ---- holders and rows -----------------------------------------------------------------------

void EmoteSelectMenu::UpadteHolderUI(int slot) {
  UICollection* ui = systemUI.get();
  UICollection* holder = ui ? ui->Find<UICollection>(HolderName(slot)) : nullptr;
  if (!holder) return;
  const EmoteObj* emote = UserItems::instance()->GetEquipEmoteObj(slot);
  holder->SetText("name", emote ? emote->displayName() : LocalizationString::GetUIText("none"));
}

void EmoteSelectMenu::OnSelectHolder(bool isOn, int slot) {
  // Switching slots can also report the toggle that goes off; only the one going on counts.
  // Tapping the slot already shown keeps its rows and just plays the emote again.
  if (!isOn) return;
  if (slot != currentItemHolderIdx) {
    currentItemHolderIdx = slot;
    CreateItems();
  }
  PlayChosen();
}

void EmoteSelectMenu::CreateItems() {
  if (engine::Transform* root = contentRoot.get()) {
    // Walks backwards so that the remaining indexes stay valid if a child leaves the list. The
    // template may sit among the rows and must survive for the next build.
    for (int i = root->childCount() - 1; i >= 0; --i) {
      engine::SceneObject* o = root->GetChild(i)->gameObject();
      if (o == rowTemplate.get()) continue;
      o->SetActive(false);
      engine::Destroy(o);
    }
  }
  // AddItem sets both again when it meets the equipped id. If the current tab does not list that
  // emote they stay null, and no row is switched on.
  selectItemUI = nullptr;
  currentItemUI = nullptr;
  AddItem(nullptr);
  for (ProductItemObj* emote : currentEventItmes) AddItem(emote);
  // selectItemUI already points to this row, so if the toggle reports the change OnSelectItem sees
  // no new choice and does not equip again.
  if (UICollection* chosen = selectItemUI.get())
    if (auto* t = chosen->GetComponent<engine::Toggle>()) t->isOn(true);
}

UICollection* EmoteSelectMenu::AddItem(ProductItemObj* emote) {
  if (!rowTemplate || !contentRoot) return nullptr;
  engine::SceneObject* obj = engine::Instantiate(rowTemplate.get(), contentRoot.get());
  const std::string id = emote ? emote->id : std::string();
  obj->name(emote ? id : "none");
  obj->SetActive(true);
  auto* row = obj->GetComponent<UICollection>();
  if (!row) return nullptr;
  row->SetValue("id", id);
  row->SetText("name", emote ? emote->displayName() : LocalizationString::GetUIText("none"));
  if (auto* image = row->Find<engine::Image>("image")) image->sprite(emote ? emoteIcon : noneIcon);
  if (auto* lock = row->Find<engine::Image>("lock")) lock->sprite(IsCoinPrice(emote) ? frame_coin : frame_lock);
  UpdateItemUI(row, emote);
  engine::Ref<UICollection> rowRef(row);
  if (auto* t = obj->GetComponent<engine::Toggle>())
    t->onValueChanged.Add(this, [this, rowRef](bool on) { OnSelectItem(on, rowRef.get()); });
  // Compared with the current slot only: an emote worn in slot 1 is not marked while slot 0 is
  // shown.
  if (id == currentItemId()) {
    currentItemUI = row;
    selectItemUI = row;
  }
  return row;
}

// Callers refreshing an existing row may omit the emote, which is then looked up by the row's id.
// The "none" row stays null and so is drawn as unlocked.
void EmoteSelectMenu::UpdateItemUI(UICollection* row, const ProductItemObj* emote) {
  if (!row) return;
  const std::string id = RowId(row);
  if (!emote && !id.empty()) emote = EmoteObj::Find(id);
  const bool locked = IsLocked(emote);
  if (auto* frame = row->GetComponent<engine::Image>()) frame->sprite(locked ? (IsCoinPrice(emote) ? frame_coin : frame_lock) : frame_normal);
  row->SetActive("image", !locked);
  // Reads the equipped id afresh, so a change of equipment must be stored before the rows are
  // refreshed.
  row->SetActive("check", id == currentItemId());
  row->SetActive("lock", locked);
  row->SetActive("key", locked);
  row->SetActive("new", IsNew(emote));
}

void EmoteSelectMenu::OnSelectItem(bool isOn, UICollection* row) {
  if (!isOn || !row) return;
  if (row != selectItemUI.get()) {
    // Stored first, because the price panel and OnApply both work from the selected row. Picking
    // the same row again only replays the emote.
    selectItemUI = row;
    OnUpdateSelectItem();
    OnApply();
  }
  PlayChosen();
}

void EmoteSelectMenu::PlayChosen() {
  const std::string id = selectItemId();
  // Until start-up has finished, toggles set by the build stay silent; the "none" row has nothing
  // to play.
  if (!isLoaded || id.empty()) return;
  ActorController* actor = ActorController::instance();
  if (actor && actor->input) actor->input->PlayEmoteAction(id);
}

void EmoteSelectMenu::OnApply() {
  UICollection* chosen = selectItemUI.get();
  if (!chosen) return;
  const std::string id = RowId(chosen);
  // A locked emote stops here, leaving the slot as it was while the price panel offers the
  // purchase. An id without an emote passes, which lets the "none" row clear the slot.
  if (const EmoteObj* emote = EmoteObj::Find(id); emote && IsLocked(emote)) return;
  UserItems* items = UserItems::instance();
  items->SetEquipEmote(currentItemHolderIdx, id);
  items->SetDirty();
  UICollection* previous = currentItemUI.get();
  // With A equipped and B chosen, the slot already holds B here, so A loses its check mark and B
  // gains one.
  if (previous && previous != chosen) UpdateItemUI(previous);
  UpdateItemUI(chosen);
  UpadteHolderUI(currentItemHolderIdx);
  currentItemUI = chosen;
  ActorController* actor = ActorController::instance();
  // The actor receives the list of all slots, not just the one changed.
  if (actor && actor->input) actor->input->SetStandbyEmotes(items->equipEmoteList());
}

// ---- the price panel and buying --------------------------------------------------------------

void EmoteSelectMenu::OnUpdateSelectItem() {
  // The callback comes back to this method, so when the sale ends the panel is drawn for the row
  // selected at that moment.
  UpdateApplyLock(EmoteObj::Find(selectItemId()), selectText.get(), frame_lock, frame_coin, [this] { OnUpdateSelectItem(); });
}

void EmoteSelectMenu::OnUnlock() {
  EmoteObj* emote = EmoteObj::Find(selectItemId());
  // IsLocked is false for null, so the "none" row never opens the dialog.
  if (IsLocked(emote)) UnlockProcess(emote, [this] { OnBuyDone(); });
}

void EmoteSelectMenu::OnBuyDone() {
  UpdateItemUI(selectItemUI.get());
  OnUpdateSelectItem();
  // The bought emote now passes the lock test in OnApply, so it goes straight into the current
  // slot. The badge follows because one fewer sale entry may be locked.
  OnApply();
  UpdateBadge();
}

void EmoteSelectMenu::VisitFields(engine::FieldVisitor& v) {
  CollectionMenu::VisitFields(v);
  v("frame_normal", frame_normal)("frame_lock", frame_lock)("frame_coin", frame_coin)("emoteIcon", emoteIcon)("noneIcon", noneIcon);
}
