/*
 * Edits a line or block of text from typed characters and keys, filtering each character and
 * reporting changes through events. Text is kept as UTF-16, with the caret as an index between
 * units, and is converted to UTF-8 for events and labels. Typed input passes through Append, then
 * RunValidation, then insertion, the change event and the label update; SetText runs the same
 * filters without needing focus. Typing and keys act only between ActivateInputField, which saves
 * the text for Escape, and DeactivateInputField, which reports the end of the edit.
 */
#include "engine/ui/input_field.h"

#include <algorithm>

#include "engine/text/utf.h"
#include "engine/ui/event_system.h"

namespace engine {

namespace {
// The dot and the at sign are absent because ValidateChar gives them rules of their own.
constexpr std::u16string_view kEmailSpecialCharacters = u"!#$%&'*+-/=?^_`{|}~";
bool IsAsciiLetter16(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit16(char16_t c) { return c >= u'0' && c <= u'9'; }
// Letters for names: ASCII letters and every non-ASCII unit that is not white space.
bool IsNameLetter(char16_t c) { return IsAsciiLetter16(c) || (c >= 0x80 && !text::IsWhiteSpace(c)); }
}  // namespace

std::string InputFieldBase::text() const { return text::Utf16ToUtf8(text_); }

// Judges one character against the text as it is before insertion at pos. Returns 0 to refuse it,
// or the character to insert, which may differ in case from the one given.
char16_t InputFieldBase::ValidateChar(CharacterValidation v, const std::u16string& text, int pos, char16_t ch) {
  std::size_t p = static_cast<std::size_t>(Mathf::Clamp(pos, 0, static_cast<int>(text.size())));
  switch (v) {
    case CharacterValidation::None: return ch;
    case CharacterValidation::Integer:
    case CharacterValidation::Decimal: {
      // Nothing may go in front of a leading minus: with "-5" and the caret at 0, even a digit is
      // refused.
      bool cursorBeforeDash = p == 0 && !text.empty() && text[0] == u'-';
      if (cursorBeforeDash) return 0;
      if (IsDigit16(ch)) return ch;
      if (ch == u'-' && p == 0) return ch;
      // One separator per text, whichever of the two it is: "1.5" takes no further dot or comma.
      if ((ch == u'.' || ch == u',') && v == CharacterValidation::Decimal &&
          text.find(u'.') == std::u16string::npos && text.find(u',') == std::u16string::npos)
        return ch;
      return 0;
    }
    case CharacterValidation::Alphanumeric:
      return IsAsciiLetter16(ch) || IsDigit16(ch) ? ch : 0;
    case CharacterValidation::Name: {
      // The start of the text counts as following a space, so the first letter is capitalised and
      // a leading space or apostrophe is refused. Typing "new york" gives "New York".
      char16_t prev = p > 0 ? text[p - 1] : u' ';
      if (IsNameLetter(ch)) {
        // Words start upper-case and go on lower-case.
        if (ch >= u'a' && ch <= u'z' && prev == u' ') return static_cast<char16_t>(ch - u'a' + u'A');
        // After an apostrophe the case stays as typed.
        if (ch >= u'A' && ch <= u'Z' && prev != u' ' && prev != u'\'') return static_cast<char16_t>(ch - u'A' + u'a');
        return ch;
      }
      // At most one apostrophe in the text, and only directly after a character that is not a
      // space.
      if (ch == u'\'') return prev != u' ' && prev != u'\'' && text.find(u'\'') == std::u16string::npos ? ch : 0;
      if (ch == u' ') return p != 0 && prev != u' ' && prev != u'\'' ? ch : 0;
      return 0;
    }
    case CharacterValidation::EmailAddress: {
      if (IsAsciiLetter16(ch) || IsDigit16(ch)) return ch;
      if (ch == u'@') return text.find(u'@') == std::u16string::npos ? ch : 0;
      if (kEmailSpecialCharacters.find(ch) != std::u16string_view::npos) return ch;
      if (ch == u'.') {
        char16_t last = p > 0 ? text[p - 1] : u' ';
        char16_t next = p < text.size() ? text[p] : u'\n';
        return last != u'.' && next != u'.' ? ch : 0;
      }
      return 0;
    }
  }
  return ch;
}

// The built-in rule runs first, then the added validators in order, each receiving the character
// the one before it returned. The first 0 ends the chain.
char16_t InputFieldBase::RunValidation(const std::u16string& current, int pos, char16_t ch) const {
  ch = ValidateChar(characterValidation_, current, pos, ch);
  if (ch == 0) return 0;
  if (validators_.empty()) return ch;
  std::string utf8 = text::Utf16ToUtf8(current);
  // Because of the copy, a validator removed during this pass still runs for the current
  // character.
  auto list = validators_;  // a validator may add or remove validators
  for (auto& [id, fn] : list) {
    if (!fn) continue;
    ch = fn(utf8, pos, ch);
    if (ch == 0) return 0;
  }
  return ch;
}

void InputFieldBase::SetText(std::string_view value, bool sendCallback) {
  std::u16string in = text::Utf8ToUtf16(value);
  // Equal text returns before any filtering, so the caret stays where it is.
  if (in == text_) return;
  in.erase(std::remove(in.begin(), in.end(), u'\0'), in.end());
  if (lineType_ == LineType::SingleLine) {
    in.erase(std::remove_if(in.begin(), in.end(), [](char16_t c) { return c == u'\n' || c == u'\r' || c == u'\t'; }),
             in.end());
  }
  std::u16string result;
  if (characterValidation_ != CharacterValidation::None || !validators_.empty()) {
    // Each character is filtered as if typed at the end of what has been accepted so far. The
    // limit counts accepted characters only: with limit 3 and integer validation, "a12b34" becomes
    // "123".
    for (char16_t c : in) {
      if (characterLimit_ > 0 && static_cast<int>(result.size()) >= characterLimit_) break;
      char16_t v = RunValidation(result, static_cast<int>(result.size()), c);
      if (v != 0) result.push_back(v);
    }
  } else {
    result = characterLimit_ > 0 && static_cast<int>(in.size()) > characterLimit_
                 ? in.substr(0, static_cast<std::size_t>(characterLimit_))
                 : in;
  }
  // Compared again after filtering, since the input may reduce to the present text: "12\n" set on
  // a single-line "12" raises no event.
  bool changed = result != text_;
  text_ = std::move(result);
  caret_ = static_cast<int>(text_.size());
  // Text and caret are already updated when listeners run. The label comes last and reads text_
  // afresh, so it also shows a change made by a listener.
  if (changed && sendCallback) SendOnValueChanged();
  UpdateLabel();
}

void InputFieldBase::characterLimit(int limit) {
  // Zero means no limit, and negative values become zero. The limit counts UTF-16 units, so a
  // surrogate pair uses two.
  characterLimit_ = Mathf::Max(0, limit);
  if (characterLimit_ > 0 && static_cast<int>(text_.size()) > characterLimit_) {
    text_.resize(static_cast<std::size_t>(characterLimit_));
    // The caret must not point past the shortened text, as Append inserts at that index.
    caret_ = Mathf::Min(caret_, characterLimit_);
    SendOnValueChanged();
    UpdateLabel();
  }
}

// Applies a preset to the line type, input type and validation. The fields are assigned directly
// because the characterValidation setter would turn the content type into Custom.
void InputFieldBase::contentType(ContentType t) {
  contentType_ = t;
  switch (t) {
    // Standard and Autocorrected leave the line type alone; the other presets except Custom force
    // a single line.
    case ContentType::Standard:
      inputType_ = InputType::Standard;
      characterValidation_ = CharacterValidation::None;
      break;
    case ContentType::Autocorrected:
      inputType_ = InputType::AutoCorrect;
      characterValidation_ = CharacterValidation::None;
      break;
    case ContentType::IntegerNumber:
      lineType_ = LineType::SingleLine;
      inputType_ = InputType::Standard;
      characterValidation_ = CharacterValidation::Integer;
      break;
    case ContentType::DecimalNumber:
      lineType_ = LineType::SingleLine;
      inputType_ = InputType::Standard;
      characterValidation_ = CharacterValidation::Decimal;
      break;
    case ContentType::Alphanumeric:
      lineType_ = LineType::SingleLine;
      inputType_ = InputType::Standard;
      characterValidation_ = CharacterValidation::Alphanumeric;
      break;
    case ContentType::Name:
      lineType_ = LineType::SingleLine;
      inputType_ = InputType::Standard;
      characterValidation_ = CharacterValidation::Name;
      break;
    case ContentType::EmailAddress:
      lineType_ = LineType::SingleLine;
      inputType_ = InputType::Standard;
      characterValidation_ = CharacterValidation::EmailAddress;
      break;
    case ContentType::Password:
      lineType_ = LineType::SingleLine;
      inputType_ = InputType::Password;
      characterValidation_ = CharacterValidation::None;
      break;
    case ContentType::Pin:
      lineType_ = LineType::SingleLine;
      inputType_ = InputType::Password;
      characterValidation_ = CharacterValidation::Integer;
      break;
    case ContentType::Custom: break;
  }
  // The preset may switch password masking on or off, which changes the label without changing the
  // text.
  UpdateLabel();
}

void InputFieldBase::lineType(LineType t) {
  lineType_ = t;
  // The remaining content types do not go with several lines, so the type falls back to Standard.
  // Input type and validation keep their values.
  if (t != LineType::SingleLine && contentType_ != ContentType::Standard && contentType_ != ContentType::Autocorrected)
    contentType_ = ContentType::Standard;
}

void InputFieldBase::characterValidation(CharacterValidation v) {
  characterValidation_ = v;
  contentType_ = ContentType::Custom;
}

int InputFieldBase::AddValidator(Validator v) {
  // Ids count up and are not handed out again after a removal, so an old id cannot remove a newer
  // validator.
  int id = nextValidator_++;
  validators_.emplace_back(id, std::move(v));
  return id;
}

void InputFieldBase::RemoveValidator(int id) {
  validators_.erase(std::remove_if(validators_.begin(), validators_.end(), [id](auto& p) { return p.first == id; }),
                    validators_.end());
}

// Clamping lets the Left and Right keys pass caret_ - 1 or caret_ + 1 without checking the ends.
void InputFieldBase::caretPosition(int units) { caret_ = Mathf::Clamp(units, 0, static_cast<int>(text_.size())); }

void InputFieldBase::ActivateInputField() {
  // The focus test also protects originalText_: a click on a field that selection has already
  // activated must not overwrite the text Escape returns to.
  if (focused_ || readOnly || !IsActive() || !IsInteractable()) return;
  focused_ = true;
  wasCanceled_ = false;
  originalText_ = text_;
  caret_ = static_cast<int>(text_.size());
}

void InputFieldBase::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the event, so a listener that deactivates the field again returns at once and
  // onEndEdit is not raised twice.
  focused_ = false;
  UpdateLabel();
  onEndEdit.Invoke(text());
}

// Inserts one unit at the caret and returns true only if it went in. A line break that submits
// returns false.
bool InputFieldBase::Append(char16_t unit) {
  if (!focused_ || readOnly) return false;
  if (unit == u'\n' || unit == u'\r') {
    if (lineType_ != LineType::MultiLineNewline) {
      SubmitText();
      return false;
    }
    // A carriage return is stored as a newline, so the text holds one kind of line break.
    unit = u'\n';
  }
  if (unit == u'\t' && !multiLine()) return false;
  if (unit == 0) return false;
  unit = RunValidation(text_, caret_, unit);
  if (unit == 0) return false;
  // Checked after validation, so validators are called even when the field is full.
  if (characterLimit_ > 0 && static_cast<int>(text_.size()) >= characterLimit_) return false;
  text_.insert(text_.begin() + caret_, unit);
  ++caret_;
  SendOnValueChanged();
  UpdateLabel();
  return true;
}

// Counts the inserted UTF-16 units; backspaces are carried out but do not lower the count. In an
// active single-line field, "ab\ncd" normally returns 2: the newline submits and ends focus, so
// "cd" is refused.
int InputFieldBase::Type(std::string_view utf8) {
  int taken = 0;
  for (char16_t u : text::Utf8ToUtf16(utf8)) {
    if (u == u'\b') {
      ProcessKey(Key::Backspace);
      continue;
    }
    if (Append(u)) ++taken;
  }
  return taken;
}

void InputFieldBase::ProcessKey(Key key) {
  if (!focused_) return;
  switch (key) {
    case Key::Backspace:
      if (readOnly || caret_ <= 0) return;
      {
        // A surrogate pair goes as one character.
        int n = caret_ >= 2 && text::IsLowSurrogate(text_[static_cast<std::size_t>(caret_ - 1)]) &&
                        text::IsHighSurrogate(text_[static_cast<std::size_t>(caret_ - 2)])
                    ? 2
                    : 1;
        text_.erase(static_cast<std::size_t>(caret_ - n), static_cast<std::size_t>(n));
        caret_ -= n;
      }
      SendOnValueChanged();
      UpdateLabel();
      return;
    case Key::Delete:
      if (readOnly || caret_ >= static_cast<int>(text_.size())) return;
      {
        // A surrogate pair after the caret is removed whole, as half a pair is not valid text. The
        // caret stays put because only text behind it goes.
        int n = caret_ + 1 < static_cast<int>(text_.size()) && text::IsHighSurrogate(text_[static_cast<std::size_t>(caret_)]) &&
                        text::IsLowSurrogate(text_[static_cast<std::size_t>(caret_ + 1)])
                    ? 2
                    : 1;
        text_.erase(static_cast<std::size_t>(caret_), static_cast<std::size_t>(n));
      }
      SendOnValueChanged();
      UpdateLabel();
      return;
    case Key::Left: caretPosition(caret_ - 1); return;
    case Key::Right: caretPosition(caret_ + 1); return;
    case Key::Home: caret_ = 0; return;
    case Key::End: caret_ = static_cast<int>(text_.size()); return;
    case Key::Return:
      if (lineType_ == LineType::MultiLineNewline) Append(u'\n');
      else SubmitText();
      return;
    case Key::Escape:
      // Set before the events below, so it already holds while their listeners run.
      wasCanceled_ = true;
      if (text_ != originalText_) {
        text_ = originalText_;
        caret_ = static_cast<int>(text_.size());
        SendOnValueChanged();
      }
      // The text is restored first, so onEndEdit receives the original text, not the abandoned
      // edit.
      DeactivateInputField();
      return;
  }
}

void InputFieldBase::SubmitText() {
  if (!IsActive()) return;
  // Submit comes before the end of the edit, so listeners get onSubmit first and onEndEdit second.
  onSubmit.Invoke(text());
  DeactivateInputField();
}

void InputFieldBase::SendOnValueChanged() { onValueChanged.Invoke(text()); }

void InputFieldBase::UpdateLabel() {
  if (TextGraphic* label = textComponent.get()) {
    // Masking writes one asteriskChar per UTF-16 unit, so 5 units show as 5 marks. Only the label
    // is masked; events still carry the real text.
    if (inputType_ == InputType::Password) label->text(text::Utf16ToUtf8(std::u16string(text_.size(), asteriskChar)));
    else label->text(text());
  }
  // The placeholder shows only while the text is empty, whether or not the field has focus.
  if (Graphic* ph = placeholder.get()) ph->enabled(text_.empty());
}

void InputFieldBase::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  ActivateInputField();
}

