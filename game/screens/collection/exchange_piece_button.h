#pragma once
// ExchangePieceButton: shows how many pieces of a skin or accessory the player holds against
// the piece limit and trades them for the entry through its body exchange. The skin and
// accessory menus set it up for the chosen locked entry; the roulette sets it up for a piece
// gift. PieceNoticeDisplay is the mark on an entry's icon saying that the trade is possible.
#include <functional>
#include <optional>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gift_model.h"
#include "game/backend/services/gs_exchange.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/gift_dlg.h"

class ItemObj;
class ProductItemObj;

class ExchangePieceButton : public engine::Behaviour {
 public:
  engine::Ref<UICollection> ui;
  engine::Ref<GiftDlg> giftDlg;
  engine::Ref<MessageDialog> messageDlg;
  std::function<void()> onExchanged;
  std::optional<Gs2Data::GiftModel> currentGift;

  void Setup(const ProductItemObj* entry, std::function<void()> callback);
  void Setup(const Gs2Data::GiftModel& pieceGift, std::function<void()> callback);
  void UpdateUI(const ItemObj* pieceItem, GsExchange::EzRateModel* exchange);
  void OnExchange(const ItemObj* pieceItem, GsExchange::EzRateModel* exchange);

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine ExchangeProcess(GsExchange::EzRateModel* exchange);
  void Show(bool visible);
};

class PieceNoticeDisplay : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> noticeImage;

  void Setup(const ProductItemObj* entry);
  void VisitFields(engine::FieldVisitor& v) override;
};
