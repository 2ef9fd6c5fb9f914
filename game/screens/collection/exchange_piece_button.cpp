/*
 * Lets the player trade collected pieces for the thing they add up to. Setup decides whether the
 * button shows, and UpdateUI draws the count and binds the click to one piece and its exchange. A
 * click goes to OnExchange, which either starts ExchangeProcess or opens a help dialog. After a
 * trade the received gifts pop up in turn, the button is redrawn from currentGift and the owner's
 * callback runs. A second component only puts up a mark once enough pieces are held.
 */
#include "game/screens/collection/exchange_piece_button.h"

#include "engine/core/component_registry.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/localization_string.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/product_item_obj.h"

ENGINE_REGISTER_COMPONENT(ExchangePieceButton, "ExchangePieceButton");
ENGINE_REGISTER_COMPONENT(PieceNoticeDisplay, "PieceNoticeDisplay");

using Gifts = std::vector<Gs2Data::GiftModel>;

void ExchangePieceButton::Show(bool visible) { gameObject()->SetActive(visible); }

// Hides first, so each way out below leaves the button hidden: no entry, an entry already
// unlocked, no piece gift, or not a single piece held. One piece is enough to go on to the other
// overload, which shows the button again if the piece has an exchange.
void ExchangePieceButton::Setup(const ProductItemObj* entry, std::function<void()> callback) {
  Show(false);
  if (!entry || entry->isUnlocked()) return;
  auto gift = entry->GetExchangeConsumeGift();
  const ProductItemObj* piece = gift ? gift->GetProductObj() : nullptr;
  if (piece && piece->NbOfItem() >= 1) Setup(*gift, std::move(callback));
}

void ExchangePieceButton::Setup(const Gs2Data::GiftModel& pieceGift, std::function<void()> callback) {
  // Kept because ExchangeProcess fetches the piece from it again to redraw the count after the
  // trade.
  currentGift = pieceGift;
  const auto* piece = dynamic_cast<const ItemObj*>(pieceGift.GetProductObj());
  GsExchange::EzRateModel* exchange = piece ? piece->GetConsumeExchangeBodyModel() : nullptr;
  if (!exchange) {
    Show(false);
    return;
  }
  Show(true);
  UpdateUI(piece, exchange);
  onExchanged = std::move(callback);
}

void ExchangePieceButton::UpdateUI(const ItemObj* pieceItem, GsExchange::EzRateModel* exchange) {
  UICollection* c = ui.get();
  if (!c || !pieceItem || !exchange) return;
  const GsExchange::ExchangeState state = exchange->GetExchangeState();
  if (auto* icon = c->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(pieceItem->displaySprite()));
  c->SetText("count", engine::text::Format("{0}/{1}", pieceItem->NbOfItem(), pieceItem->LimitOfItem()));
  c->SetActive("lock", pieceItem->NbOfItem() < pieceItem->LimitOfItem());
  c->SetActive("done", state == GsExchange::ExchangeState::CannotMore);
  // Depends on the exchange state alone, not on the count. With 7 of 10 pieces the text reads
  // "7/10" and the lock shows, yet the button can still be pressed, which is how the player
  // reaches the help dialog in OnExchange.
  const bool interactable = state != GsExchange::ExchangeState::CannotMore;
  if (auto* button = gameObject()->GetComponent<engine::Button>()) {
    // One handler at a time: the button always trades what it shows now.
    button->onClick.RemoveAll(this);
    button->onClick.Add(this, [this, pieceItem, exchange] { OnExchange(pieceItem, exchange); });
    button->interactable(interactable);
  }
  c->SetActive("shine", interactable);
}

void ExchangePieceButton::OnExchange(const ItemObj* pieceItem, GsExchange::EzRateModel* exchange) {
  if (!pieceItem || !exchange) return;
  if (pieceItem->NbOfItem() >= pieceItem->LimitOfItem()) {
    StartRoutine(ExchangeProcess(exchange));
    return;
  }
  if (MessageDialog* dlg = messageDlg.get()) {
    dlg->message(LocalizationString::GetUIText("pieceReward_help"));
    dlg->SetActiveButtons({"ok"});
    dlg->Display();
  }
}

engine::Routine ExchangePieceButton::ExchangeProcess(GsExchange::EzRateModel* exchange) {
  Gifts gifts;
  // The callback writes into a local of this routine, which stays alive in the routine's frame
  // while Exchange is awaited.
  std::function<void(const Gifts&)> done = [&gifts](const Gifts& g) { gifts = g; };
  co_await exchange->Exchange(done, 1, std::nullopt);
  // A failed trade ends here: no popup, no redraw and no call to the owner.
  if (GsManager::IsError()) co_return;
  if (GiftDlg* popup = giftDlg.get()) {
    for (const Gs2Data::GiftModel& gift : gifts) {
      // A fresh flag for each gift makes the popups wait for one another.
      bool closed = false;
      popup->Display([&closed] { closed = true; }, gift);
      co_await engine::Until{[&closed] { return closed; }};
    }
  }
  if (currentGift) {
    if (const auto* piece = dynamic_cast<const ItemObj*>(currentGift->GetProductObj())) UpdateUI(piece, exchange);
  }
  if (onExchanged) {
    auto callback = onExchanged;  // the owner's refresh may set this button up again
    callback();
  }
}

void ExchangePieceButton::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui)("giftDlg", giftDlg)("messageDlg", messageDlg);
}

void PieceNoticeDisplay::Setup(const ProductItemObj* entry) {
  engine::SceneObject* mark = noticeImage.get();
  if (!mark) return;
  // The mark is set on each path below, so an icon that is set up again after its entry was
  // unlocked loses it. A piece count of 9 with a limit of 10 hides the mark, 10 shows it.
  bool show = false;
  if (entry && !entry->isUnlocked()) {
    auto gift = entry->GetExchangeConsumeGift();
    if (gift && gift->type == Gs2Data::GiftType::Item) {
      const ProductItemObj* piece = gift->GetProductObj();
      show = piece && piece->NbOfItem() >= piece->LimitOfItem();
    }
  }
  mark->SetActive(show);
}

void PieceNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("noticeImage", noticeImage);
}
