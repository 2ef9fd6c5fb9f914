#include "game/screens/shop/gift_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/ui/image.h"
#include "game/core/localization_string.h"
#include "game/playerdata/product_item_obj.h"

ENGINE_REGISTER_COMPONENT(GiftDlg, "GiftDlg");

void GiftDlg::Display(std::function<void()> onDone, const Gs2Data::GiftModel& gift) {
  Display(std::move(onDone), gift.GetProductObj(), gift.count);
}

void GiftDlg::Display(std::function<void()> onDone, const ProductItemObj* product, int count) {
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) {
    engine::Log::Error("GiftDlg.Display > no message dialog");
    if (onDone) onDone();
    return;
  }
  std::string text = "<size=90%>" + LocalizationString::GetUIText("acquire") + "</size>\n<color=yellow>";
  std::string sprite;
  if (product) {
    text += product->GetSimpleCountDisplayString(product->displayNameAndPartName(), count);
    if (product->HaveExtra()) text += "\n<color=#ffa0ff><size=30>" + LocalizationString::GetUIText("possession");
    sprite = product->displaySprite();
  }
  dlg->message(text);
  if (auto* icon = dlg->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(sprite));
  dlg->SetActive("icon", !sprite.empty());
  dlg->SetActive("ui_getStarEfc", false);
  dlg->SetActive("exchange", false);
  dlg->SetActiveButtons({});
  isDescription = false;
  dlg->Display([onDone](const std::string&) {
    if (onDone) onDone();
  });
  if (okRoutine_.running()) StopRoutine(okRoutine_);
  okRoutine_ = StartRoutine(ShowOk());
}

engine::Routine GiftDlg::ShowOk() {
  co_await engine::Seconds{okDelay};
  if (MessageDialog* dlg = messageDlg.get()) dlg->SetActiveButtons({"ok"});
}

void GiftDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("messageDlg", messageDlg)("isDescription", isDescription);
}
