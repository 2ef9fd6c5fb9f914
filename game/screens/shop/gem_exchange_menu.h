#pragma once
// GemExchangeMenu: the event exchange overlay. Red gems collected during an event are traded
// here for the rewards of the "gem_red" showcases, through the purchase dialog the screen holds.
// The chosen reward is previewed as a model in "display", the period's days left are shown,
// and in debug builds "add" fetches gems for testing.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/time/routine.h"
#include "game/core/localization_string.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/purchase_item_menu.h"

class ItemObj;
class EmoteObj;

class GemExchangeMenu : public engine::Behaviour {
 public:
  struct ItemData {
    PriceObj* priceObj = nullptr;
    engine::Ref<UICollection> ui;
  };

  engine::Ref<UICollection> menuUI;
  engine::Ref<MessageDialog> infoDlg;
  engine::Ref<SceneLoader> unload;
  engine::Ref<PurchaseItemMenu> purchaseDlg;
  engine::Ref<engine::SceneObject> emoteActor;
  LocalizationString infoText;
  PriceObj* currentPriceObj = nullptr;
  engine::Ref<UICollection> currentItemUI;
  engine::Ref<engine::Transform> content;
  engine::Ref<UICollection> buttons;
  std::vector<ItemData> itemList;

  // The red gem item; kept for designers' scripts.
  static const ItemObj* gem();

  void CreateExchangeItems();
  void CreateItem(PriceObj* offer);
  void UpdateItem(PriceObj* offer, UICollection* row);
  void UpdateAll();
  void DisplayExchangeBtn();
  void DisplayPeriod();
  void CreatePreviewModel();
  void OnExchange(PriceObj* offer, UICollection* row);
  void OnInfo();
  void OnAddGem();

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine WaitDisplayModel(engine::Ref<engine::SceneObject> model);
  engine::Routine WaitDisplayEmote(engine::Ref<engine::SceneObject> model, const EmoteObj* emote);
  engine::Routine AddGemProcess();
  void HangOnDisplay(engine::SceneObject* model);
};
