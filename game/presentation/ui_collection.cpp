/*
 * Resolves a member name by a linear search of objects, so a missing or dying member makes setters
 * do nothing and getters return null, false or empty text. Names are compared afresh at each call,
 * and renaming an object changes what finds it. Keyed collections add themselves to a static list
 * in Awake and leave it in OnDestroy; FindCollection searches that list by key hash and world. The
 * key must therefore be set before Awake runs.
 */
#include "game/presentation/ui_collection.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/object_api.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "game/core/rect_transform_extensions.h"
#include "game/core/text_hyphenation_jpn.h"
#include "game/core/ui_localization.h"

ENGINE_REGISTER_COMPONENT(UICollection, "UICollection")
ENGINE_REGISTER_COMPONENT(UICollectionTest, "UICollectionTest")
// Called from designer-bound events only.
ENGINE_REGISTER_OPERATION(UICollectionTest, "OnEnableUI", &UICollectionTest::OnEnableUI)
ENGINE_REGISTER_OPERATION(UICollectionTest, "OnDisableUI", &UICollectionTest::OnDisableUI)

using engine::SceneObject;

std::vector<engine::Ref<UICollection>>& UICollection::collectionList() {
  static std::vector<engine::Ref<UICollection>> list;
  return list;
}

UICollection* UICollection::FindCollection(int hashKey) {
  // Hash 0 stands for no key; Awake registers nothing under it, so there is nothing to search for.
  if (hashKey == 0) return nullptr;
  auto& list = collectionList();
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  engine::Runtime* rt = engine::Runtime::current();
  const engine::WorldId world = rt ? rt->currentWorld() : 0;
  // Without a Runtime the world test is skipped and the first match on the hash wins.
  for (auto& c : list)
    if (c && c->_key.hash() == hashKey && (!rt || c->world_ == world)) return c.get();
  return nullptr;
}

UICollection* UICollection::FindCollection(std::string_view key) { return FindCollection(StringHash::GetHash(key)); }

// An object asked to be destroyed may still be reachable for a while, so it counts as gone from
// the moment of the request.
bool UICollection::Live(const engine::Ref<SceneObject>& o) {
  SceneObject* p = o.get();
  return p && !p->destroyRequested();
}

// Duplicate names are allowed; the live one listed first hides the others.
int UICollection::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (Live(objects[i]) && objects[i]->name() == name) return static_cast<int>(i);
  return -1;
}

SceneObject* UICollection::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : objects[static_cast<std::size_t>(i)].get();
}

const engine::Sprite* UICollection::FindSprite(std::string_view name) const {
  for (auto& s : sprites)
    if (s.name == name) return &s;
  return nullptr;
}

bool UICollection::IsActive(std::string_view name) const {
  SceneObject* o = Find(name);
  return o && o->activeSelf();
}

void UICollection::SetActive(std::string_view name, bool active) {
  if (SceneObject* o = Find(name)) o->SetActive(active);
}

void UICollection::SetActiveObjects(const std::vector<std::string>& actives) {
  auto members = objects;  // activation callbacks may change the list
  for (auto& m : members) {
    if (!Live(m)) continue;
    // Members not named in actives are switched off, so an empty list hides all live ones.
    bool on = std::find(actives.begin(), actives.end(), m->name()) != actives.end();
    m->SetActive(on);
  }
}

void UICollection::SetActiveObjects(bool active) {
  auto members = objects;
  for (auto& m : members)
    if (Live(m)) m->SetActive(active);
}

void UICollection::SetText(std::string_view name, std::string_view text) {
  SceneObject* o = Find(name);
  if (!o) return;
  // A TextLabel wins over a Text on the same object; GetText looks in the same order, so it reads
  // back the component written here.
  if (auto* label = o->GetComponent<engine::TextLabel>()) {
    label->text(std::string(text));
    return;
  }
  if (auto* t = o->GetComponent<engine::Text>()) t->text(std::string(text));
}

void UICollection::SetText(std::string_view name, int value) { SetText(name, std::to_string(value)); }

std::string UICollection::GetText(std::string_view name) const {
  SceneObject* o = Find(name);
  if (!o) return {};
  if (auto* label = o->GetComponent<engine::TextLabel>()) return label->text();
  if (auto* t = o->GetComponent<engine::Text>()) return t->text();
  return {};
}

void UICollection::SetTextKey(std::string_view name, std::string_view key) {
  if (auto* loc = Find<UILocalization>(name)) loc->Key(std::string(key));
}

void UICollection::SetTextJp(std::string_view name, std::string_view text) {
  // Through the member's line breaker, so the message is broken now and kept as the text it
  // rewraps when the width changes later; a member without one takes the text as it is.
  SceneObject* o = Find(name);
  if (!o) return;
  if (auto* breaker = o->GetComponent<TextHyphenationJpn>()) {
    breaker->text(std::string(text));
    return;
  }
  SetText(name, text);
}

void UICollection::ScrollToView(std::string_view scrollName, SceneObject* view) {
  if (auto* scroll = Find<engine::ScrollRect>(scrollName)) ScrollRectExtension::ScrollToAuto(scroll, view, 0.0f);
}

void UICollection::Add(SceneObject* obj, std::string_view newName) {
  if (!obj) return;
  if (!newName.empty()) obj->name(std::string(newName));
  // There is no check for duplicates: adding an object twice lists it twice, and Remove takes out
  // one entry at a time.
  objects.emplace_back(obj);
}

SceneObject* UICollection::Remove(std::string_view name) {
  int i = IndexOf(name);
  if (i < 0) return nullptr;
  SceneObject* o = objects[static_cast<std::size_t>(i)].get();
  objects.erase(objects.begin() + i);
  return o;
}

SceneObject* UICollection::Destroy(std::string_view name) {
  // The member leaves the list before the destroy request, since IndexOf skips objects with a
  // request pending and would no longer find it.
  SceneObject* o = Remove(name);
  if (o) engine::Destroy(o);
  return o;
}

void UICollection::Awake() {
  if (_key.hash() == 0) return;
  engine::Runtime* rt = engine::Runtime::current();
  // The world is fixed here at registration; FindCollection later matches it against the world
  // current at the call.
  world_ = rt ? rt->currentWorld() : 0;
  collectionList().emplace_back(this);
}

void UICollection::OnDestroy() {
  if (_key.hash() == 0) return;
  auto& list = collectionList();
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) list.erase(it);
}

void UICollection::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  std::string key = _key.value();
  v("objects", objects)("sprites", sprites)("_key", key);
  // The key travels as plain text through a local copy, so it has to be Set again after reading;
  // writing leaves it untouched.
  if (v.reading()) _key.Set(key);
}

void UICollectionTest::OnEnableUI() {
  // The lookup is repeated at each event, so a collection registered later is still found; with
  // none registered nothing happens.
  if (UICollection* c = UICollection::FindCollection(collectionKey)) c->SetActive(uiName, true);
}

void UICollectionTest::OnDisableUI() {
  if (UICollection* c = UICollection::FindCollection(collectionKey)) c->SetActive(uiName, false);
}

void UICollectionTest::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  std::string key = collectionKey.value();
  v("collectionKey", key)("uiName", uiName);
  if (v.reading()) collectionKey.Set(key);
}
