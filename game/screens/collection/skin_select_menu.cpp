/*
 * Builds a carousel panel, an actor model and an icon for each skin of a tab and keeps the three
 * in step. The skin id, used as object name, joins them, and a model's place among the active
 * children of spawnRoot is its panel index. WaitCreateSkins clears and refills the tab; carousel
 * events then reach OnDisplaySelect through OnPanelChange, and OnSelect equips or buys.
 * currentSkinId is the centred skin and selectedSkinId the equipped one, so they often differ.
 */
#include "game/screens/collection/skin_select_menu.h"

#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/core/localization_string.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/price_obj.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/sound_players.h"
#include "game/screens/collection/exchange_piece_button.h"
#include "game/screens/progress/season_select.h"

ENGINE_REGISTER_COMPONENT(SkinSelectMenu, "SkinSelectMenu");

namespace {
// Looks at direct children only and skips inactive ones. Cleared objects are switched off before
// they are destroyed, so a leftover with the same id is not found in place of its successor.
engine::SceneObject* ChildNamed(engine::Transform* parent, const std::string& name) {
  if (!parent) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i) {
    engine::SceneObject* o = parent->GetChild(i)->gameObject();
    if (o->activeSelf() && o->name() == name) return o;
  }
  return nullptr;
}

// Returns at once when there is no fader or no animation with this tag, so a build goes on without
// the fade. The flag is shared with the animation's callback, which may therefore still fire after
// this routine has been stopped.
engine::Routine PlayAndWait(engine::SceneObject* fader, const char* tag) {
  DoAnimation* anim = fader ? DoAnimation::FindAnimation(fader, tag) : nullptr;
  if (!anim) co_return;
  auto done = std::make_shared<bool>(false);
  anim->PlaySeq([done] { *done = true; });
  // Named first: GCC 12 destroys a capturing temporary in a co_await twice.
  engine::Until finished{[done] { return *done; }};
  co_await finished;
}
}  // namespace

// Takes the templates out of play before the first build. Panels and models are counted by active
// children, so a template left on under the same parent would shift each index by one.
void SkinSelectMenu::Awake() {
  if (engine::SceneObject* panel = snapItem.get()) {
    panel->transform()->SetParent(nullptr);
    panel->SetActive(false);
  }
  if (engine::SceneObject* model = spawnObject.get()) model->SetActive(false);
  if (UICollection* ui = systemUI.get()) {
    iconTemplate = ui->Find<UICollection>("icon");
    if (engine::SceneObject* row = ui->Find("icons")) iconRoot = row->transform();
    ui->SetActive("icon", false);
  }
}

void SkinSelectMenu::Update() { UpdateFollow(); }

void SkinSelectMenu::UpdateFollow() {
  SnapCarousel* c = snap.get();
  engine::Transform* point = followPoint.get();
  if (!c || !point || c->panelSize() <= 0.0f) return;
  // Turns the scroll of the panels into a move in model space, where one panel equals one
  // spawnDistance. With a panel size of 300, content at -600 and a distance of 2, x becomes -2 * 2
  // = -4, which is where AddSkin puts the model with n = 2. The check above keeps a zero panel
  // size out of the division.
  point->position({c->contentAnchoredPosition().x / c->panelSize() * spawnDistance, 0.0f, 0.0f});
}

std::vector<ProductItemObj*> SkinSelectMenu::List(const std::string& eventName, int flags) const {
  return UserItems::instance()->GetEventSkins(eventName, flags);
}

std::vector<UserItems::ItemData>& SkinSelectMenu::OwnedList() { return UserItems::instance()->unlockSkins; }
void SkinSelectMenu::UnlockAll() { UserItems::instance()->UnlockAllSkin(); }

// ---- start-up and builds ---------------------------------------------------------------------

engine::Routine SkinSelectMenu::Build() {
  std::vector<std::string> seasons;
  for (GsShowcase::Showcase* s : GsShowcase::instance().GetShowcases(GsShowcase::ShowcaseType::Skin)) seasons.push_back(s->eventName);
  CreateSeasonSelect(seasons);
  if (engine::Button* b = FindButton("acce")) b->onClick.Add(this, [this] { OnLeaveTo(SceneNames::_acceSelectMenu); });
  if (engine::Button* b = FindButton("emote")) b->onClick.Add(this, [this] { OnLeaveTo(SceneNames::_emoteSelectMenu); });
  if (engine::Button* b = FindButton("select")) b->onClick.Add(this, &SkinSelectMenu::OnSelect);
  // Bound before the build, because the GoToPanel call in CreateSkins relies on these events to
  // fill the price panel. One jump can raise both; OnPanelChange drops the repeat.
  if (SnapCarousel* c = snap.get()) {
    c->onPanelCentered.Add(this, [this](int index, int) { OnPanelChange(index); });
    c->onPanelSelecting.Add(this, [this](int index) { OnPanelChange(index); });
  }
  co_await WaitCreateSkins(false);
  onLoaded.Invoke();
}

