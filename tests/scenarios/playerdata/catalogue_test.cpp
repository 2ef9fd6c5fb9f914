// The catalogue: the project's content files load whole and hold what the game names; the
// collections' lookups; strict loading; the entries' counts, coins, expiry and texts; stages;
// and prices built from showcases.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <map>
#include <set>

#include "engine/core/scene_object.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/services/gs_inventory.h"
#include "game/core/localization_string.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/item_collection_id.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "tests/game/playerdata/playerdata_test_support.h"

namespace {

using pdtest::ReadFile;
using pdtest::WriteFile;
namespace fs = std::filesystem;

fs::path CatalogueFolder() { return pdtest::ProjectRoot() / "content/catalogue"; }

// Base of the catalogue tests. The collections are one shared instance that tests bind and change,
// so the constructor loads it from the files and the destructor loads it again for whatever test
// runs next.
class Catalogue : public pdtest::PlayerDataTest {
 protected:
  Catalogue() {
    // Entries are bound to the backend at run time; every test starts from the files.
    EXPECT_TRUE(CollectionData::instance().LoadFrom(CatalogueFolder().string()));
  }
  // Undoes the process-wide state a test may have set: the manager, the schedule pointer, which
  // can point at a test's local object, the analytics flag and the clock's zone. A test that sets
  // another global must have it reset here too.
  ~Catalogue() override {
    GsManager::Destroy();
    GsSchedule::SetInstance(nullptr);
    FirebaseManager::isValid = false;
    engine::Clock::UseSystemTimeZone();
    CollectionData::instance().LoadFrom(CatalogueFolder().string());
  }
  CollectionData& c() { return CollectionData::instance(); }
  UserManager* m() { return UserManager::instance(); }