void InputFieldBase::OnSubmit(BaseEventData&) {
  if (!IsActive() || !IsInteractable()) return;
  // The same submit event starts an edit when the field is idle and finishes it when focused.
  if (focused_) SubmitText();
  else ActivateInputField();
}

// Without focus ProcessKey returns at once, so cancel affects only a running edit.
void InputFieldBase::OnCancel(BaseEventData&) { ProcessKey(Key::Escape); }

void InputFieldBase::OnSelect(BaseEventData& e) {
  Selectable::OnSelect(e);
  ActivateInputField();
}

void InputFieldBase::OnDeselect(BaseEventData& e) {
  // The edit ends before the base class handles the deselection, the reverse of the order in
  // OnSelect.
  DeactivateInputField();
  Selectable::OnDeselect(e);
}

void InputFieldBase::OnEnable() {
  Selectable::OnEnable();
  UpdateLabel();
}

void InputFieldBase::OnDisable() {
  // DeactivateInputField does not test IsActive, so disabling a focused field still raises
  // onEndEdit.
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputFieldBase::VisitFields(FieldVisitor& v) {
  Selectable::VisitFields(v);
  // The visitor works on a UTF-8 copy, which is converted back only when reading.
  std::string t = text();
  v("text", t)("characterLimit", characterLimit_)("contentType", contentType_)("lineType", lineType_)(
      "inputType", inputType_)("characterValidation", characterValidation_)("readOnly", readOnly)(
      "textComponent", textComponent)("placeholder", placeholder)("onValueChanged", onValueChanged.calls)(
      "onEndEdit", onEndEdit.calls)("onSubmit", onSubmit.calls);
  // Loaded fields bypass the setters: no validators run and no events fire. The limit and caret
  // rules are therefore restored by hand, with the limit fixed before the text is cut to it.
  if (v.reading()) {
    text_ = text::Utf8ToUtf16(t);
    characterLimit_ = Mathf::Max(0, characterLimit_);
    if (characterLimit_ > 0 && static_cast<int>(text_.size()) > characterLimit_)
      text_.resize(static_cast<std::size_t>(characterLimit_));
    caret_ = static_cast<int>(text_.size());
  }
}

}  // namespace engine
