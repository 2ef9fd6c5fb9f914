/*
 * Keeps owned things as lists of ItemData and worn things as bare ids, and answers how many of an
 * id are left. Lookups skip entries that are expired or have no count, so a stale entry acts as
 * absent even before OrganizeItems removes it. AddItem, ComsumeItem and SetItem announce the id
 * through onChangeValue and mark the record dirty; the change reaches the save store when the user
 * manager calls SaveLocal. ImportItems makes the counted items match a given list while keeping
 * what was spent locally. Accessories are kept per skin, so changing currentSkinId changes which
 * set is read.
 */
#pragma once
// The saved record of what the player owns and wears: the worn skin, the emote slots, the
// accessories per skin, owned skins, accessories and emotes, and counted items with expiry and
// spent counts. A local mirror of the backend inventory, which stays the authority.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "game/playerdata/skin_equip_data.h"
#include "game/playerdata/user_backup_base.h"

class EmoteObj;
class ItemCollection;
class ProductItemObj;

class UserItems : public UserBackupBase {
 public:
  // One stack of an id. Spending raises _consume and leaves _count alone, so what remains is the
  // difference: count 5 with consume 2 leaves 3.
  struct ItemData {
    std::string id;
    int _count = 0;
    std::int64_t _expiresAt = 0;
    int _consume = 0;
    template <class V> void Fields(V& v) {
      v("id", id);
      v("_count", _count);
      v("_expiresAt", _expiresAt);
      v("_consume", _consume);
    }
    int count() const { return _count; }
    void count(int v) { _count = v; }
    int consume() const { return _consume; }
    void consume(int v) { _consume = v; }
    std::int64_t expiresAt() const { return _expiresAt; }
    void expiresAt(std::int64_t v) { _expiresAt = v; }
    bool IsExpired() const;
    // Looks at the count, not at what is left: an entry with count 3 and consume 3 is still live,
    // although NbOfItem gives 0 for it.
    bool IsLive() const { return _count > 0 && !IsExpired(); }
  };

  struct ItemGroupData {
    std::string groupId;
    std::string selectId;
    template <class V> void Fields(V& v) {
      v("groupId", groupId);
      v("selectId", selectId);
    }
  };

  // Remembers one chosen id per group. UpdateGroup overwrites a known group and appends an unknown
  // one, so it never adds a second entry for a group.
  struct ItemGroup {
    std::vector<ItemGroupData> groupList;
    template <class V> void Fields(V& v) { v("groupList", groupList); }
    ItemGroupData* FindGroup(const std::string& groupId);
    std::string GetSelectId(const std::string& groupId) const;
    void UpdateGroup(const std::string& groupId, const std::string& selectId);
  };

  // Bits to be combined with |, so Free | Unlockd is 5; GetEventItems tests each bit on its own.
  enum ReadItemFlags : int { None = 0, Free = 1, Sale = 2, Unlockd = 4 };

  static constexpr int MaxEquipAcces = 2;
  static constexpr int MaxEquipEmotes = 4;
  static constexpr const char* defaultSkinId = "XlB9nVoG";

  std::string currentSkinId;
  // The index is the slot and an empty id means a free slot, so the list starts as four empty
  // strings.
  std::vector<std::string> equipEmotes = std::vector<std::string>(MaxEquipEmotes);
  SkinEquipData skinEquips;
  std::vector<ItemData> unlockSkins;
  std::vector<ItemData> unlockAcces;
  std::vector<ItemData> unlockEmotes;
  std::vector<ItemData> items;
  ItemGroup acceGroup;
  bool onUnlockAllSkin = false;
  bool onUnlockAllEmote = false;
  bool onUnlockAllAcces = false;

  engine::Event<const std::string&> onChangeValue;
  engine::Event<> onSaved;

  static UserItems* instance();
  std::string backupKey() const override { return "userItems"; }

  std::vector<std::string> equipAcces() const { return skinEquips.FindEquipIds(currentSkinId); }
  // Replaces the whole list of the current skin. SetEquipAcce calls this and then marks the record
  // dirty.
  void equipAcces(std::vector<std::string> ids) { skinEquips.Update(currentSkinId, std::move(ids)); }
  std::vector<std::string> equipAccesList() const { return equipAcces(); }
  std::vector<std::string> equipEmoteList() const;

  // The pointer leads into the list itself, so it must not be kept across AddItem, SetItem,
  // ImportItems or OrganizeItems, which can move or remove entries.
  ItemData* FindItem(std::vector<ItemData>& list, const std::string& id);
  ItemData* FindItem(const std::string& id) { return FindItem(items, id); }
  int NbOfItem(std::vector<ItemData>& list, const std::string& id);
  int NbOfItem(const std::string& id) { return NbOfItem(items, id); }
  int NbOfAvailable(const std::string& id) { return NbOfItem(items, id); }
  void AddItem(std::vector<ItemData>& list, const std::string& id, int count, std::int64_t expiresAt);
  void AddItem(const std::string& id, int count, std::int64_t expiresAt) { AddItem(items, id, count, expiresAt); }
  void ComsumeItem(std::vector<ItemData>& list, const std::string& id, int count);
  void ConsumeItem(const std::string& id, int count) { ComsumeItem(items, id, count); }
  void SetItem(const std::string& id, int count, std::int64_t expiresAt, bool takeOverConsume);
  void ImportItems(const std::vector<ItemData>& imported);
  void OrganizeItems(std::vector<ItemData>& list);

  std::string GetEquipEmote(int slotIndex) const;
  void SetEquipEmote(int slotIndex, const std::string& id);
  EmoteObj* GetEquipEmoteObj(int slotIndex) const;
  std::string GetEquipAcce(int partsPoint) const;
  void SetEquipAcce(int partsPoint, const std::string& accessoryId);

  std::vector<ProductItemObj*> GetEventSkins(const std::string& eventName, int flags) const;
  std::vector<ProductItemObj*> GetEventEmotes(const std::string& eventName, int flags) const;
  std::vector<ProductItemObj*> GetEventAcces(const std::string& eventName, int flags) const;
  std::vector<ProductItemObj*> GetHaveEmotes() const { return GetEventEmotes({}, Free | Unlockd); }

  void UnlockAllSkin();
  void UnlockAllEmote();
  void UnlockAllAcces();

  void Reset() override;
  void Upgrade() override { SetDirty(); }
  void SaveLocal() override {
    // Listeners hear of a save only when Save reports true, not on every call.
    if (Save(backupKey(), dirty, *this)) onSaved.Invoke();
  }
  void LoadLocal() override { Load(backupKey(), *this); }

  // Pairs each stored name with its member. A renamed key would no longer match values saved under
  // the old name.
  template <class V> void Fields(V& v) {
    UserBackupBase::Fields(v);
    v("currentSkinId", currentSkinId);
    v("equipEmotes", equipEmotes);
    v("skinEquips", skinEquips);
    v("unlockSkins", unlockSkins);
    v("unlockAcces", unlockAcces);
    v("unlockEmotes", unlockEmotes);
    v("items", items);
    v("acceGroup", acceGroup);
    v("onUnlockAllSkin", onUnlockAllSkin);
    v("onUnlockAllEmote", onUnlockAllEmote);
    v("onUnlockAllAcces", onUnlockAllAcces);
  }

 private:
  // showcaseType carries the number of a GsShowcase::ShowcaseType, which the body casts back.
  std::vector<ProductItemObj*> GetEventItems(const ItemCollection* collection, int showcaseType,
                                             const std::string& eventName, int flags) const;
  void UnlockAll(const ItemCollection* collection);
};
