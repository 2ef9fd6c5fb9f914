/*
 * Checks the text of a list of input fields and sets a button's interactable state from the
 * result. Awake finds the fields and the button and hooks two handlers to each field: one filters
 * typed characters, the other leads through the check object's callback to OnValueChanged, which
 * goes through the targets again. The helpers at the top work on code points and judge a mail
 * address from the outside in, splitting it into local part and domain before checking each.
 */
#include "game/presentation/ui_button_input_checker.h"

#include "engine/core/component_registry.h"
#include "engine/text/strings.h"
#include "engine/text/utf.h"

ENGINE_REGISTER_COMPONENT(UIButtonInputChecker, "UIButtonInputChecker")

namespace {

// Unicode white space trimmed from both ends (the length rule counts what is left).
std::u32string TrimUnicode(std::string_view text) {
  std::u32string cps = engine::text::Utf8ToCodePoints(text);
  std::size_t b = 0, e = cps.size();
  while (b < e && engine::text::IsWhiteSpace(cps[b])) ++b;
  while (e > b && engine::text::IsWhiteSpace(cps[e - 1])) --e;
  return cps.substr(b, e - b);
}

// Counts UTF-16 units so that trimmed text is measured on the same scale as untrimmed text in
// IsInLimit. The letter A followed by U+1F600 gives 1 + 2 = 3.
std::size_t Utf16Units(const std::u32string& cps) {
  std::size_t n = 0;
  for (char32_t c : cps) n += c > 0xFFFF ? 2 : 1;
  return n;
}

bool IsAtomChar(char32_t c) {
  if (c >= 0x80) return !engine::text::IsWhiteSpace(c);  // internationalised addresses
  if (engine::text::IsAsciiLetterOrDigit(c)) return true;
  // The dot is absent from this set because IsDotAtom treats it as the separator.
  return std::u32string_view(U"!#$%&'*+-/=?^_`{|}~").find(c) != std::u32string_view::npos;
}

// A dot-atom: atoms separated by single dots, none empty.
bool IsDotAtom(std::u32string_view s) {
  if (s.empty() || s.front() == U'.' || s.back() == U'.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U'.') {
      // Reading s[i + 1] stays in range because the last character was already found not to be a
      // dot.
      if (s[i + 1] == U'.') return false;
    } else if (!IsAtomChar(s[i])) {
      return false;
    }
  }
  return true;
}

bool IsQuotedString(std::u32string_view s) {
  if (s.size() < 2 || s.front() != U'"' || s.back() != U'"') return false;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == U'\\') {
      // A backslash needs a character to escape before the closing quote. In the four characters
      // "a\" it sits at index 2, and 2 + 2 reaches the size, so the string is refused: its last
      // quote is escaped.
      if (i + 2 >= s.size()) return false;
      ++i;
    } else if (s[i] == U'"' || s[i] == U'\r' || s[i] == U'\n') {
      return false;
    }
  }
  return true;
}

bool IsDomain(std::u32string_view s) {
  if (s.size() >= 2 && s.front() == U'[' && s.back() == U']') {
    for (char32_t c : s.substr(1, s.size() - 2))
      if (c == U'[' || c == U']' || c == U'\\' || engine::text::IsWhiteSpace(c)) return false;
    // An empty pair of brackets has size 2 and passes the loop untouched, so it is refused here.
    return s.size() > 2;
  }
  if (!IsDotAtom(s)) return false;
  // Labels: letters, digits and inner hyphens.
  std::size_t start = 0;
  // Runs one step past the last character so that the final label is checked like the others; in
  // a.bc the labels end at 1 and 4. The size test must come first, or s[i] would read beyond the
  // view.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == U'.') {
      std::u32string_view label = s.substr(start, i - start);
      if (label.empty() || label.front() == U'-' || label.back() == U'-') return false;
      for (char32_t c : label)
        if (!(engine::text::IsAsciiLetterOrDigit(c) || c == U'-' || c >= 0x80)) return false;
      start = i + 1;
    }
  }
  return true;
}

bool IsAddrSpec(std::u32string_view s) {
  // Splitting at the last @ lets a quoted local part contain one: "a@b"@c.d gives the domain c.d.
  std::size_t at = s.rfind(U'@');
  if (at == std::u32string_view::npos || at == 0 || at + 1 >= s.size()) return false;
  std::u32string_view local = s.substr(0, at), domain = s.substr(at + 1);
  return (IsDotAtom(local) || IsQuotedString(local)) && IsDomain(domain);
}

}  // namespace

std::string UIButtonInputChecker::CheckObject::text() const {
  // When the object has both kinds of field, the plain one is read, whereas the setter below
  // writes to both.
  if (engine::InputField* f = input1.get()) return f->text();
  if (engine::RichInputField* f = input2.get()) return f->text();
  return {};
}

void UIButtonInputChecker::CheckObject::text(std::string_view value) {
  if (engine::InputField* f = input1.get()) f->text(value);
  if (engine::RichInputField* f = input2.get()) f->text(value);
}