  // Binds a catalogue entry to a backend item model, as the inventory service does at login.
  void Bind(const std::string& inventory, CollectType type, const std::string& itemName, const std::string& id,
            int limit = 1) {
    // The catalogue id travels as JSON in the item model's metadata, which is how a backend name
    // such as skin_bear is tied to the entry Bk7mQa2L.
    GsInventory::InventoryData data{inventory, {{itemName, "{\"id\":\"" + id + "\"}", limit, false, 0}}};
    // Replaces the whole inventory list, so a second Bind in one test drops the first one's model
    // from it. The list has to be in place before the call below, which looks the inventory up by
    // name.
    m()->gs2()->inventoryList = {data};
    GsInventory::InitalizeProductItems(inventory, type);
  }
};

// ---- the content files -------------------------------------------------------------------------

TEST_F(Catalogue, TheContentCatalogueIsCompleteAndConsistent) {
  // Capturing starts before the load so that warnings raised during it are counted; a load that
  // succeeds with a warning still fails this test.
  engine::LogCapture log;
  // A separate object shows what the files alone give, untouched by bindings on the shared
  // instance.
  CollectionData fresh;
  ASSERT_TRUE(fresh.LoadFrom(CatalogueFolder().string())) << log.Dump();
  EXPECT_EQ(log.CountAtLeast(engine::LogLevel::Warning), 0u) << log.Dump();

  EXPECT_GE(fresh.actorCollection.ids().size(), 6u);
  EXPECT_NE(fresh.actorCollection.Find<ActorObj>(UserItems::defaultSkinId), nullptr);
  EXPECT_GE(fresh.emoteCollection.ids().size(), 8u);
  // Indexed by the number of partsPoint, so each attachment point has its own count and neither
  // can be empty while the other makes up the total.
  int points[2] = {0, 0};
  for (const auto& e : fresh.attachmentCollection.items())
    if (auto* a = dynamic_cast<AttachmentObj*>(e.get())) ++points[static_cast<int>(a->partsPoint)];
  EXPECT_GE(points[0] + points[1], 6);
  EXPECT_GE(points[0], 1);
  EXPECT_GE(points[1], 1);
  const ItemObj* paid = fresh.itemCollection.Find<ItemObj>(ItemObj::paidCoinId);
  ASSERT_NE(paid, nullptr);
  EXPECT_EQ(paid->itemType, ItemObj::ItemType::Coin);
  int kinds[4] = {0, 0, 0, 0};  // the three race kinds, then Unknown (the park)
  // Debug stages are left out, so the minimum of three per race kind is met by stages that are not
  // marked as debug.
  for (const auto& e : fresh.stageCollection.items())
    if (auto* s = dynamic_cast<StageObj*>(e.get()); s && !s->isDebugStage) ++kinds[static_cast<int>(s->stageType)];
  EXPECT_GE(kinds[0], 3);
  EXPECT_GE(kinds[1], 3);
  EXPECT_GE(kinds[2], 3);
  for (const auto& e : fresh.emoteCollection.items()) {
    if (auto* emote = dynamic_cast<EmoteObj*>(e.get())) {
      // An emote refers to its action by id only, so a renamed action would otherwise go unnoticed
      // until the emote is looked up.
      EXPECT_TRUE(fresh.actionCollection.HasId(emote->actionId)) << emote->id;
    }
  }
  ASSERT_NE(fresh.dataCollection.Find<TextAsset>("ai_names"), nullptr);
  ASSERT_NE(fresh.dataCollection.Find<ImageAtlas>("flags"), nullptr);
  // Items that gifts name by asset name.
  for (const char* name : {"item_coin", "item_coin_paid", "item_exp", "item_activityPoint"}) {
    // Gifts use the asset name and not the id, so the items are scanned by name; null entries are
    // skipped.
    bool found = false;
    for (const auto& e : fresh.itemCollection.items()) found = found || (e && e->name == name);
    EXPECT_TRUE(found) << name;
  }
  // Every special item the condition names, on the template and in code.
  UserItemCondition* condition = UserItemCondition::instance();
  // When there is no condition yet, m() is called for its effect of fetching the user manager, and
  // the instance is then asked for again.
  if (!condition) condition = (m(), UserItemCondition::instance());
  ASSERT_NE(condition, nullptr);
  for (const std::string* id : {&condition->boostTicketId, &condition->noAdsTicketId, &condition->coinId,
                                &condition->tipId, &condition->parkTicketId, &condition->dailyRouletteTicketId,
                                &condition->gemRedId, &condition->staminaId, &condition->seasonSkinTicketId,
                                &condition->seasonSkinGoldTicketId})
    EXPECT_NE(fresh.itemCollection.Find<ItemObj>(*id), nullptr) << *id;
  // Every backend inventory item has its catalogue entry, so the binding finds them all.
  auto inventory = nlohmann::json::parse(ReadFile(pdtest::ProjectRoot() / "content/backend/inventory.json"));
  // Goes from the backend's file to the catalogue. GetCollectionByInventory returns the
  // collections of the shared instance, not of the fresh one, but both were loaded from the same
  // folder.
  for (const auto& inv : inventory["inventories"]) {
    const ItemCollection* collection = ProductItemObj::GetCollectionByInventory(inv["name"].get<std::string>());
    ASSERT_NE(collection, nullptr) << inv["name"];
    for (const auto& item : inv["items"])
      EXPECT_TRUE(collection->HasId(item["catalogueId"].get<std::string>())) << inv["name"] << " " << item["name"];
  }
}

// A broken designer file is refused with the file and the entry named.
// Every text an entry shows has a row in its table, filled in each of the seven languages.
TEST_F(Catalogue, EveryEntryTextExistsInEveryLanguage) {
  LocalizationService* service = LocalizationService::instance();
  ASSERT_NE(service, nullptr);
  std::vector<std::pair<LocalizeKey, std::string>> keys;
  // Entries may leave a text empty, and an empty key is skipped rather than reported as missing.
  auto add = [&](LocalizeKey table, const std::string& key) {
    if (!key.empty()) keys.emplace_back(table, key);
  };
  for (const auto& e : c().actorCollection.items())
    if (auto* a = dynamic_cast<ActorObj*>(e.get())) add(LocalizeKey::Skin, a->_name);
  for (const auto& e : c().attachmentCollection.items())
    if (auto* a = dynamic_cast<AttachmentObj*>(e.get())) add(LocalizeKey::Acce, a->_name);
  for (const auto& e : c().emoteCollection.items())
    if (auto* a = dynamic_cast<EmoteObj*>(e.get())) add(LocalizeKey::Emote, a->_name);
  for (const auto& e : c().itemCollection.items())
    if (auto* a = dynamic_cast<ItemObj*>(e.get())) {
      add(LocalizeKey::Item, a->_name);
      add(LocalizeKey::Item, a->_desc);
    }
  // Toys and field items are two collections of the same entry type, and both take their texts
  // from the item table.
  for (const ItemCollection* toys : {&c().toyCollection, &c().fieldItemCollection})
    for (const auto& e : toys->items())
      if (auto* a = dynamic_cast<ToyObj*>(e.get())) {
        add(LocalizeKey::Item, a->_name);
        add(LocalizeKey::Item, a->_description);
      }
  for (const auto& e : c().stageCollection.items())
    if (auto* a = dynamic_cast<StageObj*>(e.get())) {
      add(LocalizeKey::Stage, a->stageName);
      add(LocalizeKey::Stage, a->stageOverview);
      add(LocalizeKey::Stage, a->stageDescription);
    }
  for (const auto& e : c().tipsCollection.items)
    if (auto* a = dynamic_cast<TipsObj*>(e.get())) add(LocalizeKey::Tutorial, a->tips);
  // Guards against an empty key list, with which the loop below would pass without checking
  // anything.
  ASSERT_GE(keys.size(), 60u);
  // Walks the languages by number from 0 to Turkish, so a language placed after Turkish in the
  // enumeration would not be checked until this bound is moved.
  for (int l = 0; l <= static_cast<int>(LocalizationService::Language::Turkish); ++l) {
    auto language = static_cast<LocalizationService::Language>(l);
    for (const auto& [table, key] : keys) {
      const std::string text = service->GetTextByKeyWithLocalize(LocalizationString::GetCsvName(table), key, language);
      EXPECT_FALSE(text.empty()) << key << " in language " << l;
      // A key without a row can come back as the marker text, which is not empty, so the check for
      // emptiness alone would miss it.
      EXPECT_NE(text, LocalizationService::MissingKeyText(key)) << key << " in language " << l;
    }
  }
  // The display names depend on the current language, so English is set before comparing with
  // English texts.
  service->currentLanguage(LocalizationService::Language::English);
  EXPECT_EQ(ActorObj::Find(UserItems::defaultSkinId)->displayName(), "Parkie");
  EXPECT_EQ(c().stageCollection.Find<StageObj>("St1aTh1a")->displayName(), "Athletic: Hills");
}

// Every model an entry names is an asset of the delivery catalogue, so LoadModel and Spawn find it.
TEST_F(Catalogue, EveryModelIsDelivered) {
  auto delivery = nlohmann::json::parse(ReadFile(pdtest::ProjectRoot() / "content/delivery/catalogue.json"));
  // Two views of the delivery: the addresses that exist, from the main catalogue, and the template
  // behind an address, read out of each bundle's own file.
  std::set<std::string> addresses;
  std::map<std::string, nlohmann::json> templates;  // address -> the delivered template
  for (const auto& a : delivery["assets"]) addresses.insert(a["address"].get<std::string>());
  for (const auto& b : delivery["bundles"]) {
    auto bundle = nlohmann::json::parse(
        ReadFile(pdtest::ProjectRoot() / "content/delivery" / b["file"].get<std::string>()));
    for (const auto& [address, asset] : bundle["assets"].items()) templates[address] = asset;
  }
  int models = 0;
  auto check = [&](const std::string& id, const ModelTemplate& model) {
    // Counts every model checked, so that the minimum at the end fails if the collections were
    // empty and no check ran.
    ++models;
    EXPECT_FALSE(model.empty()) << id;
    EXPECT_TRUE(addresses.count(model.key())) << id << " names " << model.key();
  };
  // A thrown toy is bound to its networked copy through the loader its model carries.
  auto hasLoader = [&](const ModelTemplate& model) {
    auto it = templates.find(model.key());
    if (it == templates.end() || !it->second.contains("components")) return false;
    // The loader has to say autoConnect false explicitly: a missing field is read as true and does
    // not count. One matching component is enough.
    for (const auto& c : it->second["components"])
      if (c.value("type", "") == "PhotonSyncLoader" && !c.value("autoConnect", true)) return true;
    return false;
  };
  for (const auto& e : c().actorCollection.items())
    if (auto* a = dynamic_cast<ActorObj*>(e.get())) check(a->id, a->modelTemplate);
  for (const auto& e : c().attachmentCollection.items())
    if (auto* a = dynamic_cast<AttachmentObj*>(e.get())) check(a->id, a->modelTemplate);
  for (const ItemCollection* toys : {&c().toyCollection, &c().fieldItemCollection})
    for (const auto& e : toys->items())
      if (auto* a = dynamic_cast<ToyObj*>(e.get())) {
        check(a->id, a->modelTemplate);
        // Asked of toys and field items only, since these are the entries that get thrown; skins
        // and attachments need just a delivered model.
        EXPECT_TRUE(hasLoader(a->modelTemplate)) << a->id << ": " << a->modelTemplate.key();
      }
  EXPECT_GE(models, 20);
}

// Each case spoils one spot in a copy of the good catalogue and expects the load to fail with a
// message that names the place. The real content files are not touched.
TEST_F(Catalogue, StrictLoadingNamesTheFileAndEntry) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    const char* error;
  };
  // The from text must match the content file character by character. In the emotes case the
  // second entry is given the first one's id, so the error names items[1], the later of the two.
  const std::vector<Case> cases = {
      {"skins.json", "\"usedNpcWeight\": 3", "\"usedNpcWeigth\": 3", "skins.json: items[0].usedNpcWeigth: unknown field"},
      {"accessories.json", "\"partsPoint\": 1,", "\"partsPoint\": 7,", "items[2].partsPoint: enumeration number out of range"},
      {"stages.json", "\"stageType\": 1,", "\"stageType\": \"Survive\",", "stageType: expected an enumeration number"},
      {"emotes.json", "\"id\": \"Em2dNc5e\"", "\"id\": \"Em1wAv3e\"", "items[1].id: Em1wAv3e is used twice"},
      {"toys.json", "\"appearPosition\": [0, 1, 0.5]}", "\"appearPosition\": [0, 1]}", "appearPosition: expected [x, y, z]"},
      {"data.json", "\"kind\": \"atlas\"", "\"kind\": \"atlass\"", "unknown kind 'atlass'"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    const fs::path folder = data_ / "catalogue";
    // A fresh copy for each case: fs::copy with default options fails on files that already exist,
    // and the spoiled file of the case before would add its own error.
    fs::remove_all(folder);
    fs::copy(CatalogueFolder(), folder);
    std::string text = ReadFile(folder / k.file);
    const auto at = text.find(k.from);
    // Stops when the content has been reworded and the text is gone. Going on would hand npos to
    // replace, which throws.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(k.from), k.to);
    WriteFile(folder / k.file, text);
    engine::LogCapture log;
    CollectionData broken;
    EXPECT_FALSE(broken.LoadFrom(folder.string()));
    // Contains is used because most of the expected texts leave out the file name or the start of
    // the path.
    EXPECT_TRUE(log.Contains(k.error)) << log.Dump();
  }
}

