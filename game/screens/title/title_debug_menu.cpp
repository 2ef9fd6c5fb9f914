/*
 * Binds a debug panel's buttons and toggles to switches kept in DebugObject, UserManager and
 * AdManager. Start shows the current state of the switches before it listens for changes. Choosing
 * another save name or the other server ends in OnReload, which rebuilds the user data and
 * restarts the backend manager.
 */
#include "game/screens/title/title_debug_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/ui/input_field.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/ad_manager.h"
#include "game/core/debug_object.h"
#include "game/playerdata/user_manager.h"
#include "game/screens/social/screen_widgets.h"

ENGINE_REGISTER_COMPONENT(TitleDebugMenu, "TitleDebugMenu");

void TitleDebugMenu::Awake() { engine::Log::Info("TitleDebugMenu.Awake > " + gameObject()->name()); }

void TitleDebugMenu::Start() {
  UICollection* ui = debugUI.get();
  if (!ui) return;
  if (auto* field = ui->Find<engine::InputField>("backupOfs")) field->SetTextWithoutNotify(UserManager::currentBackupName);
  screens::BindButton(ui, "reload", [this] { OnReload(); });
  screens::BindButton(ui, "resetCounter", [this] { OnResetCounter(); });
  screens::BindButton(ui, "hideDebug", [this] { OnHideDebug(); });
  screens::BindButton(ui, "cmTest", [this] { OnCmTest(); });
  screens::BindButton(ui, "server", [this] { OnSwitchServer(); });
  if (auto* promo = ui->Find<engine::Toggle>("promo")) {
    // The toggle shows the stored mode before the listener is added, so setting it up does not
    // call OnPromo. The next toggle is handled the same way.
    promo->SetIsOnWithoutNotify(DebugObject::IsPromotionMode());
    promo->onValueChanged.Add(this, &TitleDebugMenu::OnPromo);
  }
  if (auto* noMainte = ui->Find<engine::Toggle>("noMainte")) {
    noMainte->SetIsOnWithoutNotify(DebugObject::IsNoMaintenanceMessage());
    noMainte->onValueChanged.Add(this, &TitleDebugMenu::OnNoMainte);
  }
  // The server button carries its own UICollection with two children, of which just the one for
  // the current server is shown.
  if (engine::SceneObject* server = ui->Find("server")) {
    if (auto* serverUI = server->GetComponent<UICollection>()) {
      serverUI->SetActive("master", !DebugObject::IsDebugServer());
      serverUI->SetActive("develop", DebugObject::IsDebugServer());
    }
  }
  ui->SetActive("resetCounter", false);
}

// The order matters: the name is read from the field, the old manager is destroyed, and the new
// name is set before instance() is asked for again, so LoadLocal() works with that name. Without a
// field the current name is kept.
void TitleDebugMenu::OnReload() {
  auto* field = debugUI ? debugUI->Find<engine::InputField>("backupOfs") : nullptr;
  const std::string name = field ? field->text() : UserManager::currentBackupName;
  UserManager::Destroy();
  UserManager::SetBackupName(name);
  if (UserManager* m = UserManager::instance()) m->LoadLocal();
  if (GsManager* g = GsManager::instance()) g->Restart(false, false);
}

void TitleDebugMenu::OnSwitchServer() {
  // Flips the switch before reloading, so the restart that follows already sees the new server
  // choice.
  DebugObject::useDebugServer(!DebugObject::useDebugServer());
  OnReload();
}

void TitleDebugMenu::OnResetCounter() { UserManager::ResetInstanceCount(); }

void TitleDebugMenu::OnHideDebug() { DebugObject::useDebug(false); }

void TitleDebugMenu::OnCmTest() {
  AdManager* ads = AdManager::instance();
  if (!ads) return;
  // The result is just logged; no reward is given for the test.
  ads->Show(adTestId, [](bool rewarded) { engine::Log::Info(rewarded ? "CM Reward Success!" : "CM Cancel"); });
}

void TitleDebugMenu::OnPromo(bool on) { DebugObject::IsPromotionMode(on); }
void TitleDebugMenu::OnNoMainte(bool on) { DebugObject::IsNoMaintenanceMessage(on); }

void TitleDebugMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("debugUI", debugUI);
  v("adTestId", adTestId);
}
