/*
 * Writes the given strings to the title and value text graphics, skipping whichever reference is
 * not set, so a stage may leave out either one.
 */
#include "game/ingame/ingame_round_display.h"

#include "engine/core/component_registry.h"
#include "engine/ui/text.h"

ENGINE_REGISTER_COMPONENT(IngameRoundDisplay, "IngameRoundDisplay");

void IngameRoundDisplay::SetTitle(const std::string& text) {
  if (titleTextUI) titleTextUI->text(text);
}

void IngameRoundDisplay::SetValue(const std::string& text) {
  if (valueTextUI) valueTextUI->text(text);
}

void IngameRoundDisplay::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("titleTextUI", titleTextUI)("valueTextUI", valueTextUI);
}