// ---- collections ------------------------------------------------------------------------------

TEST_F(Catalogue, CollectionLookups) {
  ItemCollection list;
  auto first = std::make_shared<ActorObj>();
  first->id = "Aaaaaaa1";
  first->name = "First";
  auto second = std::make_shared<ActorObj>();
  second->id = "Bbbbbbb2";
  second->name = "Second";
  // The null in the middle takes no index: First gets 0 and Second gets 1, although Second is at
  // position 2 of the stored list. The ids skip it in the same way.
  list._items = {first, nullptr, second};
  list.BakeIndex();
  EXPECT_EQ(first->listIndex, 0);
  EXPECT_EQ(second->listIndex, 1);
  EXPECT_EQ(list.ids(), (std::vector<std::string>{"Aaaaaaa1", "Bbbbbbb2"}));
  EXPECT_EQ(list.Find(""), nullptr);
  EXPECT_EQ(list.Find<ActorObj>("Bbbbbbb2"), second.get());
  EXPECT_EQ(list.Find<EmoteObj>("Bbbbbbb2"), nullptr);  // of another kind
  EXPECT_EQ(list.FindName<ActorObj>("Second"), second.get());
  EXPECT_EQ(list.NameToId("First"), "Aaaaaaa1");
  // An unknown name gives an empty id, which the lookups in turn answer with null.
  EXPECT_EQ(list.NameToId("Nobody"), "");

  const ObjectCollection& flags = c().dataCollection;
  // The second argument is a fallback id, tried when the first is not found.
  EXPECT_EQ(flags.Find<ImageAtlas>("nothing", "flags"), flags.Find<ImageAtlas>("flags"));
  EXPECT_EQ(flags.Find("nothing", "nothing either"), nullptr);
  EXPECT_EQ(flags.Find("", ""), nullptr);
  EXPECT_EQ(c().GetCollection(CollectType::Tips), nullptr);
  EXPECT_EQ(c().GetCollection(CollectType::Unknown), nullptr);
  // A number outside the enumeration, as could come from a cast, gives null just as Unknown does.
  EXPECT_EQ(c().GetCollection(static_cast<CollectType>(42)), nullptr);
  EXPECT_EQ(c().GetItemCollection(CollectType::Data), nullptr);  // an object collection
  EXPECT_FALSE(c().tipsCollection.ToList<TipsObj>().empty());
}

