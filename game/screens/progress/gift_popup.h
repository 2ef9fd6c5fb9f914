#pragma once
// GiftPopup: shows one reward at a time in a screen's message dialog ("name ×count" with "ok")
// and reports when the player closed it, so that a screen can show its rewards one by one.
// Without a dialog the reward counts as seen at once.
#include <functional>
#include <string>

#include "engine/time/routine.h"
#include "game/backend/core/gift_model.h"

class MessageDialog;

class GiftPopup {
 public:
  // The reward's line: the catalogue entry's count text, or the item name and count without one.
  static std::string GiftText(const Gs2Data::GiftModel& gift);
  static void Display(MessageDialog* dialog, const Gs2Data::GiftModel& gift, std::function<void()> onClosed);
  // The reward's description, shown without waiting for it.
  static void DisplayDescription(MessageDialog* dialog, const Gs2Data::GiftModel& gift);
  // A second line on the open popup: what the reward was turned into.
  static void AddExchange(MessageDialog* dialog, const Gs2Data::GiftModel& gift);
  // Display, then wait until the player closed the popup.
  static engine::Routine DisplayAndWait(MessageDialog* dialog, Gs2Data::GiftModel gift);
};