void SkinSelectMenu::Rebuild() {
  // A second tab change must not leave two builds filling the same rows. The stopped build never
  // reaches its closing steps, but the new one clears building_ and the mute at its own end.
  if (buildRoutine_.running()) StopRoutine(buildRoutine_);
  buildRoutine_ = StartRoutine(WaitCreateSkins(true));
}

void SkinSelectMenu::OnLeaveTo(SceneNames scene) {
  nextSceneName = scene;
  Leave(scene, false);
}

// Blocks the ways out and the tabs during a rebuild. The "select" button is not in the list;
// OnSelect checks building_ itself.
void SkinSelectMenu::SetButtonEnables(bool enable) {
  for (const char* name : {"back", "acce", "emote", "coinButton"})
    if (engine::Button* b = FindButton(name)) b->interactable(enable);
  if (SeasonSelect* tabs = seasonSelect()) tabs->SetInteractable(enable);
}

engine::Routine SkinSelectMenu::WaitCreateSkins(bool clear) {
  building_ = true;
  UICollection* ui = systemUI.get();
  ButtonSoundPlayer* clicks = ui ? ui->Find<ButtonSoundPlayer>("list") : nullptr;
  // Muted until the build ends, since OnUpdateIcon sets the icon toggles from code meanwhile.
  if (clicks) clicks->isMute(true);
  engine::SceneObject* fader = ui ? ui->Find("fader") : nullptr;
  // Read once, so that the fade-out and the unlocking of the buttons below match what was done
  // here, even if isLoaded changes during the waits.
  const bool rebuild = isLoaded;
  if (rebuild) {
    SetButtonEnables(false);
    if (fader) fader->SetActive(true);
    co_await PlayAndWait(fader, "fadeIn");
  }
  co_await engine::NextFrame{};
  if (clear) {
    ClearIcons();
    ClearSkins();
    // Destroyed objects go at the end of the frame; this wait lets them leave before their
    // successors are added.
    co_await engine::NextFrame{};
  }
  currentEventSkins = GetShowcaseItems(currentEventName);
  // Must be set before CreateSkins, as AddSkin and the marks compare each skin with it.
  selectedSkinId = UserItems::instance()->currentSkinId;
  // An empty tab has no model to report: the build is done at once, with an empty carousel.
  auto done = std::make_shared<bool>(currentEventSkins.empty());
  if (!currentEventSkins.empty()) CreateSkins([done] { *done = true; });
  engine::Until built{[done] { return *done; }};
  co_await built;
  if (currentEventSkins.empty()) {
    currentSkinId.clear();
    OnDisplaySelect({});
  }
  if (rebuild) {
    co_await PlayAndWait(fader, "fadeOut");
    if (fader) fader->SetActive(false);
    SetButtonEnables(true);
  }
  if (clicks) clicks->isMute(false);
  // Cleared only after the fade-out, so OnSelect ignores presses until the new tab is fully
  // visible.
  building_ = false;
}

void SkinSelectMenu::CreateSkins(std::function<void()> done) {
  // Starts at the full number before the first model is added, so a loader that reports at once
  // cannot end the build early. Three skins count 3, 2, 1, 0, and only the last step calls done.
  // An empty list would never call it, which is why the caller handles that case.
  auto remaining = std::make_shared<int>(static_cast<int>(currentEventSkins.size()));
  for (ProductItemObj* skin : currentEventSkins) {
    // Each model counts once, however often its loader reports.
    auto counted = std::make_shared<bool>(false);
    AddSkin(skin, [remaining, counted, done] {
      if (*counted) return;
      *counted = true;
      if (--*remaining == 0 && done) done();
    });
  }
  // Without this, OnPanelChange could take the first centred skin for a repeat and leave the price
  // panel as it was.
  currentSkinId.clear();
  // The equipped skin may belong to another tab; the index is then -1 and the first skin is
  // displayed instead.
  const int selected = GetIndexWithSkinId(selectedSkinId);
  if (!selectedSkinId.empty() && selected >= 0) {
    if (SnapCarousel* c = snap.get()) c->GoToPanel(selected);
  } else {
    OnPanelChange(0);
  }
}

