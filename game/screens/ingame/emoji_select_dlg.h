#pragma once
// EmojiSelectDlg: the emoji picker inside the chat input. On its first showing it lists every
// picture character of the emoji set; a tap hides the picker and hands the character's text to
// the callback the chat input gave.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class UICollection;

class EmojiSelectDlg : public engine::Behaviour {
 public:
  engine::Ref<UICollection> ui;
  std::function<void(const std::string&)> onDone;
  bool created = false;

  void Display(std::function<void(const std::string&)> callback);
  void OnClick(const std::string& text);

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void CreateList();
};
