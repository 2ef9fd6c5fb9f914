/*
 * Passes the signal of each timeline marker it is notified of to onReaction's listeners.
 */
#include "game/ingame/ingame_signal.h"

#include "engine/core/component_registry.h"
#include "engine/timeline/timeline_asset.h"

ENGINE_REGISTER_COMPONENT(IngameSignal, "IngameSignal");

void IngameSignal::OnNotify(engine::Director&, const engine::TimelineMarker& marker) { OnReaction(marker.signal); }