void SkinSelectMenu::AddSkin(ProductItemObj* skin, const std::function<void()>& loaded) {
  SnapCarousel* c = snap.get();
  // Read before the panel is added, so it is the index of the new one. The third skin gets n = 2
  // and, at a distance of 2, stands at x = -4.
  const int n = c ? c->PanelCount() : 0;
  if (c) {
    if (engine::SceneObject* panel = c->AddPanel(snapItem.get())) panel->name(skin->id);
  }
  engine::SceneObject* model = nullptr;
  if (spawnObject) {
    model = engine::Instantiate(spawnObject.get(), engine::Vector3(-spawnDistance * static_cast<float>(n), 0.0f, 0.0f),
                                engine::Quaternion::identity(), spawnRoot.get());
    model->name(skin->id);
    model->SetActive(true);
  }
  ActorController* actor = model ? model->GetComponentInChildren<ActorController>(true) : nullptr;
  ActorSkinLoader* loader = actor ? actor->skinLoader.get() : nullptr;
  if (loader) {
    // Added before ChangeSkin, so that a load which finishes at once is still counted.
    loader->onLoadComplated.Add(this, [loaded] { loaded(); });
    loader->ChangeSkin(skin->id);
    loader->ChangeAttachments(UserItems::instance()->skinEquips.FindEquipIds(skin->id));
  } else {
    engine::Log::Warning("SkinSelectMenu.AddSkin > the model of " + skin->id + " has no skin loader");
    // No loader means no report later; without this call the build would wait forever.
    loaded();
  }
  AddSkinIcon(skin);
  OnUpdateSkinUI(skin->id);
  // Only the equipped skin's model is taken out of pupa mode here; OnSelect moves that state when
  // the choice changes.
  if (skin->id == selectedSkinId) {
    OnDisplaySelect(skin->id);
    if (actor) actor->SetPupaMode(false, true);
  }
}

void SkinSelectMenu::AddSkinIcon(ProductItemObj* skin) {
  UICollection* tmpl = iconTemplate.get();
  if (!tmpl || !iconRoot) return;
  engine::SceneObject* obj = engine::Instantiate(tmpl->gameObject(), iconRoot.get());
  obj->name(skin->id);
  obj->SetActive(true);
  auto* icon = obj->GetComponent<UICollection>();
  if (!icon) return;
  if (auto* image = icon->Find<engine::Image>("image")) image->sprite(engine::Sprite(skin->displaySprite()));
  const std::string id = skin->id;
  if (auto* toggle = obj->GetComponent<engine::Toggle>()) {
    toggle->onValueChanged.Add(this, [this, id](bool on) {
      // Only switching on moves the carousel; the toggle that goes off is ignored.
      if (on) OnIconSelect(id);
    });
  }
  SetLockFrame(icon->Find("lock"), skin, false);
  // Needs the name set above and the skin's model already in place, because OnUpdateIcon looks up
  // both by id. AddSkin therefore creates the model first.
  OnUpdateIcon(skin->id);
}

void SkinSelectMenu::ClearIcons() {
  engine::Transform* row = iconRoot.get();
  if (!row) return;
  // Runs backwards so that a removal cannot shift the children still to be visited. Inactive
  // children are left alone, which spares a switched-off template in the row.
  for (int i = row->childCount() - 1; i >= 0; --i) {
    engine::SceneObject* o = row->GetChild(i)->gameObject();
    if (!o->activeSelf()) continue;
    o->SetActive(false);
    engine::Destroy(o);
  }
}

void SkinSelectMenu::ClearSkins() {
  // Ends because RemoveLastPanel switches a panel off at once, and PanelCount counts active panels
  // only.
  if (SnapCarousel* c = snap.get())
    while (c->PanelCount() > 0) c->RemoveLastPanel();
  if (engine::Transform* root = spawnRoot.get()) {
    for (int i = root->childCount() - 1; i >= 0; --i) {
      engine::SceneObject* o = root->GetChild(i)->gameObject();
      if (!o->activeSelf()) continue;
      o->SetActive(false);
      engine::Destroy(o);
    }
  }
}

// ---- lookups --------------------------------------------------------------------------------

UICollection* SkinSelectMenu::GetSkinUIWithId(const std::string& skinId) const {
  engine::SceneObject* model = ChildNamed(spawnRoot.get(), skinId);
  return model ? model->GetComponent<UICollection>() : nullptr;
}

UICollection* SkinSelectMenu::GetIconUIWithSkinId(const std::string& skinId) const {
  engine::SceneObject* icon = ChildNamed(iconRoot.get(), skinId);
  return icon ? icon->GetComponent<UICollection>() : nullptr;
}

