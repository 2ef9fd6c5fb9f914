/*
 * Runs the accessory screen, which has two pages, one for each attachment point. Build takes the
 * templates, makes both pages and fills the first; the other gets its rows when it is first
 * opened. Choosing a row or a colour dresses the actor at once, refreshes the price panel and ends
 * in OnApply, which equips the item in UserItems unless it is locked, so a locked item is only
 * tried on. Buying leads back to the same step through OnBuyDone. Equipment changes are sent when
 * the player leaves.
 */
#include "game/screens/collection/acce_select_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/math/color.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_formation.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/localization_string.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/price_obj.h"
#include "game/screens/collection/exchange_piece_button.h"

ENGINE_REGISTER_COMPONENT(AcceSelectMenu, "AcceSelectMenu");

namespace {
// A missing row and the row for wearing nothing both give an empty id, which the code below reads
// as no accessory.
std::string RowId(const UICollection* row) { return row ? row->GetValue<std::string>("id") : std::string(); }
ActorSkinLoader* ActorSkins() {
  ActorController* actor = ActorController::instance();
  return actor ? actor->skinLoader.get() : nullptr;
}
void DestroyChildren(engine::Transform* parent) {
  if (!parent) return;
  // Runs from the last child down, so the indexes still to come stay right even if a child leaves
  // its parent during the loop.
  for (int i = parent->childCount() - 1; i >= 0; --i) {
    engine::SceneObject* o = parent->GetChild(i)->gameObject();
    // Switched off first, so the old row is out of sight even if its destruction comes later.
    o->SetActive(false);
    engine::Destroy(o);
  }
}
}  // namespace

std::string AcceSelectMenu::ContentHolder::selectItemId() const { return RowId(selectItemUI.get()); }

std::vector<ProductItemObj*> AcceSelectMenu::List(const std::string& eventName, int flags) const {
  return UserItems::instance()->GetEventAcces(eventName, flags);
}

bool AcceSelectMenu::IsReadyToBuild() const {
  ActorController* actor = ActorController::instance();
  return actor && actor->isReady();
}

// This is the live list inside UserItems, not a copy: a change made through it changes what the
// player owns.
std::vector<UserItems::ItemData>& AcceSelectMenu::OwnedList() { return UserItems::instance()->unlockAcces; }
void AcceSelectMenu::UnlockAll() { UserItems::instance()->UnlockAllAcces(); }

// One index serves as page number, equipment slot and PartsPoint value, so these must stay
// aligned: page 0 shows parts point 0 and edits slot 0.
std::string AcceSelectMenu::currentItemId() const { return UserItems::instance()->GetEquipAcce(currentPageIdx); }

AttachmentObj* AcceSelectMenu::chosen() {
  ContentHolder* p = page();
  return p ? AttachmentObj::Find(p->selectItemId()) : nullptr;
}

// ---- start-up -------------------------------------------------------------------------------

engine::Routine AcceSelectMenu::Build() {
  UICollection* ui = systemUI.get();
  if (!ui) co_return;
  for (const char* name : {"colorSelect", "apply_lock", "exchangePiece"}) ui->SetActive(name, false);
  CreateSeasonSelect({});
  if (engine::Button* b = FindButton("skin")) b->onClick.Add(this, [this] {
    nextSceneName = SceneNames::_skinSelectMenu;
    Leave(nextSceneName, false);
  });
  if (engine::Button* b = FindButton("emote")) b->onClick.Add(this, [this] {
    nextSceneName = SceneNames::_emoteSelectMenu;
    Leave(nextSceneName, false);
  });
  if (engine::Button* b = FindButton("apply_lock")) b->onClick.Add(this, &AcceSelectMenu::OnUnlock);
  // The scene counts its holders from 1: index 0 belongs to "point1" and index 1 to "point2". Each
  // handler captures its own copy of the index.
  for (int index = 0; index < 2; ++index) {
    if (auto* t = ui->Find<engine::Toggle>("point" + std::to_string(index + 1)))
      t->onValueChanged.Add(this, [this, index](bool on) { OnSelectHolder(on, index); });
  }
  if (engine::SceneObject* apply = ui->Find("apply_lock")) selectText = apply->GetComponentInChildren<engine::Text>(true);
  // The templates are objects of the scene itself. They are looked up before CreatePage needs them
  // and then hidden, so only their copies are seen.
  pageTemplate = ui->Find("acceList");
  rowTemplate = ui->Find("icon");
  colorTemplate = ui->Find("colorItem");
  for (const char* name : {"acceList", "icon", "colorItem"}) ui->SetActive(name, false);
  // Called once for each attachment point. The position in pageList is the page's index, so the
  // order of creation matters.
  CreatePage();
  CreatePage();
  ChangePage(0);
  UpadteHolderUI(0);
  UpadteHolderUI(1);
  // Must run before CreateItems, which reads the list fetched here.
  SetEventItems();
  CreateItems();
}

