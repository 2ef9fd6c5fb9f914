#pragma once
// CollectionMenu: what the skin, accessory and emote menus share. Each lists one kind of
// catalogue entry under season tabs, marks what the player owns, what is new and on sale,
// equips owned entries and buys locked ones through the purchase dialog, and leads to the
// other menus, the coin store and back home. The menus derive from it and fill in their list,
// their price panel and what a purchase changes.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/services/gs_showcase.h"
#include "game/core/scene_names.h"
#include "game/playerdata/user_items.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"

class ProductItemObj;
class SeasonSelect;
namespace engine {
class Button;
class ScrollRect;
class Text;
struct Sprite;
}

class CollectionMenu : public engine::Behaviour {
 public:
  engine::Ref<UICollection> systemUI;
  engine::Ref<SceneLoader> purchaseDlgLoader;
  engine::Ref<SceneLoader> coinStoreLoader;
  bool isLoaded = false;
  std::string currentEventName;
  SceneNames nextSceneName = SceneNames::_home;

  // ---- entry states ----
  static bool IsLocked(const ProductItemObj* entry);
  static bool IsOnSale(const ProductItemObj* entry);
  static bool IsNew(const ProductItemObj* entry);
  static bool IsCoinPrice(const ProductItemObj* entry);
  // The sale has an end close enough to be shown.
  static bool IsSaleEndShown(const ProductItemObj* entry);

  // The entries of a tab: "all", "sale" or a season event name.
  std::vector<ProductItemObj*> GetShowcaseItems(const std::string& tabKey) const;
  void UpdateBadge();
  void SeasonSelect_onChanged(std::string key);

  void OnBack();
  void OnCoinButton();
  void OnDebugLock();
  void OnDebugUnlock();

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  virtual GsShowcase::ShowcaseType showcaseType() const = 0;
  // The catalogue listing of the menu's kind.
  virtual std::vector<ProductItemObj*> List(const std::string& eventName, int flags) const = 0;
  // The start-up between the backend's ready wait and the release of the fade.
  virtual engine::Routine Build() = 0;
  // The tab changed (currentEventName holds it) or the owned list changed.
  virtual void Rebuild() = 0;
  // The owned list the developer buttons empty, and the catalogue call that fills it.
  virtual std::vector<UserItems::ItemData>& OwnedList() = 0;
  virtual void UnlockAll() = 0;
  // Waits for what the menu needs beside the backend (the player's actor).
  virtual bool IsReadyToBuild() const { return true; }
  // Runs before the switch; false keeps the player in the menu.
  virtual engine::Routine BeforeLeave(bool& stay) {
    (void)stay;
    co_return;
  }
  // Whether the leave routine waits a frame before saving.
  virtual bool WaitsBeforeLeave() const { return true; }

  // Tabs "all", "sale" and these season keys, the first selected, then the badge.
  void CreateSeasonSelect(const std::vector<std::string>& seasonKeys);
  SeasonSelect* seasonSelect() const;
  // A button of the screen collection to a member function; absent buttons are skipped.
  void Wire(const char* name, void (CollectionMenu::*method)());
  engine::Button* FindButton(const char* name) const;
  // Buys a locked entry through the purchase dialog; onBought runs after a purchase.
  void UnlockProcess(ProductItemObj* entry, std::function<void()> onBought);
  // The sale-end balloon of an entry: shown with its remaining time and refreshed each minute,
  // or hidden; setText writes the balloon text, onSaleEnded rebuilds the price panel.
  void StartSaleCountdown(ProductItemObj* entry, std::function<void(const std::string&)> setText,
                          std::function<void()> onSaleEnded);
  void StopSaleCountdown();
  // The "apply_lock" purchase button of the accessory and emote menus for the chosen entry:
  // shown only for a locked one, with its name and price (or "price_noSale"), its lock frame
  // and the sale-end balloon; onSaleEnded rebuilds it when the sale ends.
  void UpdateApplyLock(ProductItemObj* entry, engine::Text* text, const engine::Sprite& lockFrame,
                       const engine::Sprite& coinFrame, std::function<void()> onSaleEnded);
  void Leave(SceneNames scene, bool viaDummy);
  // One frame later, once the layout has placed it, scrolls the list so that the row shows.
  void ScrollToSelectItem(engine::ScrollRect* scroll, engine::SceneObject* row);

 private:
  engine::Routine ScrollLater(engine::Ref<engine::ScrollRect> scroll, engine::Ref<engine::SceneObject> row);
  engine::Routine StartProcess();
  engine::Routine UpdateMinusSelectItem(ProductItemObj* entry, std::function<void(const std::string&)> setText,
                                        std::function<void()> onSaleEnded);
  engine::Routine BackProcess(SceneNames scene, bool viaDummy);
  engine::RoutineHandle saleCountdown_;
  engine::RoutineHandle leaving_;
};