// Counts active models only, to agree with the carousel's panel numbers. With one switched-off
// leftover followed by skins A and B, B gives 1, not 2. An empty or unknown id gives -1.
int SkinSelectMenu::GetIndexWithSkinId(const std::string& skinId) const {
  engine::Transform* root = spawnRoot.get();
  if (!root || skinId.empty()) return -1;
  int index = 0;
  for (int i = 0; i < root->childCount(); ++i) {
    engine::SceneObject* o = root->GetChild(i)->gameObject();
    if (!o->activeSelf()) continue;
    if (o->name() == skinId) return index;
    ++index;
  }
  return -1;
}

// The reverse of GetIndexWithSkinId, with the same counting; an index outside the active models
// gives an empty id, which OnPanelChange ignores.
std::string SkinSelectMenu::GetSkinIdWithIndex(int index) const {
  engine::Transform* root = spawnRoot.get();
  if (!root || index < 0) return {};
  int n = 0;
  for (int i = 0; i < root->childCount(); ++i) {
    engine::SceneObject* o = root->GetChild(i)->gameObject();
    if (!o->activeSelf()) continue;
    if (n++ == index) return o->name();
  }
  return {};
}

ActorController* SkinSelectMenu::GetActor(const std::string& skinId) const {
  engine::SceneObject* model = ChildNamed(spawnRoot.get(), skinId);
  return model ? model->GetComponentInChildren<ActorController>(true) : nullptr;
}

// ---- marks and the price panel ---------------------------------------------------------------

void SkinSelectMenu::SetLockFrame(engine::SceneObject* lockImage, const ProductItemObj* skin, bool forceLock) const {
  auto* image = lockImage ? lockImage->GetComponent<engine::Image>() : nullptr;
  // forceLock keeps the coin frame off a skin that cannot be bought now, even if its price is in
  // coins.
  if (image) image->sprite(!forceLock && IsCoinPrice(skin) ? itemFrame_coin : itemFrame_lock);
}

void SkinSelectMenu::OnPanelChange(int index) {
  const std::string id = GetSkinIdWithIndex(index);
  if (id.empty() || id == currentSkinId) return;
  // Set before the redraw. OnUpdateIcon switches the icon's toggle on, and should that lead back
  // through OnIconSelect and GoToPanel, the check above ends the loop.
  currentSkinId = id;
  OnDisplaySelect(id);
}

void SkinSelectMenu::OnIconSelect(const std::string& skinId) {
  const int index = GetIndexWithSkinId(skinId);
  if (index >= 0 && snap) snap->GoToPanel(index);
}

void SkinSelectMenu::OnDisplaySelect(const std::string& skinId) {
  OnUpdateIcon(skinId);
  UICollection* ui = systemUI.get();
  UICollection* panel = ui ? ui->Find<UICollection>("select") : nullptr;
  if (!panel) return;
  ProductItemObj* skin = ActorObj::Find(skinId);
  auto* button = panel->GetComponent<engine::Button>();
  panel->SetActive("ballon", false);
  // A countdown started for the skin shown before would otherwise go on writing its time into this
  // panel.
  StopSaleCountdown();
  if (!skin) {
    // An empty tab: nothing to show or buy.
    panel->SetActive("select", false);
    panel->SetActive("lock", false);
    panel->SetText("name", "");
    panel->SetText("msg", "");
    if (button) button->interactable(false);
    if (auto* piece = ui->Find<ExchangePieceButton>("exchangePiece")) piece->Setup(nullptr, {});
    return;
  }
  panel->SetActive("select", skinId == selectedSkinId);
  panel->SetActive("lock", IsLocked(skin));
  panel->SetText("name", skin->displayName());
  // Three cases follow: an owned skin can be equipped, a locked one on sale shows its price, and a
  // locked one not on sale disables the button.
  if (!IsLocked(skin)) {
    panel->SetText("msg", LocalizationString::GetUIText(skinId == selectedSkinId ? "SELECTED" : "SELECT"));
    if (button) button->interactable(true);
  } else if (IsOnSale(skin)) {
    panel->SetText("msg", skin->price()->consumeString().value_or(""));
    SetLockFrame(panel->Find("lock"), skin, false);
    if (button) button->interactable(true);
    if (IsSaleEndShown(skin)) {
      panel->SetActive("ballon", true);
      panel->SetText("ballonMsg", skin->price()->productInfo.expiresAtString());
      // The countdown may outlast the panel, so its callback holds a Ref and tests it at each
      // call. When the sale ends, the second callback redraws this skin, which then falls into the
      // case that now applies.
      engine::Ref<UICollection> panelRef(panel);
      StartSaleCountdown(skin, [panelRef](const std::string& text) {
        if (panelRef) panelRef->SetText("ballonMsg", text);
      }, [this, skinId] { OnDisplaySelect(skinId); });
    }
  } else {
    panel->SetText("msg", LocalizationString::GetUIText("price_noSale"));
    SetLockFrame(panel->Find("lock"), skin, true);
    if (button) button->interactable(false);
  }
  // Called for owned skins too, since Setup hides the button for them. A finished piece trade
  // takes the same path as a purchase, through OnBuyDone.
  if (auto* piece = ui->Find<ExchangePieceButton>("exchangePiece"))
    piece->Setup(skin, [this, skinId] { OnBuyDone(skinId); });
}

