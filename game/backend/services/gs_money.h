#pragma once
// GsMoney: the wallet (coins in slot 2, split into paid and free) and the real-money purchase
// flow between the store (IAPManager), the backend, which records the store receipt and
// deposits what was bought through a showcase purchase, and the calling screen. No purchase is
// confirmed to the store before the backend has recorded it, so one interrupted anywhere is
// delivered again at the next start and recorded then.
#include <functional>
#include <vector>

#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"
#include "game/backend/services/iap_manager.h"

class PriceObj;

class GsMoney : public GsBase {
 public:
  // The wallet slot of the game's coins.
  static constexpr int Slot = 2;

  bool isPurchaseBusy = false;
  bool isBuyProcess = false;
  bool isBuySucesss = false;
  std::vector<Gs2Data::GiftModel> buyGifts;
  // How long the start-up waits for the store to answer, in engine seconds (settings
  // "store"."initializeTimeoutSeconds").
  double initializeTimeout = 30.0;

  static GsMoney& instance();

  engine::Routine Initalize();
  engine::Routine Get(std::function<void(const GsJson&)> onResult);
  engine::Routine UpdateCoin();
  void OnUpdateCoin(const GsJson& wallet);
  engine::Routine Buy(std::function<void(bool, const std::vector<Gs2Data::GiftModel>&)> complateCallback, PriceObj* priceObj);
  void OnIAPPurchase(const IAPResult& result);
  engine::Routine ProcessPurchase(IAPResult result);
  void BuyFailure();
};
