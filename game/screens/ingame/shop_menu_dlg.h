#pragma once
// ShopMenuDlg: the in-game toy shop. One row per price entry of the toy showcases (highest
// priority first), bought one at a time through the shared purchase dialog and paid in tips; a
// toy at its ownership limit is sold out. Nothing opens it in code: it is shown by activating its
// object; it builds its rows once and refreshes them at every showing and after every purchase.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class PriceObj;
class SceneLoader;
class UICollection;

class ShopMenuDlg : public engine::Behaviour {
 public:
  struct CreateItem {
    PriceObj* item = nullptr;
    engine::Ref<UICollection> ui;
  };

  // "Content", the row template "item" and the text "tip".
  engine::Ref<UICollection> ui;
  // Loads the shared purchase dialog, as every screen opens it.
  engine::Ref<SceneLoader> purchaseDlgLoader;
  std::vector<CreateItem> createItems;

  void OnBuy(PriceObj* item, UICollection* row);
  void OnResult(bool success, PriceObj* item, UICollection* row, int quantity);
  void DisplayTip();
  void UpdateItems();
  static void UpdateItem(PriceObj* item, UICollection* row);
  void CreateItems();

  void Awake() override;
  void OnEnable() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
