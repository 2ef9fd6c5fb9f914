/*
 * Lists the player's emotes as buttons inside a MessageDialog and plays the chosen one on the
 * local actor. Display rebuilds the rows before it shows the dialog, so the owned emotes, useSit
 * and useLieDown are read afresh at each opening. A tap goes to OnEmoteRollSelect, which closes
 * the roll and then passes the id on through OnShowEmote.
 */
#include "game/screens/ingame/emote_select_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/user_items.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/message_dialog.h"

ENGINE_REGISTER_COMPONENT(EmoteSelectDlg, "EmoteSelectDlg");

void EmoteSelectDlg::Awake() {
  // A dialog already assigned is kept; otherwise the one on this object is used. With neither,
  // Display and Close do nothing.
  if (!emoteRollDlg) emoteRollDlg = GetComponent<MessageDialog>();
}

bool EmoteSelectDlg::IsOpen() const { return emoteRollDlg && emoteRollDlg->gameObject()->activeSelf(); }

void EmoteSelectDlg::Display() {
  if (!emoteRollDlg) return;
  SetEmoteRollNames();
  engine::Ref<EmoteSelectDlg> self(this);
  emoteRollDlg->Display([self](const std::string& name) {
    // Only the "back" button makes the closing sound; an empty closeSe keeps it silent.
    if (!self || name != "back" || self->closeSe.empty()) return;
    if (AudioManager* audio = AudioManager::instance()) audio->PlayUISound(self->closeSe);
  });
}

void EmoteSelectDlg::Close() {
  if (!emoteRollDlg) return;
  while (emoteRollDlg->IsOpen()) emoteRollDlg->Close();
  // The object is switched off only after the dialog reports itself closed, and this active state
  // is what IsOpen above looks at.
  emoteRollDlg->gameObject()->SetActive(false);
}

void EmoteSelectDlg::SetEmoteRollNames() {
  engine::SceneObject* content = emoteRollDlg ? emoteRollDlg->Find("Content") : nullptr;
  engine::SceneObject* rowTemplate = emoteRollDlg ? emoteRollDlg->Find("emote") : nullptr;
  if (!content || !rowTemplate) return;
  rowTemplate->SetActive(false);
  // Removes every child, active or not, so the row template must not lie under Content: it is
  // still needed below. Counting down keeps the remaining indices valid.
  for (int i = content->transform()->childCount() - 1; i >= 0; --i)
    engine::DestroyImmediate(content->transform()->GetChild(i)->gameObject());
  UserItems* items = UserItems::instance();
  if (!items) return;
  engine::Ref<EmoteSelectDlg> self(this);
  for (ProductItemObj* item : items->GetHaveEmotes()) {
    auto* emote = dynamic_cast<EmoteObj*>(item);
    if (!emote) continue;
    if (emote->behavierType == EmoteObj::BehaviorType::Sit && !useSit) continue;
    if (emote->behavierType == EmoteObj::BehaviorType::LieDown && !useLieDown) continue;
    engine::SceneObject* row = engine::Instantiate(rowTemplate, content->transform());
    row->SetActive(true);
    const std::string label = emote->displayName();
    row->name(label);
    if (auto* texts = row->GetComponent<UICollection>()) texts->SetText("name", label);
    // The handler gets its own copy of the id, so a later tap does not depend on the item object.
    const std::string id = emote->id;
    if (auto* button = row->GetComponentInChildren<engine::Button>(true)) {
      button->onClick.Add(this, [self, id] {
        if (self) self->OnEmoteRollSelect(id);
      });
    }
  }
}

void EmoteSelectDlg::OnEmoteRollSelect(const std::string& emoteId) {
  Close();
  OnShowEmote(emoteId);
}

void EmoteSelectDlg::OnShowEmote(const std::string& emoteId) {
  ActorController* actor = ActorController::instance();
  // Without an actor or its input the emote is dropped; the roll has already closed by then.
  if (!actor || !actor->input) return;
  actor->input->PlayEmoteAction(emoteId);
  actor->input->ResetNoInput();
}

void EmoteSelectDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("emoteRollDlg", emoteRollDlg)("closeSe", closeSe)("useSit", useSit)("useLieDown", useLieDown);
}
