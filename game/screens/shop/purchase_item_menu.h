#pragma once
// PurchaseItemMenu: the one dialog through which the game buys a catalogue offer. The kind of
// price decides the road: real money goes to the store purchase, a watch-an-advertisement
// price plays the rewarded advertisement first, coins and items are confirmed with a quantity,
// a season-level unlock only explains itself. The buy is a showcase buy; afterwards the dialog
// logs the acquisition, plays its sound, shows one gift popup per gift and reports to the
// caller. It lives in a scene of its own that callers load additively.
// One purchase at a time: a Buy while another runs is refused (reported false to its caller),
// so a result never reaches the wrong caller. Each Buy brings its own display settings.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/designer_event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gift_model.h"
#include "game/core/singleton_behaviour.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/gift_dlg.h"

class PriceObj;
class SceneLoader;

class PurchaseItemMenu : public SingletonBehaviour<PurchaseItemMenu> {
 public:
  // What a caller chooses for its own purchase.
  struct DisplaySettings {
    bool isShowCoinshop = true;       // offer "charge" (the coin store) when the price is not affordable
    bool isUseResultMessage = true;   // one gift popup per acquired gift before reporting success
  };

  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<GiftDlg> giftDlg;
  engine::Ref<UICollection> counter;
  engine::Ref<UISoundPlayer> purchaseSe;
  engine::DesignerEvent<> onBack;
  engine::DesignerEvent<> onCoinShop;
  std::function<void(bool)> onResult;
  PriceObj* priceObj = nullptr;
  std::string confirmationMsgBuyKey = "purchaseMenu_buy";
  std::string confirmationMsgNotKey = "purchaseMenu_buyNot";

  bool isShowCoinshop() const { return settings_.isShowCoinshop; }
  bool isUseResultMessage() const { return settings_.isUseResultMessage; }
  int quantity() const { return quantity_; }
  const std::string& logName() const { return logName_; }
  void logName(std::string value) { logName_ = std::move(value); }
  // A purchase has started and not yet reported.
  bool isPurchasing() const { return isPurchasing_; }

  // Starts a purchase; false (and the callback told false at once) while another one runs.
  bool Buy(PriceObj* price, std::function<void(bool)> callback, int startQuantity, DisplaySettings settings);
  // With the default display settings.
  bool Buy(PriceObj* price, std::function<void(bool)> callback, int startQuantity);
  void OnAddCount(int step);
  void SetQuantityDisplay(int q);
  void OnWatchAd();
  void Close(bool result);

  // Loads the dialog's scene through the caller's loader (unless it is there already), waits
  // for its instance and hands it over; the dialog's every close takes its scene away again.
  static engine::Routine Open(engine::Ref<SceneLoader> loader, std::function<void(PurchaseItemMenu&)> use);

  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnDlgButtonDown(const std::string& button);
  void OnBuyNotCoinSelect(const std::string& button);
  void OnAdComplated(bool rewarded);
  engine::Routine BuyProcess();
  void HideCounter();

  DisplaySettings settings_;
  int quantity_ = 0;
  std::string logName_ = "purchaseItem";
  bool isPurchasing_ = false;
  engine::RoutineHandle buyRoutine_;
};
