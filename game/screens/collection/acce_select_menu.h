#pragma once
// AcceSelectMenu: the accessory menu. One page of rows per parts point (hand, shoulder),
// switched by two holder toggles that show what is worn there. Choosing an owned row equips it
// on the current skin at once and shows it on the player's actor; a locked row is shown on the
// actor as a preview and offers the purchase button. Colour packages list one row per package
// with a colour strip. Leaving sends the per-skin equipment to the backend when it changed.
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_types.h"
#include "game/screens/collection/collection_menu.h"

class AttachmentObj;

class AcceSelectMenu : public CollectionMenu {
 public:
  struct ContentHolder {
    engine::Ref<engine::SceneObject> root;
    engine::Ref<engine::Transform> content;
    engine::Ref<engine::ScrollRect> scrollRect;
    bool isCreated = false;
    engine::Ref<UICollection> selectItemUI;
    engine::Ref<UICollection> currentItemUI;
    std::string selectItemId() const;
  };

  engine::Sprite frame_lock, frame_coin;
  engine::Sprite noneIcon;
  engine::Ref<engine::SceneObject> pageTemplate;
  std::vector<ContentHolder> pageList;
  engine::Ref<engine::SceneObject> rowTemplate;
  engine::Ref<engine::SceneObject> colorTemplate;
  std::vector<ProductItemObj*> currentEventItmes;
  int currentPageIdx = 0;
  engine::Ref<engine::Text> selectText;
  bool isDirty = false;

  // The accessory worn at the shown page's point.
  std::string currentItemId() const;

  void CreatePage();
  void ChangePage(int index);
  void OnSelectHolder(bool isOn, int index);
  void UpadteHolderUI(int index);
  void SetEventItems();
  void CreateItems();
  UICollection* AddItem(AttachmentObj* acce);
  void UpdateItemUI(int pageIndex, UICollection* row, const AttachmentObj* acce = nullptr);
  void OnSelectItem(bool isOn, UICollection* row);
  void OnApply();
  void OnUpdateSelectItem();
  void OnUpdateSelectItemColor();
  void CreateColorItems(const std::string& packageId, UICollection* row);
  void OnSelectColor(bool isOn, UICollection* colorRow, const std::string& packageId, UICollection* row);
  void OnUnlock();
  void OnBuyDone();

  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  GsShowcase::ShowcaseType showcaseType() const override { return GsShowcase::ShowcaseType::Acce; }
  std::vector<ProductItemObj*> List(const std::string& eventName, int flags) const override;
  bool IsReadyToBuild() const override;
  engine::Routine Build() override;
  void Rebuild() override;
  std::vector<UserItems::ItemData>& OwnedList() override;
  void UnlockAll() override;
  engine::Routine BeforeLeave(bool& stay) override;
  bool WaitsBeforeLeave() const override { return false; }

 private:
  ContentHolder* page() { return currentPageIdx >= 0 && currentPageIdx < static_cast<int>(pageList.size()) ? &pageList[currentPageIdx] : nullptr; }
  AttachmentObj* chosen();
};
