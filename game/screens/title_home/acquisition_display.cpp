/*
 * Turns each item or notice into a Popup at the end of one queue. An item's display name is stored
 * when queued, and ShowItem refuses null because a null item marks a message.
 */
#include "game/screens/title_home/acquisition_display.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/playerdata/item_collection_object.h"

ENGINE_REGISTER_COMPONENT(AcquisitionDisplay, "AcquisitionDisplay");

void AcquisitionDisplay::ShowItem(const ItemCollectionObject* item, int quantity, const std::string& frameName) {
  if (!item) {
    engine::Log::Warning("AcquisitionDisplay.ShowItem > no catalogue entry");
    return;
  }
  queue.push_back({item, quantity, item->displayName(), frameName});
}

void AcquisitionDisplay::ShowMessage(const std::string& text, const std::string& frameName) {
  queue.push_back({nullptr, 0, text, frameName});
}