bool UIButtonInputChecker::CheckObject::IsValid() const {
  std::string t = text();
  if (!IsInLimit(t)) return false;
  return !isMailAddress || IsValidMailAddress(t);
}

bool UIButtonInputChecker::CheckObject::IsInLimit(std::string_view value) const {
  std::size_t length = isTrim ? Utf16Units(TrimUnicode(value)) : engine::text::Utf16Length(value);
  // The signed cast keeps a negative minimum harmless; compared as unsigned, -1 would become a
  // huge number and refuse every entry.
  return static_cast<long long>(length) >= characterLimitMin;
}

bool UIButtonInputChecker::CheckObject::IsValidMailAddress(std::string_view address) {
  if (address.empty()) return false;
  std::u32string s = TrimUnicode(address);
  if (s.empty()) return false;
  // "Display Name <local@domain>" or a bare address.
  if (s.back() == U'>') {
    std::size_t open = s.rfind(U'<');
    if (open == std::u32string::npos) return false;
    // Cuts off both angle brackets. For A <b@c> the size is 7 and open is 2, so substr(3, 3) gives
    // b@c; the display name is not checked.
    return IsAddrSpec(std::u32string_view(s).substr(open + 1, s.size() - open - 2));
  }
  return IsAddrSpec(s);
}

char16_t UIButtonInputChecker::CheckObject::OnValidateInput(const std::string& current, int, char16_t addedChar) const {
  // A character beyond 0xFFFF is made of two surrogates in UTF-16, and this test refuses either
  // half.
  if (isIgnoreSurrogate && engine::text::IsSurrogate(addedChar)) return 0;
  // Only spaces typed while the text is still blank are refused; later ones stay in the field and
  // are trimmed when the length is counted.
  if (isTrim && addedChar == u' ' && engine::text::IsNullOrWhiteSpace(current)) return 0;
  return addedChar;
}

void UIButtonInputChecker::Awake() {
  engine::Ref<UIButtonInputChecker> self(this);
  for (std::size_t i = 0; i < checkTargets.size(); ++i) {
    CheckObject& c = checkTargets[i];
    if (engine::SceneObject* o = c.inputField.get()) {
      c.input1 = o->GetComponent<engine::InputField>();
      c.input2 = o->GetComponent<engine::RichInputField>();
    }
    // Handlers find their check object by index through the checker, so they stay valid
    // whatever happens to the list's storage and die with the checker.
    auto changed = [self, i](const std::string&) {
      if (self && i < self->checkTargets.size() && self->checkTargets[i].onValueChanged)
        self->checkTargets[i].onValueChanged();
    };
    auto validate = [self, i](const std::string& text, int index, char16_t ch) -> char16_t {
      // Once the checker is gone, characters pass through unfiltered.
      if (!self || i >= self->checkTargets.size()) return ch;
      return self->checkTargets[i].OnValidateInput(text, index, ch);
    };
    for (engine::InputFieldBase* f : {static_cast<engine::InputFieldBase*>(c.input1.get()),
                                      static_cast<engine::InputFieldBase*>(c.input2.get())}) {
      if (!f) continue;
      f->onValueChanged.Add(changed);
      f->AddValidator(validate);
    }
    // The changed handler reaches the button only through this callback, so replacing it cuts the
    // field off from the recheck.
    c.onValueChanged = [self] {
      if (self) self->OnValueChanged();
    };
  }
  _button = GetComponent<engine::Button>();
}

void UIButtonInputChecker::OnEnable() { OnValueChanged(); }

void UIButtonInputChecker::interactable(bool value) {
  _interactable = value;
  // The flag alone does not decide the button's state: setting it to true still requires valid
  // entries.
  OnValueChanged();
}

void UIButtonInputChecker::OnValueChanged() {
  engine::Button* b = _button.get();
  // A value set before Awake has found the button is not lost: it stays in _interactable and
  // OnEnable applies it.
  if (!b) return;
  bool valid = _interactable;
  // After the first failure the remaining targets are no longer evaluated. With an empty list,
  // _interactable alone decides.
  for (auto& c : checkTargets) valid = valid && c.IsValid();
  b->interactable(valid);
}

void UIButtonInputChecker::ResetText() {
  for (std::size_t i = 0; i < checkTargets.size(); ++i) checkTargets[i].text("");
}

bool UIButtonInputChecker::IsJapaneseString(std::string_view text) {
  // One matching code point is enough, so Latin text with a single kanji counts, as does Chinese
  // text using the same ideographs. Empty text gives false.
  bool found = false;
  engine::text::ForEachCodePoint(text, [&](char32_t c) {
    bool kana = (c >= 0x3099 && c <= 0x309C) || (c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
                (c >= 0xFF65 && c <= 0xFF9F);
    bool hiragana = (c >= 0x3041 && c <= 0x30A0) || c == 0x30FC;
    bool kanji = (c >= 0x4E00 && c <= 0x9FCF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3400 && c <= 0x4DBF);
    if (kana || hiragana || kanji) found = true;
  });
  return found;
}

void UIButtonInputChecker::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("checkTargets", checkTargets)("_interactable", _interactable);
}
