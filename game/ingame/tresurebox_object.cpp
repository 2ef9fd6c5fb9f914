/*
 * Settles a box's look, keeps it in step with the record in IngameTresurebox and leads an opening
 * to the received mark. Awake finds the parts, then StartRoutine_ waits for the manager, picks the
 * look, registers the box and removes it if it is not to be displayed. A punch goes through
 * Switch_onSwitchOn to the console's OnAccess; the console calls back OnOpen, whose ReceiveRoutine
 * waits for the console to complete. openCosole and _currentAppearance are shared by these steps.
 */
#include "game/ingame/tresurebox_object.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/core/list_helper.h"
#include "game/ingame/access_console.h"
#include "game/ingame/gimmicks/switch_objects.h"
#include "game/ingame/ingame_tresurebox.h"
#include "game/ingame/tresurebox_consoles.h"
#include "game/network/photon_sync_id.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(IngameObject::TresureboxObject, "IngameObject.TresureboxObject");

namespace IngameObject {

using Project::Networking::PhotonSyncId;

void TresureboxObject::Awake() {
  syncId = GetComponent<PhotonSyncId>();
  if (!syncId) syncId = gameObject()->AddComponent<PhotonSyncId>();
  // The same box keeps the same id on every visit: its place in the scene names it.
  if (syncId->value == 0) syncId->value = PhotonSyncId::PathId(transform());
  accessConsole = GetComponent<AccessConsole>();
  // The first component that is an IAccessConsole wins; with none, the last cast leaves openCosole
  // null.
  for (engine::Component* c : gameObject()->GetComponents<engine::Component>())
    if ((openCosole = dynamic_cast<IAccessConsole*>(c))) break;
  switchObject = GetComponent<SwitchObject>();
  if (openCosole) {
    engine::Ref<TresureboxObject> self(this);
    // onAccess is a single slot, so this replaces a handler set earlier.
    openCosole->onAccess() = [self] {
      if (TresureboxObject* box = self.get()) box->OnOpen();
    };
  }
}

void TresureboxObject::Start() { StartRoutine(StartRoutine_()); }

int TresureboxObject::tresureSyncId() const { return syncId ? syncId->value : 0; }

engine::Routine TresureboxObject::StartRoutine_() {
  while (!IngameTresurebox::instance()) co_await engine::NextFrame{};
  IngameTresurebox* manager = IngameTresurebox::instance();
  if (auto* stored = manager->FindTresure(tresureSyncId())) SetAppearance(stored->appearanceName);
  // Draws only when no stored look was found or its name is not in appearanceList.
  if (!_hasAppearance)
    if (const Appearance* drawn = DrawAppearance()) SetAppearance(drawn->name);
  if (_hasAppearance && _currentAppearance.openType == OpenType::AdPlay && accessConsole)
    accessConsole->Setup(tresureSyncId(), this);
  manager->Registar(tresureSyncId(), _hasAppearance ? _currentAppearance.name : std::string());
  while (IngameTresurebox::instance() && !IngameTresurebox::instance()->IsCalculated()) co_await engine::NextFrame{};
  // IsDisplayed is false without a manager too, so a box whose manager went away during the wait
  // is removed as well.
  if (!IsDisplayed()) {
    Destroy();
    co_return;
  }
  if (SwitchObject* s = switchObject.get()) {
    const bool received = IsReceved();
    if (s->_isOn != received) s->OnSyncSwitch(received);
    // Hooked after OnSyncSwitch, so that the sync itself cannot open the box. An AdPlay box is not
    // hooked: OnOpen raises onSwitchOn itself, which would lead back into the console.
    if (_currentAppearance.openType == OpenType::Punch) s->onSwitchOn.Add(this, &TresureboxObject::Switch_onSwitchOn);
  }
}

// With duplicate names the first wins. An unknown name clears _hasAppearance but leaves
// _currentAppearance as it was, so check the flag before using it.
void TresureboxObject::SetAppearance(const std::string& name) {
  _hasAppearance = false;
  for (const Appearance& a : appearanceList)
    if (a.name == name) {
      _currentAppearance = a;
      _hasAppearance = true;
      break;
    }
  if (!_hasAppearance) {
    engine::Log::Warning("TresureboxObject.SetAppearance > no appearance " + name);
    return;
  }
  if (renderer && !_currentAppearance.material.empty())
    renderer->material(std::make_shared<engine::Material>(_currentAppearance.material));
  const bool received = IsReceved();
  if (auto* console = dynamic_cast<OpenTresureboxConsole*>(openCosole)) {
    console->lotteyName = _currentAppearance.lotteryName;
    console->adPlayMode = _currentAppearance.openType == OpenType::AdPlay;
    console->isComplated = received;
  }
  // Only an AdPlay box not yet received passes false here, and with it gets "shake" and the Press
  // switch.
  SwitchOpenType(received || _currentAppearance.openType == OpenType::Punch);
}

void TresureboxObject::SwitchOpenType(bool useOpen) {
  if (UICollection* c = startSwitch.get()) {
    c->SetActive("open", useOpen);
    c->SetActive("shake", !useOpen);
  }
  if (SwitchObject* s = switchObject.get()) s->switchType = useOpen ? SwitchObject::SwitchType::OnOnly : SwitchObject::SwitchType::Press;
}

// The result points into appearanceList and is valid only until that list changes.
const TresureboxObject::Appearance* TresureboxObject::DrawAppearance() const {
  if (appearanceList.empty()) return nullptr;
  std::vector<const Appearance*> list;
  for (const Appearance& a : appearanceList) list.push_back(&a);
  return List_Helper::Lottery(list, [](const Appearance* a) { return a->weight; });
}

bool TresureboxObject::IsDisplayed() {
  IngameTresurebox* m = IngameTresurebox::instance();
  return m && m->IsDisplayed(tresureSyncId());
}

bool TresureboxObject::IsReceved() {
  IngameTresurebox* m = IngameTresurebox::instance();
  if (!m) return false;
  auto* d = m->FindTresure(tresureSyncId());
  return d && d->received;
}

void TresureboxObject::SetRecieved() {
  if (IngameTresurebox* m = IngameTresurebox::instance()) m->SetRecieved(tresureSyncId());
}

void TresureboxObject::Switch_onSwitchOn() {
  if (openCosole) openCosole->OnAccess();
}

void TresureboxObject::OnOpen() {
  if (_currentAppearance.openType == OpenType::AdPlay) {
    SwitchOpenType(true);
    // The access button bypasses the switch, so it is turned on here by hand; one already on is
    // left alone.
    if (SwitchObject* s = switchObject.get(); s && !s->_isOn) {
      s->SetLocalSwitch(true);
      s->onSwitchOn.Invoke();
    }
  }
  StartRoutine(ReceiveRoutine());
}

engine::Routine TresureboxObject::ReceiveRoutine() {
  // Received only once the console's lottery has come back: a failed draw leaves the box closed.
  if (openCosole)
    while (!openCosole->IsCompletedAccess()) co_await engine::NextFrame{};
  // Without a console there is nothing to wait for and the box is marked at once.
  SetRecieved();
}

bool TresureboxObject::GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint, engine::Vector3& position) const {
  position = transform()->position();
  return true;
}

void TresureboxObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("appearanceList", appearanceList)("renderer", renderer)("startSwitch", startSwitch);
}

}  // namespace IngameObject