TEST_F(Catalogue, CollectionIdsResolveCompareAndFollowChanges) {
  ItemCollectionId plain("XlB9nVoG");
  EXPECT_EQ(plain.refObject(), nullptr);  // names no collection
  // This kind of id carries its collection type, so the same text that resolved to nothing above
  // now finds the skin.
  AllItemCollectionId skin(CollectType::Actor, "XlB9nVoG");
  ASSERT_NE(skin.Ref<ActorObj>(), nullptr);
  EXPECT_EQ(skin.viewName(), "Parkie");
  // Assigning the id is enough for the next lookup to follow it; a cached entry must not outlive
  // the change, and an empty id must resolve to null again.
  skin.id = "Bk7mQa2L";
  EXPECT_EQ(skin.viewName(), "Bear");
  skin.id = "";
  EXPECT_EQ(skin.refObject(), nullptr);
  EXPECT_EQ(skin.listIndex(), -1);

  ItemCollectionId empty;
  // Empty matches empty, but an empty id and a filled one differ in both directions.
  EXPECT_TRUE(empty.Compare(""));
  EXPECT_FALSE(empty.Compare("XlB9nVoG"));
  EXPECT_FALSE(plain.Compare(""));
  EXPECT_TRUE(plain.Compare(&plain));
  EXPECT_FALSE(plain.Compare(static_cast<const ItemCollectionId*>(nullptr)));
  EXPECT_FALSE(ItemCollectionId::ConvertId("").has_value());
  EXPECT_EQ(plain.GetHashCode(), UserGs2::GetTextHash("XlB9nVoG"));
}

// ---- owned entries ----------------------------------------------------------------------------

TEST_F(Catalogue, ASkinIsUnlockedUnboundAndOnceBoundOnlyWhileHeld) {
  ActorObj* bear = ActorObj::Find("Bk7mQa2L");
  ASSERT_NE(bear, nullptr);
  // Before it is bound, a skin counts as unlocked with none held. Binding makes it an inventory
  // item, and from then on the held count decides, so the same skin becomes locked until one is
  // added.
  EXPECT_TRUE(bear->isUnlocked());
  EXPECT_EQ(bear->NbOfItem(), 0);
  Bind("Skin", CollectType::Actor, "skin_bear", "Bk7mQa2L");
  EXPECT_TRUE(bear->isInventoryItem());
  EXPECT_EQ(bear->itemName(), "skin_bear");
  EXPECT_EQ(ActorObj::FindByInventoryItemName("skin_bear"), bear);
  EXPECT_FALSE(bear->isUnlocked());
  bear->AddItem(1, std::string());
  EXPECT_TRUE(bear->isUnlocked());
  EXPECT_FALSE(bear->HaveExtra());
  // The limit is 1, so the second copy is the first one that counts as extra.
  bear->AddItem(1, std::string());
  EXPECT_TRUE(bear->HaveExtra());
  EXPECT_EQ(bear->LimitOfItem(), 1);
  EXPECT_EQ(m()->items()->unlockSkins.at(0).expiresAt(), 0);  // equipment never expires
}