void SkinSelectMenu::OnUpdateSkinUI(const std::string& skinId) {
  UICollection* model = GetSkinUIWithId(skinId);
  const ProductItemObj* skin = ActorObj::Find(skinId);
  if (!model || !skin) return;
  model->SetActive("check", skinId == selectedSkinId);
  model->SetActive("locked", IsLocked(skin));
  model->SetActive("new", IsNew(skin));
}

void SkinSelectMenu::OnUpdateIcon(const std::string& skinId) {
  // Skips a skin that has no model in this tab, such as the previously equipped one when it
  // belongs to another tab.
  if (GetIndexWithSkinId(skinId) < 0) return;
  UICollection* icon = GetIconUIWithSkinId(skinId);
  const ProductItemObj* skin = ActorObj::Find(skinId);
  if (!icon || !skin) return;
  // The toggle follows the centred skin, the check marks the equipped one. With A centred and B
  // equipped, A's toggle is on while B carries the check.
  if (auto* toggle = icon->GetComponent<engine::Toggle>()) toggle->isOn(skinId == currentSkinId);
  const bool equipped = skinId == selectedSkinId;
  icon->SetActive("check", equipped);
  icon->SetActive("checkFrame", equipped);
  icon->SetActive("lock", IsLocked(skin));
  icon->SetActive("key", IsLocked(skin));
  icon->SetActive("new", IsNew(skin));
  if (auto* notice = icon->Find<PieceNoticeDisplay>("notice")) notice->Setup(skin);
}

// ---- choosing and buying ---------------------------------------------------------------------

void SkinSelectMenu::OnSelect() {
  // During a build the panels and models may be only partly there, so an index could name the
  // wrong skin.
  if (building_ || !snap) return;
  const std::string id = GetSkinIdWithIndex(snap->CurrentPanel());
  ProductItemObj* skin = ActorObj::Find(id);
  if (!skin) return;
  if (IsLocked(skin)) {
    // Buying does not equip: the method returns here and selectedSkinId stays, so the player
    // presses "select" again to wear the new skin.
    UnlockProcess(skin, [this, id] { OnBuyDone(id); });
    return;
  }
  if (id == selectedSkinId) return;
  // Copied before the overwrite, because the old skin's marks can only be cleared once
  // selectedSkinId no longer names it.
  const std::string previous = selectedSkinId;
  selectedSkinId = id;
  // Null when the previous skin stands in another tab; only models of the current tab exist.
  if (ActorController* old = GetActor(previous)) old->SetPupaMode(true, true);
  if (ActorController* now = GetActor(id)) {
    now->SetPupaMode(false, true);
    if (now->action) now->action->StartAction("emote_yatta");
  }
  UserItems* items = UserItems::instance();
  items->currentSkinId = id;
  items->SetDirty();
  if (!previous.empty()) {
    OnUpdateSkinUI(previous);
    OnUpdateIcon(previous);
  }
  OnUpdateSkinUI(id);
  // Redraws the icon as well, so the new skin needs no OnUpdateIcon call of its own.
  OnDisplaySelect(id);
}

void SkinSelectMenu::OnBuyDone(const std::string& skinId) {
  // Covers the price panel, the icon and the piece button in one call; the marks on the model need
  // the call after it.
  OnDisplaySelect(skinId);
  OnUpdateSkinUI(skinId);
  UpdateBadge();
}

void SkinSelectMenu::VisitFields(engine::FieldVisitor& v) {
  CollectionMenu::VisitFields(v);
  v("snap", snap)("snapItem", snapItem)("spawnRoot", spawnRoot)("spawnObject", spawnObject)("spawnDistance", spawnDistance);
  v("followPoint", followPoint)("itemFrame_lock", itemFrame_lock)("itemFrame_coin", itemFrame_coin);
  v("onLoaded", onLoaded.calls);
}
