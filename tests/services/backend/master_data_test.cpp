// The shipped master data: it loads, the shipped client pairs are the ones the service knows,
// and the minimum seed every screen relies on is there.
#include <fstream>

#include "services/backend/master_data.h"
#include "tests/services/backend/backend_fixture.h"
#include "tests/support/project_root.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Loads the shipped content directory through LoadMasterData and looks up the entries that screens
// and other tests depend on. The next test sets the client settings file against the same loaded
// data, so a change to one that is not made in the other fails here. The validation test damages a
// copy of the content and expects the loader to refuse it with an exact message. The last one
// needs no content and pins small helpers for redaction, names, versions and times.
TEST(SeedContent, LoadsAndCarriesTheMinimumSeed) {
  std::string error;
  auto md = LoadMasterData((pptest::ProjectRoot() / "content/backend").string(), &error);
  ASSERT_TRUE(md) << error;
  EXPECT_EQ(md->backend.currentAccessMode, "Manual");
  EXPECT_EQ(md->backend.rouletteMenu, (std::vector<std::string>{"daily_roulette", "s02_pupas_roulette", "s02_pupas_roulette_s"}));
  EXPECT_EQ(md->backend.build.error, 900);
  // Build versions are single numbers, major * 10000 + minor * 100 + micro, so 900 is 0.9.0, 905
  // is 0.9.5 and 10000 is 1.0.0.
  EXPECT_EQ(md->backend.build.warning, 905);
  EXPECT_EQ(md->backend.build.current, 10000);
  for (const char* e : {"Season1", "Season2", "dailyRoulette", "Event_2023_EndOfWinter", "Event_2023_EndOfWinter_Exchange", "sale_weekend"})
    EXPECT_TRUE(md->FindEvent(e)) << e;
  for (const char* inv : {"Item", "Skin", "Emote", "Acce", "Toy"}) {
    ASSERT_TRUE(md->FindInventory(inv)) << inv;
    // Matches the limit of 100 that the listItemSets reads in these tests ask for, as the 30
    // counters below match the limit sent with listCounters.
    EXPECT_LE(md->FindInventory(inv)->items.size(), 100u);
  }
  EXPECT_TRUE(md->FindInventory("Skin")->Find("skin_default"));
  EXPECT_EQ(md->FindInventory("Skin")->Find("skin_default")->catalogueId, "XlB9nVoG");
  for (const char* r : {"enter_park_exchange", "collected_treasure_exchange", "daily_roulette", "daily_roulette_ticket",
                        "s02_pupas_ticket", "s02_pupas_ticket_gold", "exchange_skin", "exchange_skin_piece", "exchange_acce_piece"})
    EXPECT_TRUE(md->FindRate(r)) << r;
  for (const char* l : {"daily_roulette", "s02_pupas_roulette", "s02_pupas_roulette_s", "tresurebox", "tresurebox_gold"})
    EXPECT_TRUE(md->FindLottery(l)) << l;
  const MissionNamespace* master = md->FindMission("master");
  ASSERT_TRUE(master);
  for (const char* g : {"DailyActivity", "DailyMission", "Achievements", "Season1", "Season2", "Unlock"})
    EXPECT_TRUE(master->FindGroup(g)) << g;
  EXPECT_LE(master->counters.size(), 30u);
  ASSERT_TRUE(md->FindMission("single"));
  EXPECT_TRUE(md->FindMission("single")->FindGroup("levelClear"));
  const RankingCategory* sp2 = md->FindRanking("SeasonPoint_Season2");
  ASSERT_TRUE(sp2);
  EXPECT_EQ(sp2->npcs.size(), 30u);
  EXPECT_EQ(md->dictionary, (std::vector<std::string>{"agreeTerms", "enteredName", "tutorial", "playChallenge", "playPark"}));
  EXPECT_TRUE(md->FindMold("equips"));
  EXPECT_TRUE(md->FindMold("stages"));
  // The coin store has two real-money packs, so the store initialises.
  int cash = 0;
  // Adds one for each consume action that records a receipt; packs paid for in any other way add
  // nothing.
  for (const auto& s : md->showcases)
    for (const auto& d : s.displayItems)
      for (const auto& a : d.salesItem.consumeActions) cash += a.action == "Gs2Money:RecordReceipt";
  EXPECT_EQ(cash, 2);
}