TEST_F(Catalogue, PaidCoinsArePaidAndSpendingTakesFreeCoinsFirst) {
  ItemObj* paid = ItemObj::Find(ItemObj::paidCoinId);
  ItemObj* free = UserItemCondition::GetCoin();
  ASSERT_NE(paid, nullptr);
  ASSERT_NE(free, nullptr);
  UserGs2& gs2 = *m()->gs2();
  // The two coin entries feed one balance: 100 paid and 100 free make 200, while the breakdown
  // keeps them apart.
  paid->AddItem(100, std::string());
  EXPECT_EQ(gs2.coinBreakdown.Paid, 100);
  free->AddItem(100, std::string());
  EXPECT_EQ(gs2.coinBreakdown.Free, 100);
  EXPECT_EQ(gs2.coin.value(), 200);
  // Sets the breakdown alone to 200 paid and 100 free; the balance stays at 200. Spending 150
  // takes the 100 free coins and then 50 paid, leaving 150 paid, while the balance becomes 200 -
  // 150 = 50.
  gs2.coinBreakdown = {0, 200, 100, 0};
  free->AddItem(-150, std::string());
  EXPECT_EQ(gs2.coinBreakdown.Free, 0);
  EXPECT_EQ(gs2.coinBreakdown.Paid, 150);
  EXPECT_EQ(free->NbOfItem(), 50);
  free->ConsumeItem(10);  // coins are spent through AddItem only
  EXPECT_EQ(free->NbOfItem(), 50);
  // The changes were made on the local copy, and this flag records that.
  EXPECT_TRUE(gs2.dirty.isLocalDirty);
}

TEST_F(Catalogue, ValidityFromTheStartOfTheDayOrFromNow) {
  // The offset matters because the ticket's day is the local one. At 21:00 local time, 24 hours
  // counted from 00:00 end at the next midnight, 3 hours away, and not a full day later.
  engine::Clock::SetUtcOffsetMinutes(9 * 60);  // 21:00 local
  ItemObj* dayTicket = UserItemCondition::GetParkTicket();  // 24 hours, from 00:00
  ASSERT_NE(dayTicket, nullptr);
  EXPECT_EQ(dayTicket->CreateExpiresAt(), pdtest::kNow + 3 * 3'600'000);
  // Zero stands for no expiry, not for a time in the past.
  EXPECT_EQ(UserItemCondition::GetDailyRouletteTicket()->CreateExpiresAt(), 0);
  ItemObj week = *ItemObj::Find("It5bSt4c");  // 168 hours from now
  // Counted from the present moment, so the full 168 hours, seven days, are left whatever the
  // local time is.
  EXPECT_EQ(week.CreateExpiresAt(), pdtest::kNow + 168 * 3'600'000LL);
  // No expiry is passed, so the entry works out its own, and the held item must carry the same
  // midnight as above.
  dayTicket->AddItem(1, std::string());
  EXPECT_EQ(m()->items()->FindItem("It7pRk6e")->expiresAt(), pdtest::kNow + 3 * 3'600'000);
}

TEST_F(Catalogue, CountTexts) {
  const ProductItemObj* skin = ActorObj::Find("XlB9nVoG");
  // The plain text leaves the count off for 0 and 1 and adds it from 2 or more, here 3.
  EXPECT_EQ(skin->GetCountDisplayString("Cap", 0), "Cap");
  EXPECT_EQ(skin->GetCountDisplayString("Cap", 1), "Cap");
  EXPECT_EQ(skin->GetCountDisplayString("Cap", 3), "Cap x3");
  const ItemObj* roulette = UserItemCondition::GetDailyRouletteTicket();
  // The roulette ticket has a count text of its own, which replaces the given name altogether; the
  // simple form ignores it and also writes out a count of 1, as the coin shows.
  EXPECT_EQ(roulette->GetCountDisplayString("Ticket", 3), "3 tickets");
  EXPECT_EQ(roulette->GetSimpleCountDisplayString("Ticket", 3), "Ticket x3");
  const ItemObj* coin = UserItemCondition::GetCoin();
  EXPECT_EQ(coin->GetSimpleCountDisplayString("Coin", 1), "Coin x1");
  EXPECT_TRUE(coin->IsCurrency());
  EXPECT_FALSE(roulette->IsCurrency());
  const std::string both = skin->displayNameAndPartName();
  EXPECT_NE(both.find(" <size=50%>"), std::string::npos);
  // Seven is the length of the closing size tag, so this checks that the text ends with it.
  EXPECT_EQ(both.substr(both.size() - 7), "</size>");
}

