#pragma once
// PurchaseCoinMenu: the coin store, an overlay scene. One row per offer of the "coin"
// showcases: coin packs for real money, item packs for coins, free items for watching an
// advertisement. A row buys through the purchase dialog (never offering the store again) and
// refreshes itself after a purchase. The store also shows the wallet's paid and free coins,
// each offer's description with its bonus, and the two legal notes.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/designer_event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/time/routine.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"

class PriceObj;

class PurchaseCoinMenu : public engine::Behaviour {
 public:
  static constexpr const char* systemUIKey = "systemUI_coin";

  engine::Ref<MessageDialog> msgDlg;
  engine::Ref<MessageDialog> noteDlg;
  engine::DesignerEvent<> onBack;
  engine::Ref<UICollection> systemUI;
  engine::Ref<engine::Transform> content;
  engine::Ref<SceneLoader> purchaseDlgLoader;

  void CreateItems();
  UICollection* AddItem(PriceObj* offer);
  void UpdateItem(PriceObj* offer, UICollection* row);
  void OnHint(PriceObj* offer);
  void OnBreakdown(bool isOn);
  void OnCommerceNote();
  void OnPaymanetNote();
  void OnBack() { onBack.Invoke(); }

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine PurchaseCoinItemProcess(PriceObj* offer, engine::Ref<UICollection> row);
};
