/*
 * Turns a gift into one line of text and shows it in a dialog with a single "ok" button. Display
 * is the base of DisplayAndWait, which passes it a callback that sets a flag and then waits on
 * that flag. AddExchange lengthens the text of a dialog that is already open.
 */
#include "game/screens/progress/gift_popup.h"

#include <memory>

#include "engine/core/ref.h"
#include "game/playerdata/product_item_obj.h"
#include "game/presentation/message_dialog.h"

std::string GiftPopup::GiftText(const Gs2Data::GiftModel& gift) {
  if (ProductItemObj* product = gift.GetProductObj())
    return product->GetCountDisplayString(product->displayNameAndPartName(), gift.count);
  // Without a catalogue entry, an item named "gem" with a count of 3 reads "gem x3".
  return gift.itemName + " x" + std::to_string(gift.count);
}

void GiftPopup::Display(MessageDialog* dialog, const Gs2Data::GiftModel& gift, std::function<void()> onClosed) {
  if (!dialog) {
    if (onClosed) onClosed();
    return;
  }
  dialog->message(GiftText(gift));
  dialog->SetActiveButtons({"ok"});
  dialog->Display([onClosed = std::move(onClosed)](const std::string&) {
    if (onClosed) onClosed();
  });
}

void GiftPopup::DisplayDescription(MessageDialog* dialog, const Gs2Data::GiftModel& gift) {
  if (!dialog) return;
  dialog->message(GiftText(gift));
  dialog->SetActiveButtons({"ok"});
  dialog->Display([](const std::string&) {});
}

void GiftPopup::AddExchange(MessageDialog* dialog, const Gs2Data::GiftModel& gift) {
  if (!dialog || !dialog->IsOpen()) return;
  dialog->message(dialog->message() + "\n-> " + GiftText(gift));
}

engine::Routine GiftPopup::DisplayAndWait(MessageDialog* dialog, Gs2Data::GiftModel gift) {
  // The flag is shared because the dialog's callback may outlive this routine. With no dialog,
  // Display calls back at once and the wait has nothing left to wait for.
  auto closed = std::make_shared<bool>(false);
  engine::Ref<MessageDialog> ref(dialog);
  Display(dialog, gift, [closed] { *closed = true; });
  // A dialog destroyed with its screen counts as closed.
  // Named first: a capturing lambda written straight into the co_await is destroyed twice by GCC 12.
  engine::Until closedOrGone{[closed, ref] { return *closed || !ref; }};
  co_await closedOrGone;
}