TEST_F(Catalogue, InventoryNamesMapToFiveCollections) {
  EXPECT_EQ(ProductItemObj::GetCollectionByInventory("Skin"), &c().actorCollection);
  EXPECT_EQ(ProductItemObj::GetCollectionByInventory("Acce"), &c().attachmentCollection);
  EXPECT_EQ(ProductItemObj::GetCollectionByInventory("Emote"), &c().emoteCollection);
  EXPECT_EQ(ProductItemObj::GetCollectionByInventory("Item"), &c().itemCollection);
  EXPECT_EQ(ProductItemObj::GetCollectionByInventory("Toy"), &c().toyCollection);
  // The match is case-sensitive: skin is not Skin.
  EXPECT_EQ(ProductItemObj::GetCollectionByInventory("skin"), nullptr);
  EXPECT_EQ(ProductItemObj::GetCollectionByInventory(""), nullptr);
  EXPECT_EQ(ProductItemObj::GetInventoryByType(CollectType::Toy), "Toy");
  // Not the full inverse of the lookup above: the actor type gives an empty name although Skin
  // maps to the actor collection.
  EXPECT_EQ(ProductItemObj::GetInventoryByType(CollectType::Actor), "");
}

TEST_F(Catalogue, AcquiringSendsTheAnalyticsEventOnlyWithAContext) {
  FirebaseManager::isValid = true;
  std::vector<std::string> sent;
  // The handler writes to a local vector, so it has to be removed before the test returns.
  auto token = FirebaseManager::onEventSent().Add(
      [&](const std::string& name, const std::string& params) { sent.push_back(name + " " + params); });
  ItemObj* gem = UserItemCondition::GetGem_Red();
  // An empty context still adds the items but sends nothing, which is how the other tests add
  // items without events.
  gem->AddItem(5, std::string());
  EXPECT_EQ(gem->NbOfItem(), 5);
  EXPECT_TRUE(sent.empty());
  gem->AddItem(2, std::string("mission"));
  EXPECT_EQ(gem->NbOfItem(), 7);
  // The whole line is compared, so the event name, the order of the fields and the amount are all
  // fixed. The amount is the 2 just gained, not the 7 now held.
  EXPECT_EQ(sent, std::vector<std::string>{"item_acuired {\"transactionContext\":\"mission\",\"amount\":2,\"name\":\"gem_red\"}"});
  FirebaseManager::onEventSent().Remove(token);
}

TEST_F(Catalogue, ToysAreCountedInTheItemsAndSoldOutAtTheirLimit) {
  // Bound with a limit of 2, so adding two fills it at once and the toy is sold out. Consuming one
  // leaves 1.
  Bind("Toy", CollectType::Toy, "toy_ball", "Ty1bLl2a", 2);
  ToyObj* ball = ToyObj::Find("Ty1bLl2a");
  ASSERT_NE(ball, nullptr);
  EXPECT_FALSE(ball->IsSoldout());
  ball->AddItem(2, pdtest::kNow + 1000, std::string());
  EXPECT_TRUE(ball->IsSoldout());
  ball->ConsumeItem(1);
  EXPECT_EQ(ball->NbOfItem(), 1);
  ASSERT_NE(ball->itemData(), nullptr);
  // The stock is whatever the caller asks for: 3 here, though one ball is held.
  auto throwItem = ToyObj::CreateThrowItem(CollectType::Toy, "Ty1bLl2a", 3);
  ASSERT_TRUE(throwItem.has_value());
  EXPECT_EQ(throwItem->stockCount, 3);
  EXPECT_EQ(throwItem->throwIcon(), "icon_toy_ball");
  // The id is looked up in the collection of the given type, so a toy's id under field items gives
  // no value instead of the toy.
  EXPECT_FALSE(ToyObj::CreateThrowItem(CollectType::FieldItem, "Ty1bLl2a", 1).has_value());
  EXPECT_EQ(ToyObj::Find(CollectType::FieldItem, "Fi1bNn3a")->usageType, ToyObj::UsageType::Throw);
}

TEST_F(Catalogue, EmoteLookups) {
  // Poses are found by pose name, not by id; an unknown pose gives null, while an unknown emote id
  // gives an empty action id.
  EXPECT_EQ(EmoteObj::FindPose("sit"), EmoteObj::Find("Em7sIt6g"));
  EXPECT_EQ(EmoteObj::FindPose("fly"), nullptr);
  EXPECT_EQ(EmoteObj::FindActionId("Em1wAv3e"), "emote_wave");
  EXPECT_EQ(EmoteObj::FindActionId("NoSuch01"), "");
  auto* action = dynamic_cast<TemplateAsset*>(EmoteObj::Find("Em1wAv3e")->GetActionTemplate());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->path, "actions/Emote_Wave");
}

// ---- stages -----------------------------------------------------------------------------------

TEST_F(Catalogue, StageTimesAndRanking) {
  StageObj* hills = StageObj::Find("St1aTh1a");
  ASSERT_NE(hills, nullptr);
  IngameConfig::gameMode = IngameMode::Single;
  // The time depends on the current mode, so the mode is set before each reading. The final time
  // is double in both: 120 and 240 alone, 90 and 180 in a point match.
  EXPECT_EQ(hills->stageTime(), 120);
  EXPECT_EQ(hills->GetStageTime(true), 240);
  IngameConfig::gameMode = IngameMode::PointMatch;
  EXPECT_EQ(hills->stageTime(), 90);
  EXPECT_EQ(hills->finalStageTime(), 180);
  EXPECT_TRUE(hills->isFastestOrderRank());
  // Which end of the ranking wins depends on the stage and not on the mode, which stays the same
  // for these three checks.
  EXPECT_FALSE(StageObj::Find("St4sUr1d")->isFastestOrderRank());
  EXPECT_TRUE(StageObj::Find("St7cOn1g")->isFastestOrderRank());
}

