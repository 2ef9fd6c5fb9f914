// The five records' own rules: profile and flags, owned items and their counts, the backend
// cache's versions and hashes, play status and chat presets.
#include <gtest/gtest.h>

#include "engine/audio/audio_mixer.h"
#include "engine/core/object_api.h"
#include "engine/math/random.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/backend/core/gs_setting.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/user_item_condition.h"
#include "game/presentation/audio_manager.h"
#include "tests/game/playerdata/playerdata_test_support.h"

namespace {

using Project::Networking::LobbyMainConnect;

// Exercises the player's saved records through the one UserManager: a test changes a record in
// memory and checks the counts, events or dirty marks that follow. The persistence tests add a
// second leg, where they save, restart, and ask for the manager again so that its loading code
// runs on what was written. Time is measured against the fixed pdtest::kNow, which makes expiry
// predictable. Several tests also install shared objects such as a version table, an audio manager
// or a room hub, and these must be in place before the call that reads them.
class Records : public pdtest::PlayerDataTest {
 protected:
  // Asks for the singleton on each call instead of keeping a pointer, so it also works after
  // Restart(). References to records taken before a restart have to be fetched again.
  UserManager* m() { return UserManager::instance(); }
};

// ---- profile -----------------------------------------------------------------------------------

TEST_F(Records, PlayerNamesAreStoredWithoutRichTextTags) {
  std::string seen;
  // The callback writes to a local by reference, so the token is removed before the test returns;
  // the manager could otherwise call into a dead stack frame.
  auto token = m()->info()->onChangePlayerName.Add([&](const std::string& name) { seen = name; });
  m()->info()->SetPlayerName("<color=red>Ki</color><b>ra</b>");
  EXPECT_EQ(m()->info()->playerName, "Kira");
  // Listeners get the stripped name, not the raw input: the four tags go and "Ki" + "ra" remain.
  EXPECT_EQ(seen, "Kira");
  EXPECT_TRUE(m()->info()->dirty.isLocalDirty);
  m()->info()->onChangePlayerName.Remove(token);
}

TEST_F(Records, FlagsComeFromTheAtlasWithNoneFirstAndAsTheFallback) {
  m();  // the manager builds the table when it is made
  const ObjectCollection& flags = CollectionData::instance().flagCollection;
  ASSERT_FALSE(flags.objects.empty());
  EXPECT_EQ(flags.objects.front().id, "none");
  // The sorted range starts at the second entry because "none" is pinned in front; sorted by id it
  // would come after "jp". The emptiness check above is what makes front() and begin() + 1 valid.
  EXPECT_TRUE(std::is_sorted(flags.objects.begin() + 1, flags.objects.end(),
                             [](const auto& a, const auto& b) { return a.id < b.id; }));
  ASSERT_NE(UserInfo::GetFlagIcon("jp"), nullptr);
  EXPECT_EQ(UserInfo::GetFlagIcon("jp")->name, "jp");
  EXPECT_EQ(UserInfo::GetFlagIcon("zz")->name, "none");
  EXPECT_EQ(UserInfo::GetFlagIcon("")->name, "none");
  // Generating again has to rebuild the table, not append to it, so the size stays the same.
  const std::size_t n = flags.objects.size();
  UserInfo::GenerateFlagIcons();
  EXPECT_EQ(CollectionData::instance().flagCollection.objects.size(), n);
}

TEST_F(Records, LoadingTheProfileAppliesItsVolumesToTheAudioManager) {
  m()->info()->setting.bgmVolume = 0.5f;
  m()->info()->setting.sfxVolume = 0.25f;
  // The volumes were written straight into the fields, so the record is marked dirty by hand
  // before the save.
  m()->info()->SetDirty();
  m()->Save();
  Restart();
  // The audio manager and its mixer must exist before UserManager::instance() is called below,
  // because that call loads the profile and pushes the volumes into the mixer.
  engine::SceneObject* audio = engine::SceneObject::Create("AudioManager");
  audio->AddComponent<AudioManager>()->mainMixer = engine::AudioMixer::Load("MainMixer");
  ASSERT_NE(AudioManager::instance(), nullptr);
  ASSERT_NE(AudioManager::instance()->mainMixer, nullptr);
  UserManager::instance();
  // Both expected values fit 80 * (volume - 1): 0.5 gives -40 and 0.25 gives -60. The fallback of
  // 1 can match neither, so a missing mixer parameter fails the test.
  EXPECT_FLOAT_EQ(AudioManager::instance()->mainMixer->GetFloat("TrackVolume").value_or(1), -40.0f);
  EXPECT_FLOAT_EQ(AudioManager::instance()->mainMixer->GetFloat("SFXVolume").value_or(1), -60.0f);
}

// ---- owned items -------------------------------------------------------------------------------

TEST_F(Records, AddingToALiveItemKeepsItsSpentCount) {
  UserItems& items = *m()->items();
  // The values are id, count, expiry and spent count: three held, no expiry, one already spent.
  items.items = {{"It2dRt1c", 3, 0, 1}};
  std::vector<std::string> changed;
  auto token = items.onChangeValue.Add([&](const std::string& id) { changed.push_back(id); });
  const std::int64_t expiry = pdtest::kNow + 3'600'000;
  items.AddItem("It2dRt1c", 2, expiry);
  ASSERT_EQ(items.items.size(), 1u);
  // The count grows to 3 + 2 = 5 while the spent 1 stays, so NbOfItem gives 5 - 1 = 4. The new
  // expiry takes the place of the old 0.
  EXPECT_EQ(items.items[0].count(), 5);
  EXPECT_EQ(items.items[0].consume(), 1);
  EXPECT_EQ(items.items[0].expiresAt(), expiry);
  EXPECT_EQ(items.NbOfItem("It2dRt1c"), 4);
  EXPECT_EQ(changed, std::vector<std::string>{"It2dRt1c"});
  items.onChangeValue.Remove(token);
}

TEST_F(Records, AddingOverAnExpiredRecordReplacesIt) {
  UserItems& items = *m()->items();
  // Expired by the smallest step. The record is still in the list, yet it counts as 0 held.
  items.items = {{"It7pRk6e", 1, pdtest::kNow - 1, 0}};
  EXPECT_EQ(items.NbOfItem("It7pRk6e"), 0);
  items.AddItem("It7pRk6e", 1, 0);
  ASSERT_EQ(items.items.size(), 1u);
  // An expiry of 0 means the item does not run out. Had the old expiry survived the merge, the
  // newly added item would be unusable at once.
  EXPECT_EQ(items.items[0].expiresAt(), 0);
  EXPECT_EQ(items.NbOfItem("It7pRk6e"), 1);
}

TEST_F(Records, SpendingWhatIsNotHeldChangesNothing) {
  UserItems& items = *m()->items();
  // Saving first gives a clean starting state, so a dirty mark found later could only come from
  // ConsumeItem.
  m()->Save();
  int events = 0;
  auto token = items.onChangeValue.Add([&](const std::string&) { ++events; });
  items.ConsumeItem("It8sTm7f", 1);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(items.items.empty());
  EXPECT_FALSE(items.dirty.isLocalDirty);
  items.onChangeValue.Remove(token);
}

TEST_F(Records, SetItemTakesOverTheSpentCountCappedByTheNewCount) {
  UserItems& items = *m()->items();
  items.items = {{"It8sTm7f", 4, 0, 2}};
  // With true, the spent count becomes min(old spent, new count): min(2, 5) = 2 here, then min(2,
  // 1) = 1 in the next call. With false it restarts at 0. The same record is replaced throughout,
  // so the list keeps one entry.
  items.SetItem("It8sTm7f", 5, 0, true);
  EXPECT_EQ(items.items.at(0).consume(), 2);
  items.SetItem("It8sTm7f", 1, 0, true);
  EXPECT_EQ(items.items.at(0).consume(), 1);
  items.SetItem("It8sTm7f", 3, 0, false);
  EXPECT_EQ(items.items.at(0).consume(), 0);
  EXPECT_EQ(items.items.size(), 1u);
}

TEST_F(Records, ImportMirrorsTheBackendAndKeepsLocalSpending) {
  UserItems& items = *m()->items();
  items.items = {{"It8sTm7f", 5, 0, 2}, {"It9tIp8g", 9, 0, 0}};
  // The backend list decides which items exist and their counts, while spending is kept locally:
  // It8sTm7f becomes 6 - 2 = 4, It1gEm0r is new with 3, and It9tIp8g is dropped because the list
  // lacks it. An empty list therefore clears everything.
  items.ImportItems({{"It8sTm7f", 6, 0, 0}, {"It1gEm0r", 3, 0, 0}});
  ASSERT_EQ(items.items.size(), 2u);
  EXPECT_EQ(items.NbOfItem("It8sTm7f"), 4);
  EXPECT_EQ(items.NbOfItem("It1gEm0r"), 3);
  EXPECT_EQ(items.NbOfItem("It9tIp8g"), 0);
  items.ImportItems({});
  EXPECT_TRUE(items.items.empty());
}

TEST_F(Records, CountsFromADamagedFileStayInRange) {
  UserItems& items = *m()->items();
  // A plain count minus spent would be max + 5 and overflow int, so the result has to be clamped.
  // Adding to a full count saturates in the same way.
  items.items = {{"It9tIp8g", std::numeric_limits<int>::max(), 0, -5}};
  EXPECT_EQ(items.NbOfItem("It9tIp8g"), std::numeric_limits<int>::max());
  items.AddItem("It9tIp8g", 10, 0);
  EXPECT_EQ(items.items.at(0).count(), std::numeric_limits<int>::max());
}

TEST_F(Records, EmoteSlots) {
  UserItems& items = *m()->items();
  // Reading a slot outside the list, negative or too high, gives an empty id instead of failing.
  EXPECT_EQ(items.GetEquipEmote(7), "");
  EXPECT_EQ(items.GetEquipEmote(-1), "");
  items.SetEquipEmote(5, "Em2dNc5e");
  // Writing slot 5 grows the list to six entries and leaves slots 0 to 4 empty. equipEmoteList()
  // skips such gaps, and GetEquipEmoteObj() gives null for them.
  EXPECT_EQ(items.equipEmotes.size(), 6u);
  EXPECT_EQ(items.GetEquipEmote(4), "");
  EXPECT_EQ(items.GetEquipEmote(5), "Em2dNc5e");
  EXPECT_EQ(items.equipEmoteList(), std::vector<std::string>{"Em2dNc5e"});
  EXPECT_EQ(items.GetEquipEmoteObj(5), EmoteObj::Find("Em2dNc5e"));
  EXPECT_EQ(items.GetEquipEmoteObj(4), nullptr);
}

TEST_F(Records, AccessoriesAreWornPerSkinOnePerPoint) {
  using PP = AttachmentObj::PartsPoint;
  UserItems& items = *m()->items();
  // The current skin id selects which set of accessories the calls below read and write.
  items.currentSkinId = "XlB9nVoG";
  items.SetEquipAcce(static_cast<int>(PP::Hand), "Ac5bLn9w");
  items.SetEquipAcce(static_cast<int>(PP::Shoulder), "Ac1hAt4x");
  items.SetEquipAcce(static_cast<int>(PP::Shoulder), "Ac2gLs6y");  // replaces the hat
  EXPECT_EQ(items.equipAcces(), (std::vector<std::string>{"Ac5bLn9w", "Ac2gLs6y"}));
  items.currentSkinId = "Bk7mQa2L";
  EXPECT_TRUE(items.equipAcces().empty());
  items.SetEquipAcce(static_cast<int>(PP::Hand), "Ac6fLg3k");
  // An empty id takes off whatever is worn at that point.
  items.SetEquipAcce(static_cast<int>(PP::Hand), "");
  EXPECT_TRUE(items.equipAcces().empty());
  items.currentSkinId = "XlB9nVoG";
  EXPECT_EQ(items.GetEquipAcce(static_cast<int>(PP::Hand)), "Ac5bLn9w");
  items.SetEquipAcce(static_cast<int>(PP::Hand), "NoSuch01");  // unknown accessories are not worn
  // The unknown id does not leave the previous piece in place: Ac5bLn9w is gone from the hand and
  // only the shoulder piece remains.
  EXPECT_EQ(items.equipAcces(), std::vector<std::string>{"Ac2gLs6y"});
}

TEST_F(Records, IntValueReportsEveryWrite) {
  IntValue v;
  int calls = 0;
  auto token = v.onValueChanged.Add([&](int) { ++calls; });
  v.value(0);
  // Writing the value it already has still notifies. The last Add(1) also does, although the sum
  // is held at the int maximum, which makes four calls in all.
  v.value(0);
  v.Add(std::numeric_limits<int>::max());
  v.Add(1);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(v.value(), std::numeric_limits<int>::max());
  v.onValueChanged.Remove(token);
}

// ---- backend cache ----------------------------------------------------------------------------

TEST_F(Records, TextHashIsTheSharedOneOverUtf16Units) {
  EXPECT_EQ(UserGs2::GetTextHash(""), 371857150);
  EXPECT_EQ(UserGs2::GetTextHash("user-0042"), -1926985254);
  EXPECT_EQ(UserGs2::GetTextHash("パーク😀x"), -830947609);  // a surrogate pair is two units
  // The explicit length is needed: built from the bare literal, the string would already end at
  // the zero and the hash's own stop would go untested.
  EXPECT_EQ(UserGs2::GetTextHash(std::string("ab\0cd", 5)), 1093630535);  // stops at a 0 unit
}

TEST_F(Records, DisplayIdsAreStableAndAtLeastEightCharacters) {
  const std::string a = UserGs2::GetDisplayUserId("user-0042", 8);
  EXPECT_GE(a.size(), 8u);
  EXPECT_EQ(a, UserGs2::GetDisplayUserId("user-0042", 8));
  EXPECT_NE(a, UserGs2::GetDisplayUserId("user-0043", 8));
  m()->gs2()->account.UserId = "user-0042";
  EXPECT_EQ(m()->gs2()->displayUserId(), a);
}

TEST_F(Records, VersionQuestions) {
  UserGs2& gs2 = *m()->gs2();
  GsVersion version;
  // The manager reads the served versions through this global pointer to a local object, so it has
  // to be cleared before the test returns.
  GsVersion::SetInstance(&version);
  version.versionData.masterVersion = 12;
  version.versionData.userDataVersion = 34;
  version.versionData.versions.showcase = 3;
  EXPECT_TRUE(gs2.isNewUser());
  EXPECT_TRUE(gs2.isLocalDirty() && gs2.isMasterDirty() && gs2.isDataDirty() && gs2.isVersionsDirty());

  gs2.localVersion = GsSetting::instance().localVersion;
  gs2.masterVersion = 12;
  gs2.userDataVersion = 34;
  // This copies the versions, so raising the served showcase number from 3 to 4 below leaves the
  // cached 3 behind. That marks the showcase and the combined versions question dirty, but not the
  // master data or the lottery.
  gs2.versions = version.versionData.versions;
  EXPECT_FALSE(gs2.isMasterDirty() || gs2.isDataDirty() || gs2.isVersionsDirty() || gs2.isShowcaseDirty());

  version.versionData.versions.showcase = 4;
  EXPECT_TRUE(gs2.isShowcaseDirty());
  EXPECT_TRUE(gs2.isVersionsDirty());
  EXPECT_FALSE(gs2.isMasterDirty());
  EXPECT_FALSE(gs2.isLotteryDirty());
  GsVersion::SetInstance(nullptr);
}

TEST_F(Records, ANewSaveKeepsTakeoverAndMakesAFreshIdentity) {
  UserGs2& gs2 = *m()->gs2();
  gs2.account.UserId = "old-account";
  gs2.takeover.UserId = "takeover-id";
  const std::string oldId = gs2.identifyID;
  gs2.Reset();
  EXPECT_TRUE(gs2.account.UserId.empty());
  EXPECT_EQ(gs2.takeover.UserId, "takeover-id");
  EXPECT_EQ(gs2.identifyID.size(), 8u);
  EXPECT_NE(gs2.identifyID, oldId);
}

// ---- play status and chat ---------------------------------------------------------------------

TEST_F(Records, AdvertisementExemption) {
  UserPlayStatus& play = *m()->playStatus();
  EXPECT_TRUE(play.UpdateAdCounter());
  // The exemption covers one call: the next UpdateAdCounter() returns false and uses it up, and
  // the one after returns true again. A held ticket gives false without it.
  play.ExemptFollowingAds();
  EXPECT_FALSE(play.UpdateAdCounter());
  EXPECT_TRUE(play.UpdateAdCounter());
  m()->items()->AddItem("It6nAd5d", 1, 0);  // the no-ads ticket
  EXPECT_FALSE(play.UpdateAdCounter());
}

TEST_F(Records, ExpiredTreasureEntriesDisappearWhenLoaded) {
  UserPlayStatus& play = *m()->playStatus();
  play.sceneTresureList.push_back({"park_a", pdtest::kNow + 1000, false, {}});
  play.sceneTresureList.push_back({"park_b", 0, true, {{7, true, false, "chest"}}});
  play.SetDirty();
  m()->Save();
  Restart();
  // Expired entries are dropped during loading, so the clock must move before instance() is
  // called. At kNow + 5000, park_a's limit of kNow + 1000 has passed, while park_b's 0 never
  // expires.
  engine::Clock::SetFixed(pdtest::kNow + 5000);
  UserManager* again = UserManager::instance();
  ASSERT_EQ(again->playStatus()->sceneTresureList.size(), 1u);
  EXPECT_EQ(again->playStatus()->sceneTresureList[0].sceneId, "park_b");
  EXPECT_NE(again->playStatus()->sceneTresureList[0].Find(7), nullptr);
  EXPECT_TRUE(again->dirty().isLocalDirty);  // so the next save drops them on disk too
}

TEST_F(Records, AChallengeRunIsSavedAndRestoredWithTheRoom) {
  engine::SceneObject* hub = engine::SceneObject::Create("lobbyMainConnection");
  LobbyMainConnect* room = hub->AddComponent<LobbyMainConnect>();
  ASSERT_EQ(LobbyMainConnect::instance(), room);
  m()->gs2()->account.UserId = "me";
  auto other = std::make_shared<LobbyMainConnect::EntryPlayer>();
  other->userId = "someone";
  auto self = std::make_shared<LobbyMainConnect::EntryPlayer>();
  self->userId = "me";
  self->index = 0;
  self->IsAlive = false;
  self->scoreStatus.lastScore = 77;
  // The local player stands second, so the entry has to be found by user id and not by position.
  room->entryPlayers = {other, self};
  room->roomStatus.stageHist = {"St1aTh1a", "St4sUr1d"};
  IngameConfig::gameMode = IngameMode::Challenge;
  engine::Random::InitState(99);
  const auto state = engine::Random::state();
  m()->playStatus()->SavePlayData();
  EXPECT_EQ(m()->playStatus()->currentGameMode, IngameMode::Challenge);
  EXPECT_TRUE(m()->playStatus()->isNoAbnormalityInPlay());

  // The entry is reset in place: the hub keeps the one it found for the local player.
  *self = LobbyMainConnect::EntryPlayer{};
  self->userId = "me";
  room->roomStatus = {};
  // A different seed makes sure that the state compared below was restored by LoadPlayData() and
  // not simply left over.
  engine::Random::InitState(5);
  m()->playStatus()->LoadPlayData();
  EXPECT_EQ(room->roomStatus.stageHist.size(), 2u);
  // Nothing here sets roundCount; the expected 2 matches the two stages in the history.
  EXPECT_EQ(room->roomStatus.roundCount, 2);
  EXPECT_EQ(self->scoreStatus.lastScore, 77);
  EXPECT_FALSE(self->IsAlive);
  EXPECT_EQ(other->scoreStatus.lastScore, 0);
  EXPECT_EQ(engine::Random::state(), state);
  engine::DestroyImmediate(hub);
  EXPECT_FALSE(LobbyMainConnect::hasInstance());
}

TEST_F(Records, ChatPresets) {
  ChatAIData& chat = *m()->chatAiData();
  EXPECT_FALSE(chat.LoadPreset("gate").has_value());
  chat.SavePreset("gate", "{\"a\":1}");
  chat.SavePreset("shop", "{}");
  // Saving under a known key overwrites that preset in place, so there are still two and "gate"
  // stays first.
  chat.SavePreset("gate", "{\"a\":2}");
  ASSERT_EQ(chat.chatPresets.size(), 2u);
  EXPECT_EQ(chat.chatPresets[0].presetKey, "gate");
  EXPECT_EQ(chat.LoadPreset("gate").value(), "{\"a\":2}");
  chat.ResetPreset();
  EXPECT_TRUE(chat.chatPresets.empty());
}

TEST_F(Records, SpendingChatStaminaWritesTheSaveAtOnce) {
  m()->items()->AddItem("It8sTm7f", 3, 0);
  m()->Save();
  EXPECT_EQ(m()->chatAiData()->chatStamina(), 3);
  EXPECT_TRUE(m()->chatAiData()->IsChatAvailable());
  // No Save() follows, so the 3 - 1 = 2 seen after the restart proves that spending wrote the file
  // itself. Chat stamina is the held count of It8sTm7f.
  m()->chatAiData()->ConsumeChatStamina(1);
  Restart();
  EXPECT_EQ(UserManager::instance()->chatAiData()->chatStamina(), 2);
}

}  // namespace