TEST(SeedContent, ShippedClientPairsAreTheServicesClients) {
  std::ifstream in(pptest::ProjectRoot() / "content/settings.json");
  Json settings = Json::parse(in);
  std::string error;
  auto md = LoadMasterData((pptest::ProjectRoot() / "content/backend").string(), &error);
  ASSERT_TRUE(md) << error;
  for (const char* build : {"live", "debug"}) {
    const Json& c = settings["backend"][build];
    bool found = false;
    // Id and secret must match on the same client. The settings hold the secret itself and the
    // master data only its SHA-256, so the secret is hashed before comparing.
    for (const auto& client : md->backend.clients)
      found |= client.clientId == c["clientId"] && client.secretSha256 == crypto::Sha256Hex(c["clientSecret"].get<std::string>());
    EXPECT_TRUE(found) << build;
  }
  // The client's key id has to be the first in the service's list; a match further down is not
  // enough.
  EXPECT_EQ(settings["backend"]["accountEncryptionKeyId"], md->backend.accountKeyIds[0]);
  EXPECT_EQ(settings["backend"]["stampEncryptionKeyId"], md->backend.stampKeyId);
}

TEST(SeedContent, ValidationNamesTheFileAndPath) {
  TempDir dir;
  // The callback sees each file by name and may edit its JSON before the copy is loaded, so the
  // shipped content stays untouched.
  std::string content = CopyContent(dir.path(), [](const std::string& name, Json& j) {
    if (name == "exchange.json") j["rates"][0]["consumeActions"][0]["request"]["maxValue"] = "#{color}";
  });
  std::string error;
  EXPECT_FALSE(LoadMasterData(content, &error));
  // The message is made of the file name, the JSON path of the value and the reason, compared in
  // full.
  EXPECT_EQ(error, "exchange.json: /rates/0/consumeActions/0/request/maxValue: unknown placeholder #{color}");
  // Uses a directory of its own, apart from the first copy with its bad exchange.json.
  std::string content2 = CopyContent(dir.path() + "/b", [](const std::string& name, Json& j) {
    if (name == "limit.json") j["limits"][0]["resetType"] = "weekly", j["limits"][0]["resetDayOfWeek"] = "monday";
  });
  EXPECT_FALSE(LoadMasterData(content2, &error));
  EXPECT_EQ(error, "limit.json: /limits/0/resetDayOfWeek: weekly resets must be on sunday");
}

TEST(JsonRules, RedactionAndNames) {
  // Secrets are masked at any depth shown here, while the neighbouring keys keep their values.
  Json body = {{"userId", "u"}, {"password", "p"}, {"nested", {{"AccessToken", "t"}, {"receipt", "r"}, {"keep", 1}}}};
  Json r = Redact(body);
  EXPECT_EQ(r["password"], "***");
  EXPECT_EQ(r["nested"]["AccessToken"], "***");
  EXPECT_EQ(r["nested"]["receipt"], "***");
  EXPECT_EQ(r["nested"]["keep"], 1);
  EXPECT_EQ(r["userId"], "u");
  EXPECT_TRUE(IsValidName("gem_red"));
  EXPECT_TRUE(IsValidName("a.b-c_1"));
  EXPECT_FALSE(IsValidName(""));
  // A colon separates the parts of ids such as bk:master:script:AcquireItem, so a name may not
  // contain one.
  EXPECT_FALSE(IsValidName("a:b"));
  EXPECT_FALSE(IsValidName(std::string(129, 'a')));
  // 0 * 10000 + 10 * 100 + 5 = 1005. A text with only two parts gives no value.
  EXPECT_EQ(*ParseVersionText("0.10.5"), 1005);
  EXPECT_FALSE(ParseVersionText("1.2"));
  // One day after the epoch in milliseconds: 24 * 3600 * 1000.
  EXPECT_EQ(*ParseUtcTime("1970-01-02T00:00:00Z"), 86400000);
}

}  // namespace
}  // namespace bktest
