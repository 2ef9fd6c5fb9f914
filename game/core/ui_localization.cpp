/*
 * Fills the text outputs beside it with the entry that a table name and key select in the current
 * language. Start subscribes to language changes, finds the outputs and then localizes at once or
 * waits in a routine until the service is ready. Later language changes and the two setters all
 * run through Localize, which does nothing while either the table or the key is empty.
 */
#include "game/core/ui_localization.h"

#include "engine/core/component_registry.h"
#include "engine/math/color.h"
#include "game/core/localization_service.h"

ENGINE_REGISTER_COMPONENT(UILocalization, "UILocalization");

namespace {
constexpr std::string_view kEmptyText = "[EMPTY]";
}

void UILocalization::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("_csv", _csv)("_key", _key);
}

void UILocalization::Csv(std::string value) {
  _csv = std::move(value);
  Localize();
}

// Takes effect at once with the table set at that moment, so when both change, the first setter
// already looks up a mixed pair.
void UILocalization::Key(std::string value) {
  _key = std::move(value);
  Localize();
}

void UILocalization::FindOutputs() {
  UiText = GetComponent<engine::Text>();
  tmText = GetComponent<engine::TextLabel>();
}

void UILocalization::Start() {
  LocalizationService* service = LocalizationService::instance();
  if (service) service->OnChangeLocalization.Add(this, &UILocalization::Localize);
  FindOutputs();
  if (service && service->IsInitalized()) {
    Localize();
  } else {
    StartRoutine(LocalizeWhenLoaded());
  }
}

engine::Routine UILocalization::LocalizeWhenLoaded() {
  // Named wait: g++ 12 destroys a temporary awaiter holding a std::function twice.
  engine::Until loaded{[] { return LocalizationService::hasInstance() && LocalizationService::instance()->IsInitalized(); }};
  co_await loaded;
  Localize();
}

void UILocalization::OnDestroy() {
  // hasInstance comes first so that teardown does not call instance() when no service is
  // registered.
  if (LocalizationService::hasInstance()) LocalizationService::instance()->OnChangeLocalization.Remove(this, &UILocalization::Localize);
}

void UILocalization::Localize() {
  if (_csv.empty() || _key.empty()) return;
  LocalizationService* service = LocalizationService::instance();
  if (!service) return;
  SetTextValue(service->GetTextByKeyWithLocalize(_csv, _key, service->currentLanguage()));
}

void UILocalization::SetTextValue(const std::string& text) {
  // The placeholder for an empty entry and the service's missing-key text are shown in red, so
  // gaps in the tables stand out on screen.
  const bool flagged = text == kEmptyText || text == LocalizationService::MissingKeyText(_key);
  if (engine::Text* t = UiText.get()) {
    t->text(text);
    if (flagged) t->color(engine::Color(1.0f, 0.0f, 0.0f, 1.0f));
  }
  if (engine::TextLabel* t = tmText.get()) {
    t->text(text);
    if (flagged) t->color(engine::Color(1.0f, 0.0f, 0.0f, 1.0f));
  }
}

// An explicit key wins; otherwise the text on show is offered as the key, but only if the table
// has it in the current language. The outputs are filled in by FindOutputs, so before that only
// _key can give a result.
std::optional<std::string> UILocalization::DefaultKey() {
  if (!_key.empty()) return _key;
  std::string shown;
  if (engine::Text* t = UiText.get(); t && !t->text().empty()) {
    shown = t->text();
  } else if (engine::TextLabel* l = tmText.get(); l && !l->text().empty()) {
    shown = l->text();
  }
  if (shown.empty() || !LocalizationService::hasInstance()) return std::nullopt;
  LocalizationService* service = LocalizationService::instance();
  if (service->Exists(_csv, shown, service->currentLanguage())) return shown;
  return std::nullopt;
}
