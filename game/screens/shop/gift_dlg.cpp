/*
 * Builds the text for one reward and shows it on a shared message dialog. The Display overloads
 * and DisplayDescription only compose the text. Open then fills the dialog, hides the optional
 * parts and all buttons, and starts ShowOk, which brings the "ok" button after okDelay. Because
 * Open hides the star effect and the exchange line, ShowGetStar and AddExchange have an effect
 * only when called after a display call. DisplayAndWait wraps the same path for routines that must
 * pause until the popup is closed.
 */
#include "game/screens/shop/gift_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/designer_event.h"
#include "engine/ui/image.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/playerdata/product_item_obj.h"

ENGINE_REGISTER_COMPONENT(GiftDlg, "GiftDlg");
ENGINE_REGISTER_OPERATION(GiftDlg, "ShowGetStar", &GiftDlg::ShowGetStar)

void GiftDlg::Display(std::function<void()> onDone, const Gs2Data::GiftModel& gift) {
  if (const ProductItemObj* product = gift.GetProductObj()) {
    Display(std::move(onDone), product, gift.count);
    return;
  }
  if (!messageDlg) {
    engine::Log::Error("GiftDlg.Display > no message dialog");
    // onDone runs although nothing was shown, so a caller waiting for the popup to close is not
    // left hanging.
    if (onDone) onDone();
    return;
  }
  // A reward the catalogue does not know (master data ahead of the installed catalogue): what
  // the backend named is shown, so the popup never reads as an empty announcement.
  engine::Log::Warning("GiftDlg.Display > no catalogue entry for the reward '" + gift.itemName + "'");
  // The null product gives Open an empty sprite name, which hides the icon.
  Open(std::move(onDone), AcquireHeading() + UncataloguedName(gift), nullptr);
  isDescription = false;
}

std::string GiftDlg::AcquireHeading() {
  return "<size=90%>" + LocalizationString::GetUIText("acquire") + "</size>\n<color=yellow>";
}

// With kind "Item", name "abc" and count 3 this gives "Item: abc x3". Without a kind it gives "abc
// x3", and without a name "Item x3".
std::string GiftDlg::UncataloguedName(const Gs2Data::GiftModel& gift) {
  const std::string kind = gift.GetRewardTypeName();
  std::string name = gift.itemName;
  if (!kind.empty()) name = name.empty() ? kind : kind + ": " + name;
  return name + " x" + std::to_string(gift.count);
}

// A null product is accepted: the popup then shows the heading alone, without an icon.
void GiftDlg::Display(std::function<void()> onDone, const ProductItemObj* product, int count) {
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) {
    engine::Log::Error("GiftDlg.Display > no message dialog");
    if (onDone) onDone();
    return;
  }
  std::string text = AcquireHeading();
  if (product) {
    text += product->GetSimpleCountDisplayString(product->displayNameAndPartName(), count);
    if (product->HaveExtra()) text += "\n<color=#ffa0ff><size=30>" + LocalizationString::GetUIText("possession");
  }
  Open(std::move(onDone), text, product);
  isDescription = false;
}

// Sets isDescription, which keeps ShowGetStar from playing the acquisition effect over a mere
// description.
void GiftDlg::DisplayDescription(std::function<void()> onDone, const ProductItemObj* product, int count) {
  if (!messageDlg) {
    engine::Log::Error("GiftDlg.DisplayDescription > no message dialog");
    if (onDone) onDone();
    return;
  }
  std::string text = "<color=yellow>";
  if (product) text += product->GetSimpleCountDisplayString(product->displayNameAndPartName(), count);
  text += "</color>\n<size=75%>";
  if (product) text += product->displayDescription();
  Open(std::move(onDone), text, product);
  isDescription = true;
}

// Expects messageDlg to be present. The callers check it first, because only they can answer
// onDone when it is missing.
void GiftDlg::Open(std::function<void()> onDone, const std::string& text, const ProductItemObj* product) {
  MessageDialog* dlg = messageDlg.get();
  const std::string sprite = product ? product->displaySprite() : std::string();
  dlg->message(text);
  if (auto* icon = dlg->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(sprite));
  dlg->SetActive("icon", !sprite.empty());
  // The dialog is reused, so the effect and exchange line of the previous reward are cleared here.
  dlg->SetActive("ui_getStarEfc", false);
  dlg->SetActive("exchange", false);
  dlg->SetActiveButtons({});
  dlg->Display([onDone](const std::string&) {
    if (onDone) onDone();
  });
  // A wait left from the previous popup must not run on. If that popup opened 0.3 s ago, its "ok"
  // would appear on this one after only 0.2 s.
  if (okRoutine_.running()) StopRoutine(okRoutine_);
  okRoutine_ = StartRoutine(ShowOk());
}

// Call it after Display, since Open switches the "exchange" line off. A gift without a product
// shows only the label.
void GiftDlg::AddExchange(const Gs2Data::GiftModel& gift) {
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) return;
  dlg->SetActive("exchange", true);
  engine::SceneObject* o = dlg->Find("exchange");
  auto* line = o ? o->GetComponent<UICollection>() : nullptr;
  const ProductItemObj* product = gift.GetProductObj();
  if (line)
    line->SetText("message", "<size=40>" + LocalizationString::GetUIText("exchange") + ": </size>" +
                                 (product ? product->GetCountDisplayString(gift.count) : std::string()));
}

void GiftDlg::ShowGetStar() {
  if (messageDlg && !isDescription) messageDlg->SetActive("ui_getStarEfc", true);
}

engine::Routine GiftDlg::WaitClosed(engine::Ref<GiftDlg> popup, std::shared_ptr<const bool> closed) {
  // Named first: a capturing lambda written straight into the co_await is destroyed twice by GCC 12.
  engine::Until closedOrGone{[popup, closed] { return *closed || !popup || !popup->messageDlg; }};
  co_await closedOrGone;
}

// The gift is taken by value, so the routine keeps its own copy while it is suspended.
engine::Routine GiftDlg::DisplayAndWait(engine::Ref<GiftDlg> popup, Gs2Data::GiftModel gift) {
  if (!popup) co_return;
  // The flag is shared between the popup's callback and this routine, so it stays valid whichever
  // of the two ends first.
  auto closed = std::make_shared<bool>(false);
  popup->Display([closed] { *closed = true; }, gift);
  co_await WaitClosed(popup, closed);
}

engine::Routine GiftDlg::ShowOk() {
  co_await engine::Seconds{okDelay};
  // The dialog is looked up after the delay, as it may have been closed or destroyed in the
  // meantime.
  MessageDialog* dlg = messageDlg.get();
  if (!dlg || !dlg->IsOpen()) co_return;
  dlg->SetActiveButtons({"ok"});
  // Promotion recordings run without a hand on the screen.
  if (DebugObject::IsPromotionMode()) dlg->SetButtonDown("ok");
}

void GiftDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("messageDlg", messageDlg)("isDescription", isDescription);
}
