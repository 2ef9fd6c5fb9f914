#pragma once
// Text entry. InputFieldBase holds the text as UTF-16 units (what limits, carets and per-character
// validation count; a refused half of a surrogate pair never corrupts the text) and shows it in
// its text component. Typing works while the field is focused (a click or selection focuses
// it). Each typed unit goes through the content type's built-in rule, then through every added
// validator in order (each may replace the unit or return 0 to refuse it), then the character
// limit. Enter submits a single-line field (onSubmit, then onEndEdit as focus is lost); Escape
// restores the text the field had when focused. Setting the text from code runs the same
// validation unit by unit.
// InputField is the plain text entry, RichInputField the rich-text one; they behave alike.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/designer_event.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {

class InputFieldBase : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
 public:
  enum class ContentType {
    Standard = 0, Autocorrected = 1, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4,
    Name = 5, EmailAddress = 6, Password = 7, Pin = 8, Custom = 9,
  };
  enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
  enum class InputType { Standard = 0, AutoCorrect = 1, Password = 2 };
  enum class CharacterValidation { None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5 };
  enum class Key { Backspace, Delete, Left, Right, Home, End, Return, Escape };

  // (text so far, insert position in UTF-16 units, typed unit) -> the unit to insert, or 0.
  using Validator = std::function<char16_t(const std::string& text, int charIndex, char16_t addedChar)>;

  Ref<TextGraphic> textComponent;
  Ref<Graphic> placeholder;
  bool readOnly = false;
  char16_t asteriskChar = u'*';
  DesignerEvent<std::string> onValueChanged;
  DesignerEvent<std::string> onEndEdit;
  DesignerEvent<std::string> onSubmit;

  std::string text() const;
  void text(std::string_view value) { SetText(value, true); }
  void SetTextWithoutNotify(std::string_view value) { SetText(value, false); }
  int textLength() const { return static_cast<int>(text_.size()); }  // UTF-16 units

  int characterLimit() const { return characterLimit_; }
  void characterLimit(int limit);
  ContentType contentType() const { return contentType_; }
  void contentType(ContentType t);
  LineType lineType() const { return lineType_; }
  void lineType(LineType t);
  InputType inputType() const { return inputType_; }
  void inputType(InputType t) { inputType_ = t; UpdateLabel(); }
  CharacterValidation characterValidation() const { return characterValidation_; }
  void characterValidation(CharacterValidation v);
  bool multiLine() const { return lineType_ != LineType::SingleLine; }

  // Extra per-character validation; returns an id for RemoveValidator.
  int AddValidator(Validator v);
  void RemoveValidator(int id);

  bool isFocused() const { return focused_; }
  bool wasCanceled() const { return wasCanceled_; }
  void ActivateInputField();
  void DeactivateInputField();
  int caretPosition() const { return caret_; }
  void caretPosition(int units);

  // Typing (needs focus). Append of one unit returns whether it went in.
  bool Append(char16_t unit);
  // Types a UTF-8 text unit by unit ('\n' is Enter, '\b' Backspace); returns the units taken.
  int Type(std::string_view utf8);
  void ProcessKey(Key key);
  // Enter: onSubmit with the text, then focus is lost (onEndEdit).
  void SubmitText();

  // The built-in rule of a character validation.
  static char16_t ValidateChar(CharacterValidation v, const std::u16string& text, int pos, char16_t ch);

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnCancel(BaseEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  InputFieldBase() = default;
  void SetText(std::string_view value, bool sendCallback);
  char16_t RunValidation(const std::u16string& current, int pos, char16_t ch) const;
  void SendOnValueChanged();
  void UpdateLabel();

  std::u16string text_;
  std::u16string originalText_;
  int characterLimit_ = 0;
  ContentType contentType_ = ContentType::Standard;
  LineType lineType_ = LineType::SingleLine;
  InputType inputType_ = InputType::Standard;
  CharacterValidation characterValidation_ = CharacterValidation::None;
  std::vector<std::pair<int, Validator>> validators_;
  int nextValidator_ = 1;
  bool focused_ = false;
  bool wasCanceled_ = false;
  int caret_ = 0;
};

class InputField : public InputFieldBase {};
class RichInputField : public InputFieldBase {};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::InputFieldBase::ContentType, {engine::InputFieldBase::ContentType::Standard, "Standard"},
                  {engine::InputFieldBase::ContentType::Autocorrected, "Autocorrected"},
                  {engine::InputFieldBase::ContentType::IntegerNumber, "IntegerNumber"},
                  {engine::InputFieldBase::ContentType::DecimalNumber, "DecimalNumber"},
                  {engine::InputFieldBase::ContentType::Alphanumeric, "Alphanumeric"},
                  {engine::InputFieldBase::ContentType::Name, "Name"},
                  {engine::InputFieldBase::ContentType::EmailAddress, "EmailAddress"},
                  {engine::InputFieldBase::ContentType::Password, "Password"},
                  {engine::InputFieldBase::ContentType::Pin, "Pin"},
                  {engine::InputFieldBase::ContentType::Custom, "Custom"});
ENGINE_ENUM_NAMES(engine::InputFieldBase::LineType, {engine::InputFieldBase::LineType::SingleLine, "SingleLine"},
                  {engine::InputFieldBase::LineType::MultiLineSubmit, "MultiLineSubmit"},
                  {engine::InputFieldBase::LineType::MultiLineNewline, "MultiLineNewline"});
ENGINE_ENUM_NAMES(engine::InputFieldBase::InputType, {engine::InputFieldBase::InputType::Standard, "Standard"},
                  {engine::InputFieldBase::InputType::AutoCorrect, "AutoCorrect"},
                  {engine::InputFieldBase::InputType::Password, "Password"});
ENGINE_ENUM_NAMES(engine::InputFieldBase::CharacterValidation,
                  {engine::InputFieldBase::CharacterValidation::None, "None"},
                  {engine::InputFieldBase::CharacterValidation::Integer, "Integer"},
                  {engine::InputFieldBase::CharacterValidation::Decimal, "Decimal"},
                  {engine::InputFieldBase::CharacterValidation::Alphanumeric, "Alphanumeric"},
                  {engine::InputFieldBase::CharacterValidation::Name, "Name"},
                  {engine::InputFieldBase::CharacterValidation::EmailAddress, "EmailAddress"});