// Both pages are marked as out of date, but only the open one is filled now; the other is rebuilt
// when the player turns to it.
void AcceSelectMenu::Rebuild() {
  SetEventItems();
  CreateItems();
}

void AcceSelectMenu::CreatePage() {
  engine::SceneObject* tmpl = pageTemplate.get();
  if (!tmpl) return;
  engine::SceneObject* root = engine::Instantiate(tmpl, tmpl->transform()->parent());
  root->name("page" + std::to_string(pageList.size()));
  ContentHolder holder;
  holder.root = root;
  if (auto* c = root->GetComponent<UICollection>())
    if (engine::SceneObject* icons = c->Find("icons")) holder.content = icons->transform();
  holder.scrollRect = root->GetComponentInChildren<engine::ScrollRect>(true);
  pageList.push_back(holder);
}

void AcceSelectMenu::ChangePage(int index) {
  // Before the index changes page() still gives the old page, which is hidden; after it, the new
  // one, which is shown.
  if (ContentHolder* p = page())
    if (p->root) p->root->SetActive(false);
  currentPageIdx = index;
  if (ContentHolder* p = page())
    if (p->root) p->root->SetActive(true);
}

void AcceSelectMenu::OnSelectHolder(bool isOn, int index) {
  // The toggle being left reports too, with isOn false, and is ignored, so one switch changes the
  // page once.
  if (!isOn || index == currentPageIdx) return;
  ChangePage(index);
  // Returns at once when the page already has its rows, so turning back and forth keeps them and
  // their selection.
  CreateItems();
}

void AcceSelectMenu::UpadteHolderUI(int index) {
  UICollection* ui = systemUI.get();
  UICollection* holder = ui ? ui->Find<UICollection>("point" + std::to_string(index + 1)) : nullptr;
  if (!holder) return;
  // The holder shows what is equipped, not what is selected, so a locked accessory being tried on
  // does not appear here.
  const AttachmentObj* worn = AttachmentObj::Find(UserItems::instance()->GetEquipAcce(index));
  holder->SetText("name", worn ? worn->displayName() : LocalizationString::GetUIText("none"));
  if (auto* icon = holder->Find<engine::Image>("icon")) icon->sprite(worn ? engine::Sprite(worn->displaySprite()) : noneIcon);
}

void AcceSelectMenu::SetEventItems() {
  for (ContentHolder& p : pageList) p.isCreated = false;
  currentEventItmes = GetShowcaseItems(currentEventName);
}

// ---- rows -----------------------------------------------------------------------------------

void AcceSelectMenu::CreateItems() {
  ContentHolder* p = page();
  if (!p || p->isCreated) return;
  DestroyChildren(p->content.get());
  // The old rows are on their way out, so both references are dropped before AddItem sets them to
  // new ones.
  p->selectItemUI = nullptr;
  p->currentItemUI = nullptr;
  // The first row stands for wearing nothing at this point.
  AddItem(nullptr);
  const UserItems* items = UserItems::instance();
  for (ProductItemObj* entry : currentEventItmes) {
    auto* acce = dynamic_cast<AttachmentObj*>(entry);
    if (!acce || static_cast<int>(acce->partsPoint) != currentPageIdx) continue;
    if (acce->IsPackaged()) {
      // One row per package: the player's colour, or the package's own before any choice.
      const std::string choice = items->acceGroup.GetSelectId(acce->packageId);
      // Say a package has a blue owner and a red variant. With no choice stored, only blue passes;
      // once red is chosen, only red does.
      if (choice.empty() ? !acce->packageOwner : choice != acce->id) continue;
    }
    AddItem(acce);
  }
  // AddItem has already made this row the selected one, so OnSelectItem returns early if the
  // toggle reports the change. That is why the panel and the colours are refreshed directly below.
  if (UICollection* row = p->selectItemUI.get())
    if (auto* t = row->GetComponent<engine::Toggle>()) t->isOn(true);
  OnUpdateSelectItem();
  OnUpdateSelectItemColor();
  p->isCreated = true;
}

