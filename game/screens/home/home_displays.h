#pragma once
// Small displays of the home screen and the screens after it, each refreshed from data that
// is ready once the backend manager is: the chat switch (ChatDisplay), a currency count
// (CoinDisplay), the event button (EventDisplay) and the queue of acquisition popups
// (AcquisitionDisplay) that the shop and matching call and the in-game consoles, treasure boxes
// and tag mode reach as their IAcquisitionDisplay (game/ingame/ingame_displays.h).
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "engine/ui/text.h"
#include "game/core/localization_string.h"
#include "game/core/singleton_behaviour.h"
#include "game/ingame/ingame_displays.h"
#include "game/playerdata/item_obj.h"
#include "game/presentation/ui_collection.h"

class ProductItemObj;

// Hides its own object (and everything under it) when the player turned chat bubbles off.
class ChatDisplay : public engine::Behaviour {
 public:
  void Awake() override;
};

class CoinDisplay : public engine::Behaviour {
 public:
  enum class ItemType : int { Coin = 0, Tip = 1, Gem_Red = 2, Stamina = 3 };
  ItemType itemType = ItemType::Coin;
  engine::Ref<engine::TextGraphic> tm;
  ItemObj* item = nullptr;

  void DisplayItem();
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  bool listening_ = false;
};

class EventDisplay : public engine::Behaviour {
 public:
  static constexpr int daysShown = 100;
  std::string targetEventName = "Event_2023_EndOfWinter_Exchange";
  engine::Ref<engine::SceneObject> visibleRoot;
  engine::Ref<UICollection> ui;
  LocalizationString limitText;
  bool isValid = false;

  void Show(bool show);
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
};

class AcquisitionDisplay : public SingletonBehaviour<AcquisitionDisplay>, public IAcquisitionDisplay {
 public:
  engine::Ref<engine::Transform> contentRoot;
  engine::Ref<UICollection> itemsUI;
  float addDelay = 0.3f;
  float delay = 0.3f;

  void ShowItem(const ProductItemObj* item, int quantity, const std::string& frameName) override;
  void ShowMessage(const std::string& text, const std::string& frameName) override;
  void ShowTitle(const std::string& text, const std::string& frameName);

  void Awake() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  UICollection* Instantiate(const std::string& frameName);
};
ENGINE_ENUM_NAMES(CoinDisplay::ItemType, {CoinDisplay::ItemType::Coin, "Coin"}, {CoinDisplay::ItemType::Tip, "Tip"},
                  {CoinDisplay::ItemType::Gem_Red, "Gem_Red"}, {CoinDisplay::ItemType::Stamina, "Stamina"});