TEST_F(Catalogue, EventWeightsApplyOnlyWhileTheEventRuns) {
  StageObj* coaster = StageObj::Find("St3aTh3c");
  EXPECT_EQ(coaster->GetWeight(true), 0.5f);  // no backend manager
  // A backend manager that does not log in by itself.
  GsManager* manager = engine::SceneObject::Create("GsManager")->AddComponent<GsManager>();
  manager->autoLogin = false;
  GsSchedule schedule;
  GsSchedule::SetInstance(&schedule);
  EXPECT_EQ(coaster->GetWeight(true), 0.5f);  // event not running
  // The event needs a window around the present, here one second to either side. Its weight of 10
  // then replaces the ordinary 0.5, but only for a caller that asks for event weights.
  m()->gs2()->currentEvents = {{"event_coaster", GsSchedule::EventType::Limited, pdtest::kNow - 1000, pdtest::kNow + 1000}};
  EXPECT_EQ(coaster->GetWeight(true), 10.0f);
  EXPECT_EQ(coaster->GetWeight(false), 0.5f);
}

// ---- prices -----------------------------------------------------------------------------------

class Prices : public Catalogue {
 protected:
  // Runs after the base has loaded the catalogue. The 250 coins are what the purchase counts below
  // are worked out from.
  Prices() {
    GsSchedule::SetInstance(&schedule_);
    m()->gs2()->coin.value(250);
  }
  static Gs2Data::ActionRecord Action(const std::string& action, const std::string& request) { return {action, request}; }
  // A showcase with one offer and its price entry; returns the price.
  PriceObj* Offer(const std::string& showcaseName, const std::string& type, std::vector<Gs2Data::ActionRecord> consume,
                  std::vector<Gs2Data::ActionRecord> acquire, std::shared_ptr<GsShowcase::ConsumeActionBase> cost,
                  const std::string& showcasePeriod = "", const std::string& itemPeriod = "") {
    // Builds both halves of an offer: the display item with what it takes and gives, and a price
    // that points back to it by showcase name and display item id. The two must agree, or the
    // price cannot find its offer.
    GsShowcase::Showcase s;
    s.name = showcaseName;
    s.type = type;
    s.salesPeriodEventName = showcasePeriod;
    GsShowcase::DisplayItem d;
    d.displayItemId = showcaseName + "_item";
    d.salesItem.ConsumeActions = std::move(consume);
    d.salesItem.AcquireActions = std::move(acquire);
    // The item and the showcase each have a sales period; an empty name means that level has none.
    d.salesPeriodEventName = itemPeriod;
    s.displayItems.push_back(d);
    auto price = std::make_shared<PriceObj>();
    price->SetProduct({showcaseName + "_price", "", CollectType::Unknown, std::move(cost), showcaseName, d.displayItemId, true});
    s.priceItems.push_back(price);
    // Appended and not assigned, so a test can have several offers at once, provided their
    // showcase names differ.
    m()->gs2()->showcaseList.push_back(s);
    return price.get();
  }
  static std::shared_ptr<GsShowcase::ConsumeCoinAction> Coins(int price) {
    auto a = std::make_shared<GsShowcase::ConsumeCoinAction>();
    a->price = price;
    return a;
  }
  GsSchedule schedule_;
};

TEST_F(Prices, ASkinOfferIsOneAtATimeEvenWhenUnaffordable) {
  // Binding comes first, because the offer names the backend item skin_bear and has to be traced
  // from that to the catalogue entry.
  Bind("Skin", CollectType::Actor, "skin_bear", "Bk7mQa2L");
  PriceObj* p = Offer("skins", "skin", {Action("Gs2Money:WithdrawByUserId", "{\"count\":500}")},
                      {Action("Gs2Inventory:AcquireItemSetByUserId",
                              "{\"inventoryName\":\"Skin\",\"itemName\":\"skin_bear\",\"acquireCount\":1}")},
                      Coins(500));
  // The price is 500 and the player has 250, but a skin is still offered as one purchase, so the
  // count says nothing about being able to pay.
  EXPECT_EQ(p->NbOfPurchasesCount(), 1);
  EXPECT_TRUE(p->isConsumeCoin());
  EXPECT_EQ(p->contentsId(), "");
  // The link works both ways: the entry finds its price and the price finds its entry.
  EXPECT_EQ(ActorObj::Find("Bk7mQa2L")->price(), p);
  EXPECT_EQ(p->GetRefProductItem(), ActorObj::Find("Bk7mQa2L"));
  EXPECT_TRUE(ActorObj::Find("Bk7mQa2L")->IsDisplayedNew());
  EXPECT_FALSE(p->IsSoldout());
  // Holding one reaches the skin's limit of 1, which sells out the offer and takes away the new
  // mark.
  ActorObj::Find("Bk7mQa2L")->AddItem(1, std::string());
  EXPECT_TRUE(p->IsSoldout());
  EXPECT_FALSE(ActorObj::Find("Bk7mQa2L")->IsDisplayedNew());
}