UICollection* AcceSelectMenu::AddItem(AttachmentObj* acce) {
  ContentHolder* p = page();
  if (!p || !rowTemplate || !p->content) return nullptr;
  engine::SceneObject* obj = engine::Instantiate(rowTemplate.get(), p->content.get());
  const std::string id = acce ? acce->id : std::string();
  obj->name(acce ? id : "none");
  obj->SetActive(true);
  auto* row = obj->GetComponent<UICollection>();
  if (!row) return nullptr;
  row->SetValue("id", id);
  // This only picks which frame the lock uses; whether it is visible is decided in UpdateItemUI.
  if (auto* lock = row->Find<engine::Image>("lock")) lock->sprite(IsCoinPrice(acce) ? frame_coin : frame_lock);
  if (auto* image = row->Find<engine::Image>("image")) image->sprite(acce ? engine::Sprite(acce->displaySprite()) : noneIcon);
  UpdateItemUI(currentPageIdx, row, acce);
  // The handler keeps a Ref instead of the raw pointer, since a rebuild can destroy the row;
  // OnSelectItem checks for null.
  engine::Ref<UICollection> rowRef(row);
  if (auto* t = obj->GetComponent<engine::Toggle>())
    t->onValueChanged.Add(this, [this, rowRef](bool on) { OnSelectItem(on, rowRef.get()); });
  // The worn accessory starts out selected. OnApply stores an empty id for the empty row, so that
  // row matches once the slot has been cleared.
  if (id == currentItemId()) {
    p->currentItemUI = row;
    p->selectItemUI = row;
  }
  return row;
}

void AcceSelectMenu::UpdateItemUI(int pageIndex, UICollection* row, const AttachmentObj* acce) {
  if (!row) return;
  const std::string id = RowId(row);
  // Callers that only have the row may leave acce out; it is then found from the row's id. The
  // empty row keeps null.
  if (!acce && !id.empty()) acce = AttachmentObj::Find(id);
  const bool worn = id == UserItems::instance()->GetEquipAcce(pageIndex);
  row->SetActive("check", worn);
  row->SetActive("checkFrame", worn);
  row->SetActive("lock", IsLocked(acce));
  row->SetActive("key", IsLocked(acce));
  row->SetActive("new", IsNew(acce));
  if (auto* notice = row->Find<PieceNoticeDisplay>("notice")) notice->Setup(acce);
}

void AcceSelectMenu::OnSelectItem(bool isOn, UICollection* row) {
  ContentHolder* p = page();
  // Selecting the selected row again does nothing, so its accessory is not put on or saved a
  // second time.
  if (!isOn || !row || !p || row == p->selectItemUI.get()) return;
  p->selectItemUI = row;
  if (isLoaded) {
    if (ActorSkinLoader* skins = ActorSkins()) {
      const std::string id = RowId(row);
      // The empty row has no accessory to put on, so whatever sits at this page's point is taken
      // off.
      if (id.empty()) skins->RemoveAttachment(static_cast<AttachmentObj::PartsPoint>(currentPageIdx));
      else skins->ChangeAttachment(id);
    }
  }
  OnUpdateSelectItem();
  OnUpdateSelectItemColor();
  // Last, because it may stop at a lock: the preview and the price panel above are wanted for
  // locked items too.
  OnApply();
}

void AcceSelectMenu::OnApply() {
  ContentHolder* p = page();
  if (!p || !p->selectItemUI) return;
  const std::string id = p->selectItemId();
  // The empty row is never held back here, as it finds no accessory.
  if (const AttachmentObj* acce = AttachmentObj::Find(id); acce && IsLocked(acce)) return;
  UserItems* items = UserItems::instance();
  // Stored before the rows are redrawn, because UpdateItemUI compares each row with the equipped
  // id. The other way round, the old row would keep its check mark.
  items->SetEquipAcce(currentPageIdx, id);
  items->SetDirty();
  // Tells BeforeLeave that there is something to send.
  isDirty = true;
  UICollection* previous = p->currentItemUI.get();
  if (previous && previous != p->selectItemUI.get()) UpdateItemUI(currentPageIdx, previous);
  UpdateItemUI(currentPageIdx, p->selectItemUI.get());
  UpadteHolderUI(currentPageIdx);
  // Moved on only now, since the previous row was needed above to remove its mark.
  p->currentItemUI = p->selectItemUI;
}

// ---- the price panel, colours and buying -----------------------------------------------------

void AcceSelectMenu::OnUpdateSelectItem() {
  AttachmentObj* acce = chosen();
  UpdateApplyLock(acce, selectText.get(), frame_lock, frame_coin, [this] { OnUpdateSelectItem(); });
  if (UICollection* ui = systemUI.get())
    if (auto* piece = ui->Find<ExchangePieceButton>("exchangePiece")) piece->Setup(acce, [this] { OnBuyDone(); });
}

void AcceSelectMenu::OnUpdateSelectItemColor() {
  UICollection* ui = systemUI.get();
  AttachmentObj* acce = chosen();
  const bool packaged = acce && acce->IsPackaged();
  if (ui) ui->SetActive("colorSelect", packaged);
  // The page needs no check: an accessory was found, and chosen() finds one only when there is a
  // page.
  if (packaged) CreateColorItems(acce->packageId, page()->selectItemUI.get());
}

