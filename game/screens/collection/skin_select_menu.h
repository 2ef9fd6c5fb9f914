#pragma once
// SkinSelectMenu: the skin menu. The skins of the chosen tab stand side by side as live actor
// models, one per carousel panel, with a row of icons below that mirrors the carousel. The
// centred skin is named and priced in the "select" panel; "select" equips an owned skin or buys
// a locked one. Panel, model and icon of a skin are all named by the skin's id.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/designer_event.h"
#include "engine/core/transform.h"
#include "engine/ui/ui_types.h"
#include "game/screens/collection/collection_menu.h"
#include "game/screens/collection/snap_carousel.h"

class ActorController;
class ActorObj;

class SkinSelectMenu : public CollectionMenu {
 public:
  engine::Ref<SnapCarousel> snap;
  engine::Ref<engine::SceneObject> snapItem;
  engine::Ref<engine::Transform> spawnRoot;
  engine::Ref<engine::SceneObject> spawnObject;
  float spawnDistance = 2.0f;
  engine::Ref<engine::Transform> followPoint;
  engine::Sprite itemFrame_lock;
  engine::Sprite itemFrame_coin;
  std::string currentSkinId;
  std::string selectedSkinId;
  std::vector<ProductItemObj*> currentEventSkins;
  engine::DesignerEvent<> onLoaded;
  engine::Ref<UICollection> iconTemplate;
  engine::Ref<engine::Transform> iconRoot;

  void OnSelect();
  void OnPanelChange(int index);
  void OnIconSelect(const std::string& skinId);
  void OnDisplaySelect(const std::string& skinId);
  void OnUpdateSkinUI(const std::string& skinId);
  void OnUpdateIcon(const std::string& skinId);
  void OnBuyDone(const std::string& skinId);
  void SetButtonEnables(bool enable);
  void UpdateFollow();

  UICollection* GetSkinUIWithId(const std::string& skinId) const;
  UICollection* GetIconUIWithSkinId(const std::string& skinId) const;
  int GetIndexWithSkinId(const std::string& skinId) const;
  std::string GetSkinIdWithIndex(int index) const;
  ActorController* GetActor(const std::string& skinId) const;
  // The build of the carousel is under way (a first build or a tab change).
  bool isBuilding() const { return building_; }

  void Awake() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  GsShowcase::ShowcaseType showcaseType() const override { return GsShowcase::ShowcaseType::Skin; }
  std::vector<ProductItemObj*> List(const std::string& eventName, int flags) const override;
  engine::Routine Build() override;
  void Rebuild() override;
  std::vector<UserItems::ItemData>& OwnedList() override;
  void UnlockAll() override;

 private:
  engine::Routine WaitCreateSkins(bool clear);
  void CreateSkins(std::function<void()> done);
  void AddSkin(ProductItemObj* skin, const std::function<void()>& loaded);
  void AddSkinIcon(ProductItemObj* skin);
  void ClearSkins();
  void ClearIcons();
  void OnLeaveTo(SceneNames scene);
  void SetLockFrame(engine::SceneObject* lockImage, const ProductItemObj* skin, bool forceLock) const;

  bool building_ = false;
  engine::RoutineHandle buildRoutine_;
};
