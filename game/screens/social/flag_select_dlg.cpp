/*
 * Lets the player choose a national flag from rows copied once from a template, one per id in the
 * flag collection. Display marks the current choice and keeps the owner's callback; a click stores
 * the flag, reports a real change and closes the dialog.
 */
#include "game/screens/social/flag_select_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/user_info.h"
#include "game/presentation/ui_toggle.h"
#include "game/screens/social/screen_widgets.h"

ENGINE_REGISTER_COMPONENT(FlagSelectDlg, "FlagSelectDlg");

void FlagSelectDlg::Awake() { CreateAreas(); }

void FlagSelectDlg::CreateAreas() {
  // Awake and Display both come here, whichever is first, and the rows must be made once. The mark
  // is set before the lookups, so a missing template is not tried again.
  if (created_ || !ui) return;
  created_ = true;
  engine::SceneObject* tpl = ui->Find("flag");
  engine::SceneObject* content = ui->Find("Content");
  if (!tpl || !content) {
    engine::Log::Warning("FlagSelectDlg.CreateAreas > no template 'flag' or container 'Content'");
    return;
  }
  UserInfo::GenerateFlagIcons();
  for (const std::string& id : CollectionData::instance().flagCollection.ids()) {
    engine::SceneObject* row = engine::Instantiate(tpl, content->transform());
    // The id as name is what Display compares with the player's flag to find the row.
    row->name(id);
    row->SetActive(true);
    if (auto* image = row->GetComponent<engine::Image>()) image->sprite(engine::Sprite(id));
    // A click, not the toggle's change, chooses: the flag already chosen is chosen again.
    if (auto* toggle = row->GetComponent<UIToggle>()) {
      engine::Ref<FlagSelectDlg> self(this);
      toggle->onClick.Add(this, [self, id] {
        if (self) self->OnFlagChanged(true, id);
      });
    }
  }
  tpl->SetActive(false);
  screens::BindButton(ui.get(), "close", [this] { OnClose(); });
}

void FlagSelectDlg::Display(std::function<void()> onChanged) {
  CreateAreas();
  onChangedCallback = std::move(onChanged);
  gameObject()->SetActive(true);
  UserInfo* info = UserInfo::instance();
  engine::SceneObject* content = ui ? ui->Find("Content") : nullptr;
  if (!info || !content) return;
  // A player who never chose a flag sees "none" chosen.
  const std::string code = info->nationalFlag.empty() ? "none" : info->nationalFlag;
  for (int i = 0; i < content->transform()->childCount(); ++i) {
    engine::SceneObject* row = content->transform()->GetChild(i)->gameObject();
    if (row->name() != code) continue;
    // Set without notification, so that showing the current choice does not count as making one.
    if (auto* toggle = row->GetComponent<engine::Toggle>()) toggle->SetIsOnWithoutNotify(true);
  }
}

void FlagSelectDlg::OnFlagChanged(bool on, const std::string& flagName) {
  if (!on) return;
  // The "none" row is stored as an empty string, the reverse of the mapping in Display.
  const std::string code = flagName == "none" ? std::string() : flagName;
  UserInfo* info = UserInfo::instance();
  // Choosing the current flag again skips the store and the callback and just closes the dialog.
  if (info && info->nationalFlag != code) {
    info->nationalFlag = code;
    info->SetDirty();
    if (onChangedCallback) onChangedCallback();
  }
  OnClose();
}

void FlagSelectDlg::OnClose() { gameObject()->SetActive(false); }

void FlagSelectDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui);
}