void AcceSelectMenu::CreateColorItems(const std::string& packageId, UICollection* row) {
  UICollection* ui = systemUI.get();
  engine::SceneObject* strip = ui ? ui->Find("colorContent") : nullptr;
  if (!strip || !colorTemplate) return;
  DestroyChildren(strip->transform());
  const std::string choice = UserItems::instance()->acceGroup.GetSelectId(packageId);
  engine::Toggle* checked = nullptr;
  // The list row that stands for the package; picking a colour rewrites it.
  engine::Ref<UICollection> rowRef(row);
  for (ProductItemObj* entry : currentEventItmes) {
    auto* acce = dynamic_cast<AttachmentObj*>(entry);
    if (!acce || acce->packageId != packageId || static_cast<int>(acce->partsPoint) != currentPageIdx) continue;
    engine::SceneObject* obj = engine::Instantiate(colorTemplate.get(), strip->transform());
    obj->name(acce->id);
    obj->SetActive(true);
    auto* colour = obj->GetComponent<UICollection>();
    if (!colour) continue;
    colour->SetValue("id", acce->id);
    if (auto* swatch = obj->GetComponent<engine::Image>())
      if (auto c = engine::Color::ParseHtmlString(acce->packageColor)) swatch->color(*c);
    if (auto* image = colour->Find<engine::Image>("image")) image->sprite(engine::Sprite(acce->displaySprite()));
    // The same rule as in CreateItems, so the checked colour is the one whose accessory the list
    // row shows.
    const bool isChoice = choice.empty() ? acce->packageOwner : choice == acce->id;
    colour->SetActive("check", isChoice);
    colour->SetActive("lock", IsLocked(acce));
    colour->SetActive("new", IsNew(acce));
    engine::Ref<UICollection> colourRef(colour);
    if (auto* t = obj->GetComponent<engine::Toggle>()) {
      // The package id is captured by value, because the handler runs long after the reference
      // passed in has ended.
      t->onValueChanged.Add(this, [this, colourRef, packageId, rowRef](bool on) {
        OnSelectColor(on, colourRef.get(), packageId, rowRef.get());
      });
      if (isChoice) checked = t;
    }
  }
  // Set after the loop, when all the colours exist. With a stored choice OnSelectColor sees the
  // same id and returns, so opening the strip changes nothing.
  if (checked) checked->isOn(true);
}

void AcceSelectMenu::OnSelectColor(bool isOn, UICollection* colorRow, const std::string& packageId, UICollection* row) {
  if (!isOn || !colorRow || !row) return;
  const std::string id = RowId(colorRow);
  UserItems* items = UserItems::instance();
  if (id == items->acceGroup.GetSelectId(packageId)) return;
  // The list row now stands for the new colour. Its id has to change first, because UpdateItemUI,
  // OnUpdateSelectItem and OnApply all read the accessory from the row.
  row->SetValue("id", id);
  row->gameObject()->name(id);
  if (ActorSkinLoader* skins = ActorSkins()) skins->ChangeAttachment(id);
  // The choice is kept for a locked colour as well, and the list shows that colour from then on;
  // only equipping it waits for the unlock.
  items->acceGroup.UpdateGroup(packageId, id);
  items->SetDirty();
  UpdateItemUI(currentPageIdx, row);
  OnUpdateSelectItem();
  OnApply();
}

void AcceSelectMenu::OnUnlock() {
  AttachmentObj* acce = chosen();
  // The lock is checked again at the press, so an item that is already open does not start a
  // purchase.
  if (IsLocked(acce)) UnlockProcess(acce, [this] { OnBuyDone(); });
}

// Redraws the row, the price panel and the colours, whose lock marks may have changed. OnApply
// then equips what was only tried on; if the item is still locked it stays a preview.
void AcceSelectMenu::OnBuyDone() {
  if (ContentHolder* p = page()) UpdateItemUI(currentPageIdx, p->selectItemUI.get());
  OnUpdateSelectItem();
  OnUpdateSelectItemColor();
  OnApply();
  UpdateBadge();
}

// ---- leaving --------------------------------------------------------------------------------

engine::Routine AcceSelectMenu::BeforeLeave(bool& stay) {
  // With nothing equipped since the screen opened, the player leaves without a request.
  if (!isDirty) co_return;
  // isDirty is not cleared here, so when an error keeps the player on the screen, the next attempt
  // to leave sends the equipment again.
  if (GsFormation* formation = GsFormation::instance()) co_await formation->SendSkinEquips();
  // The error dialog is open: the player stays, with the changes kept here.
  if (GsManager::IsError()) stay = true;
}

// Adds the three designer sprites: the two lock frames and the icon for an empty slot.
void AcceSelectMenu::VisitFields(engine::FieldVisitor& v) {
  CollectionMenu::VisitFields(v);
  v("frame_lock", frame_lock)("frame_coin", frame_coin)("noneIcon", noneIcon);
}
