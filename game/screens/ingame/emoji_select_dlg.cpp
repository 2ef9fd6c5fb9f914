/*
 * Builds one button for each picture character and reports the tapped one to a callback. Display
 * stores the callback, shows the object and has CreateList build the rows the first time. Later
 * calls reuse those rows, which works because a tap reads onDone at that moment instead of a
 * callback captured when the row was made.
 */
#include "game/screens/ingame/emoji_select_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "game/presentation/text_sprite_asset.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(EmojiSelectDlg, "EmojiSelectDlg");

void EmojiSelectDlg::Display(std::function<void(const std::string&)> callback) {
  onDone = std::move(callback);
  gameObject()->SetActive(true);
  if (!created) CreateList();
}

void EmojiSelectDlg::CreateList() {
  created = true;
  UICollection* collection = ui.get();
  engine::SceneObject* rowTemplate = collection ? collection->Find("emoji") : nullptr;
  engine::SceneObject* content = collection ? collection->Find("Content") : nullptr;
  if (!rowTemplate || !content) return;
  rowTemplate->SetActive(false);
  engine::Ref<EmojiSelectDlg> self(this);
  int index = 0;
  for (const std::string& text : TextSpriteAsset::DefaultCharacterTexts()) {
    engine::SceneObject* row = engine::Instantiate(rowTemplate, content->transform());
    // Numbered in the set's order, so a tap can name the row it means.
    row->name("emoji" + std::to_string(index++));
    row->SetActive(true);
    if (auto* texts = row->GetComponent<UICollection>()) texts->SetText("text", text);
    if (auto* button = row->GetComponentInChildren<engine::Button>(true)) {
      button->onClick.Add(this, [self, text] {
        if (self) self->OnClick(text);
      });
    }
  }
}

void EmojiSelectDlg::OnClick(const std::string& text) {
  // Hidden before the callback runs, so a callback that calls Display again leaves the picker
  // showing.
  gameObject()->SetActive(false);
  // A copy: the callback may display the picker again with another one.
  auto done = onDone;
  // An empty callback is allowed; the tap then just hides the picker.
  if (done) done(text);
}

void EmojiSelectDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui);
}
