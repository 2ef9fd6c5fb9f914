/*
 * Defines three kinds of equipment on top of ProductItemObj, all built to the same pattern.
 * Loading enters through the virtual LoadFields, which passes the concrete object to LoadAs, and
 * Fields then pairs each JSON key with its member, base class first. Ownership questions are
 * answered from NbOfItem: none owned means locked for an inventory item, and more than one means a
 * spare. Skins and accessories can create a model from their template, while an emote points to an
 * action instead.
 */
#pragma once
// Skins, accessories and emotes: the equipment kinds of the catalogue.
#include <string>

#include "game/playerdata/model_template.h"
#include "game/playerdata/product_item_obj.h"


// A skin.
class ActorObj : public ProductItemObj {
 public:
  ModelTemplate modelTemplate;
  std::string icon;
  int displaySeasonNumber = 0;
  float usedNpcWeight = 1.0f;
  std::string _name;  // localisation key (table Skin)

  std::string displayName() const override { return Localized(LocalizeKey::Skin, _name); }
  std::string displaySprite() const override { return icon; }
  std::string equipmentPartName() const override { return UIText("skin"); }
  PriceObj* price() const override;
  // An entry that is not an inventory item is open to everyone. An inventory item needs a count of
  // at least 1.
  bool isUnlocked() const override { return !isInventoryItem() || NbOfItem() > 0; }
  // Declaring this override hides the base class's other AddItem overloads; the using line below
  // makes them callable again on this type.
  void AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext) override;
  using ProductItemObj::AddItem;
  int NbOfItem() const override;
  // Goes with the limit of 1 below: a count of 1 is the item itself, and from 2 on there is an
  // extra.
  bool HaveExtra() const override { return NbOfItem() > 1; }
  int LimitOfItem() const override { return 1; }
  GsExchange::EzRateModel* GetExchangeCoins() const override;
  // The callback is taken by value and moved on, so it is handed over once and not kept here.
  void LoadModel(CreatedCallback onCreated) const override { InstantiateModel(modelTemplate, id, std::move(onCreated)); }

  static ActorObj* Find(const std::string& id);
  static std::string NameToId(const std::string& name);
  static ActorObj* FindByInventoryItemName(const std::string& itemName);

  // The strings are the keys of the data files, so changing one breaks entries already written
  // with it. A new member is filled from the file only if it gets a line here. The base call comes
  // first and adds the shared product fields.
  template <class V> void Fields(V& v) {
    ProductItemObj::Fields(v);
    v("modelTemplate", modelTemplate);
    v("icon", icon);
    v("displaySeasonNumber", displaySeasonNumber);
    v("usedNpcWeight", usedNpcWeight);
    v("_name", _name);
  }
  // Fields is a template and so cannot be virtual. Each class therefore overrides LoadFields
  // itself, so that LoadAs sees the concrete type; without this override, the fields added here
  // would not be visited.
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }
};

// An accessory.
class AttachmentObj : public ProductItemObj {
 public:
  // Count is the number of real points, not a place to wear something, and EnumBounds at the end
  // of the file leaves it out.
  enum class PartsPoint : int { Hand = 0, Shoulder = 1, Count = 2 };

  ModelTemplate modelTemplate;
  std::string icon;
  PartsPoint partsPoint = PartsPoint::Hand;
  float usedNpcWeight = 1.0f;
  std::string packageId;
  bool packageOwner = false;
  std::string packageColor = "#FFFFFFFF";
  std::string _name;

  // An empty packageId is the mark for an accessory that belongs to no package.
  bool IsPackaged() const { return !packageId.empty(); }
  std::string displayName() const override { return Localized(LocalizeKey::Acce, _name); }
  std::string displaySprite() const override { return icon; }
  std::string equipmentPartName() const override { return UIText("accessory"); }
  PriceObj* price() const override;
  bool isUnlocked() const override { return !isInventoryItem() || NbOfItem() > 0; }
  void AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext) override;
  using ProductItemObj::AddItem;
  int NbOfItem() const override;
  bool HaveExtra() const override { return NbOfItem() > 1; }
  int LimitOfItem() const override { return 1; }
  void LoadModel(CreatedCallback onCreated) const override { InstantiateModel(modelTemplate, id, std::move(onCreated)); }

  static AttachmentObj* Find(const std::string& id);
  static std::string NameToId(const std::string& name);
  static AttachmentObj* FindByInventoryItemName(const std::string& itemName);

  template <class V> void Fields(V& v) {
    ProductItemObj::Fields(v);
    v("modelTemplate", modelTemplate);
    v("icon", icon);
    v("partsPoint", partsPoint);
    v("usedNpcWeight", usedNpcWeight);
    v("packageId", packageId);
    v("packageOwner", packageOwner);
    v("packageColor", packageColor);
    v("_name", _name);
  }
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }
};

// An emote.
class EmoteObj : public ProductItemObj {
 public:
  enum class BehaviorType : int { PlayAction = 0, Sit = 1, LieDown = 2 };

  // The spelling is also the key in the data files, so member and key can only be renamed together
  // with the data.
  BehaviorType behavierType = BehaviorType::PlayAction;
  std::string actionId;
  float usedNpcWeight = 1.0f;
  std::string poseName;
  std::string _name;
  std::string icon;

  std::string displayName() const override { return Localized(LocalizeKey::Emote, _name); }
  std::string displaySprite() const override { return icon; }
  std::string equipmentPartName() const override { return UIText("emote"); }
  PriceObj* price() const override;
  bool isUnlocked() const override { return !isInventoryItem() || NbOfItem() > 0; }
  void AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext) override;
  using ProductItemObj::AddItem;
  int NbOfItem() const override;
  bool HaveExtra() const override { return NbOfItem() > 1; }
  int LimitOfItem() const override { return 1; }
  // The emote's action template in the action collection, none when absent.
  CatalogueObject* GetActionTemplate() const;

  static EmoteObj* Find(const std::string& id);
  static EmoteObj* FindByInventoryItemName(const std::string& itemName);
  static EmoteObj* FindPose(const std::string& poseName);
  static std::string FindActionId(const std::string& id);

  template <class V> void Fields(V& v) {
    ProductItemObj::Fields(v);
    v("behavierType", behavierType);
    v("actionId", actionId);
    v("usedNpcWeight", usedNpcWeight);
    v("poseName", poseName);
    v("_name", _name);
    v("icon", icon);
  }
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }
};

// Bounds are inclusive: 0 is Hand and 1 is Shoulder, so Count with its 2 lies outside. A new point
// needs max raised as well. The specialisation has to follow the class because it names the enum
// nested in it.
template <> struct RecordJson::EnumBounds<AttachmentObj::PartsPoint> { static constexpr int min = 0, max = 1; };
// The maximum is LieDown; a behaviour added after it needs a higher max here.
template <> struct RecordJson::EnumBounds<EmoteObj::BehaviorType> { static constexpr int min = 0, max = 2; };
