#pragma once
// EmoteSelectMenu: the emote menu. Four emote slots as holder toggles; the list shows the
// emotes of the chosen tab for the chosen slot. Choosing an owned emote puts it into the slot
// at once; every choice, owned or not, is played by the player's actor as a preview. The
// equipped emotes are the actor's idle emotes too.
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_types.h"
#include "game/screens/collection/collection_menu.h"

class EmoteSelectMenu : public CollectionMenu {
 public:
  engine::Sprite frame_normal, frame_lock, frame_coin;
  engine::Sprite emoteIcon;
  engine::Sprite noneIcon;
  engine::Ref<engine::Transform> contentRoot;
  engine::Ref<engine::SceneObject> rowTemplate;
  std::vector<ProductItemObj*> currentEventItmes;
  int currentItemHolderIdx = 0;
  engine::Ref<UICollection> selectItemUI;
  engine::Ref<UICollection> currentItemUI;
  engine::Ref<engine::Text> selectText;

  // The emote in the chosen slot; the chosen row's key.
  std::string currentItemId() const;
  std::string selectItemId() const;

  void OnSelectHolder(bool isOn, int slot);
  void UpadteHolderUI(int slot);
  void SetEventItems();
  void CreateItems();
  UICollection* AddItem(ProductItemObj* emote);
  void UpdateItemUI(UICollection* row, const ProductItemObj* emote = nullptr);
  void OnSelectItem(bool isOn, UICollection* row);
  void OnApply();
  void OnUpdateSelectItem();
  void OnUnlock();
  void OnBuyDone();

  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  GsShowcase::ShowcaseType showcaseType() const override { return GsShowcase::ShowcaseType::Emote; }
  std::vector<ProductItemObj*> List(const std::string& eventName, int flags) const override;
  bool IsReadyToBuild() const override;
  engine::Routine Build() override;
  void Rebuild() override;
  std::vector<UserItems::ItemData>& OwnedList() override;
  void UnlockAll() override;

 private:
  void PlayChosen();
};