// A free offer makes the affordable count unbounded; with no catalogue entry to cap it, it must
// still come out as one purchase, not as the smallest integer.
TEST_F(Prices, AFreeOfferWithoutACatalogueEntryIsOnePurchase) {
  PriceObj* noEntry = Offer("free", "coin", {},
                            {Action("Gs2Inventory:AcquireItemSetByUserId",
                                    "{\"inventoryName\":\"Item\",\"itemName\":\"mystery_box\",\"acquireCount\":1}")},
                            std::make_shared<GsShowcase::ConsumeActionBase>());
  // Nothing is bound in this test, so the name mystery_box leads to no entry; the deposit offer
  // below does lead to one, and both must give 1.
  ASSERT_EQ(noEntry->GetAcquireProductItem(), nullptr);
  EXPECT_EQ(noEntry->NbOfPurchasesCount(), 1);
  PriceObj* coins = Offer("coins", "coin", {}, {Action("Gs2Money:DepositByUserId", "{\"price\":0,\"count\":10}")},
                          std::make_shared<GsShowcase::ConsumeActionBase>());
  ASSERT_NE(coins->GetAcquireProductItem(), nullptr);
  EXPECT_EQ(coins->NbOfPurchasesCount(), 1);
}

TEST_F(Prices, PurchaseCountsFollowWhatThePlayerCanPayAndTheLimit) {
  // The maximum arrives as text, "3", while the step is a number, so the reading has to cope with
  // both forms.
  PriceObj* p = Offer("bundle", "coin", {Action("Gs2Limit:CountUpByUserId",
                                                "{\"limitName\":\"dailyReset\",\"counterName\":\"bundle\","
                                                "\"countUpValue\":1,\"maxValue\":\"3\"}")},
                      {Action("Gs2Inventory:AcquireItemSetByUserId",
                              "{\"inventoryName\":\"Item\",\"itemName\":\"mystery_box\",\"acquireCount\":1}")},
                      Coins(100));
  EXPECT_EQ(p->NbOfPurchasesCount(), 2);  // 250 coins, 100 each
  EXPECT_EQ(p->NbOfPurchasesLimit(), 3);
  GsLimit::CounterData limit;
  // The counter is matched by two names, the limit's and its own, and both must equal those in the
  // offer's action. Without such a counter nothing counts as used.
  limit.limitModel.Name = "dailyReset";
  limit.counters.push_back({});
  limit.counters.back().name = "bundle";
  limit.counters.back().count = 2;
  m()->gs2()->counterDataList = {limit};
  // Two of three are used, so 1 is left, which is less than the 2 the coins would buy; the smaller
  // one applies.
  EXPECT_EQ(p->NbOfPurchasesCount(), 1);
  m()->gs2()->counterDataList[0].counters[0].count = 5;  // past the maximum
  // 3 - 5 would be -2; the count stops at 0, and that is what sold out means here.
  EXPECT_EQ(p->NbOfPurchasesCount(), 0);
  EXPECT_TRUE(p->IsSoldout());
}

TEST_F(Prices, OfferExpiry) {
  PriceObj* missing = Offer("gone", "coin", {}, {}, Coins(1));
  m()->gs2()->showcaseList.clear();
  EXPECT_EQ(missing->productInfo.expiresAt(), 1);
  EXPECT_TRUE(missing->productInfo.IsExpired());

  PriceObj* forever = Offer("forever", "coin", {}, {}, Coins(1));
  // Without a period on either level the expiry is 0, which means never: it is neither shown nor
  // treated as already past.
  EXPECT_EQ(forever->productInfo.expiresAt(), 0);
  EXPECT_FALSE(forever->productInfo.IsDisplayedExpiresAt());
  EXPECT_FALSE(forever->productInfo.IsExpired());

  const std::int64_t day = 86'400'000;
  // Both events began a millisecond ago, so they are running. Their ends lie on either side of the
  // point beyond which a remaining time is no longer shown: 99 days is displayed and 101 is not.
  m()->gs2()->currentEvents = {{"sale99", GsSchedule::EventType::Limited, pdtest::kNow - 1, pdtest::kNow + 99 * day},
                               {"sale101", GsSchedule::EventType::Limited, pdtest::kNow - 1, pdtest::kNow + 101 * day}};
  PriceObj* soon = Offer("soon", "coin", {}, {}, Coins(1), "", "sale99");
  EXPECT_EQ(soon->productInfo.expiresAt(), pdtest::kNow + 99 * day);
  EXPECT_TRUE(soon->productInfo.IsDisplayedExpiresAt());
  EXPECT_EQ(soon->productInfo.expiresAtString(), "99d left");
  PriceObj* later = Offer("later", "coin", {}, {}, Coins(1), "", "sale101");
  EXPECT_FALSE(later->productInfo.IsDisplayedExpiresAt());
  PriceObj* stopped = Offer("stopped", "coin", {}, {}, Coins(1), "not_running", "");
  EXPECT_EQ(stopped->productInfo.expiresAt(), 0);  // 1 (not running) against 0 (none)
  PriceObj* both = Offer("both", "coin", {}, {}, Coins(1), "sale99", "sale101");
  // With both periods running, the result is the item's 101 days and not the showcase's 99.
  EXPECT_EQ(both->productInfo.expiresAt(), pdtest::kNow + 101 * day);
}

}  // namespace
