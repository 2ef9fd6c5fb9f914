// The user manager over the save store: new save, upgrade, current data, partial saves, the
// record codec's damage handling (each damaged layer of each record leaves that record as a new
// player's, logged, the rest loaded), the fixture written by the independent writer, passwords,
// and interrupted play.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/platform/application.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/crypto.h"
#include "game/core/debug_object.h"
#include "game/playerdata/gzip_compressor.h"
#include "game/playerdata/user_item_condition.h"
#include "game/presentation/input_controls.h"
#include "playerdata_test_support.h"

namespace {

using pdtest::FilesStartingWith;
using pdtest::ReadFile;
using pdtest::WriteFile;
namespace fs = std::filesystem;

// Runs UserManager over the save store, following the five records named here through creation,
// upgrade, damage, recovery from the backup and password protection. A test usually puts a file in
// place first, then calls UserManager::instance(), which opens the store and loads the records.
// Fields edited directly are marked with SetDirty and written by Save, and Restart drops the
// loaded state so that the next instance() reads the disk again. A LogCapture has to exist before
// that first access, because the load messages are written during it.
constexpr const char* kRecordKeys[] = {"userInfo", "userItems", "userGs2", "userPlayStatus", "chatAiData"};

class UserData : public pdtest::PlayerDataTest {
 protected:
  // The decoded JSON of every record value in the file on disk.
  std::map<std::string, std::string> DecodedFile() {
    // A separate store object reads the file afresh, so the result shows what is on disk and not
    // what the running manager holds in memory.
    SaveData::SaveDataBase store(data_.string() + "/", "savedata.data");
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : store.saveDictionary().entries()) {
      // A value that does not decode is passed through as stored, so plain entries beside the
      // encoded records do not stop the walk.
      auto d = BackupUtility::Decode(v, pass());
      out[k] = d ? *d.text : v;
    }
    return out;
  }
  // Goes through SaveData so that the file keeps its valid shape and only the one value is bad.
  // The closing Destroy makes the next access load the changed file. Use it before the manager is
  // made, since a live manager already holds its records.
  void ReplaceStoredValue(const std::string& key, const std::string& value) {
    SaveData::SetString(key, value);
    ASSERT_TRUE(SaveData::Save());
    SaveData::Destroy();
  }
};

TEST_F(UserData, FirstStartMakesANewSaveThatTheFirstSaveFills) {
  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isReady());
  EXPECT_TRUE(log.Contains("Backup 新規作成"));
  // Starting a new save writes an empty store at once, and the records follow only with the first
  // Save.
  EXPECT_EQ(ReadFile(savePath()), "\xEF\xBB\xBF{\"keys\":[],\"values\":[]}");
  // A new player's records.
  EXPECT_EQ(m->info()->playerName, "Player");
  EXPECT_EQ(m->info()->setting.bgmVolume, 1.0f);
  EXPECT_TRUE(m->info()->setting.chatDisplay);
  EXPECT_EQ(m->info()->accessPoint, UserInfo::AccessPoint::Auto);
  EXPECT_EQ(m->items()->currentSkinId, "XlB9nVoG");
  // Four empty slots, not an empty list, so a slot can be set by index.
  EXPECT_EQ(m->items()->equipEmotes, std::vector<std::string>(4));
  EXPECT_TRUE(m->items()->unlockSkins.empty());
  EXPECT_EQ(m->gs2()->identifyID.size(), 8u);
  EXPECT_TRUE(m->gs2()->isNewUser());
  // The new record already counts as changed, so the Save below has something to write without any
  // edit.
  EXPECT_TRUE(m->gs2()->isLocalDirty());

  m->Save();
  SaveData::SaveDataBase onDisk(data_.string() + "/", "savedata.data");
  // The store keeps keys in the order they were first set, so this also fixes the order of
  // writing: tag and version, the five records, then the change flags.
  EXPECT_EQ(onDisk.Keys(), (std::vector<std::string>{"backupKey", "backupVer", "userInfo", "userItems", "userGs2",
                                                      "userPlayStatus", "chatAiData", "dirty"}));
  EXPECT_EQ(onDisk.GetString("backupKey", ""), "KEY002");
  EXPECT_EQ(onDisk.GetString("backupVer", ""), "1.02");
  auto json = DecodedFile();
  // The stored flags are those that hold after the save: the local one is cleared, the server one
  // still set.
  EXPECT_EQ(json["dirty"], "{\"isLocalDirty\":false,\"_isServerDirty\":true}");
  // Base fields first, then each class's in declaration order.
  EXPECT_EQ(json["userInfo"].rfind("{\"dirty\":{\"isLocalDirty\":false,\"_isServerDirty\":true},\"playerName\":\"Player\","
                                   "\"nationalFlag\":\"\",\"setting\":{\"bgmVolume\":1.0,",
                                   0),
            0u)
      << json["userInfo"];
}

TEST_F(UserData, TheManagerIsMadeFromItsTemplate) {
  UserManager* m = UserManager::instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->gameObject()->name(), "userData");
  EXPECT_EQ(m->info()->gameObject()->name(), "userInfo");
  EXPECT_EQ(m->chatAiData()->transform()->parent(), m->transform());
  ASSERT_NE(UserItemCondition::instance(), nullptr);
  EXPECT_EQ(UserItemCondition::instance()->parkTicketId, "It7pRk6e");
  // The static accessors and the manager must hand out the same objects, or an edit made through
  // one would be missed by a save through the other.
  EXPECT_EQ(UserInfo::instance(), m->info());
  EXPECT_EQ(ChatAIData::instance(), m->chatAiData());
}

TEST_F(UserData, AnotherTagStartsANewSaveButKeepsTheOldFileAside) {
  // The store is well formed and its record is properly encoded, but the tag is KEY001 where a
  // save writes KEY002. The name "Old" must therefore not be loaded.
  SaveData::SetString("backupKey", "KEY001");
  SaveData::SetString("userInfo", BackupUtility::Encode("{\"playerName\":\"Old\"}", pass()));
  ASSERT_TRUE(SaveData::Save());
  const std::string old = ReadFile(savePath());
  SaveData::Destroy();

  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  EXPECT_TRUE(m->isReady());
  EXPECT_TRUE(log.Contains("Backup 新規作成"));
  EXPECT_EQ(m->info()->playerName, "Player");
  auto aside = FilesStartingWith(data_, "savedata.data.corrupt");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFile(aside[0]), old);
  EXPECT_EQ(ReadFile(savePath()), "\xEF\xBB\xBF{\"keys\":[],\"values\":[]}");
}

// A file that fails to parse is moved aside on opening; the new save that follows is written
// beside it, never over it.
TEST_F(UserData, AnUnreadableFileIsNeverWrittenOver) {
  WriteKnownSave();
  std::string damaged = ReadFile(savePath());
  // Half of the text cannot be complete JSON, so the store itself fails to parse before any record
  // is decoded.
  damaged.resize(damaged.size() / 2);
  WriteFile(savePath(), damaged);

  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  EXPECT_TRUE(m->isReady());
  EXPECT_TRUE(log.Contains("unreadable save file"));
  m->info()->SetPlayerName("Fresh");
  m->Save();
  auto aside = FilesStartingWith(data_, "savedata.data.corrupt");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFile(aside[0]), damaged);
}

// A save file that is gone or damaged beside a good backup: the player keeps the account the
// backup holds (logged), and the saves that follow never replace that backup with a new player's.
TEST_F(UserData, AMissingOrDamagedSaveIsReadFromItsBackup) {
  // Three ways to lose the file: it is absent, it does not parse, or it parses but lacks the two
  // lists of a store.
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> losses = {
      {"missing", [](const fs::path& file) { fs::remove(file); }},
      {"cut in half",
       [](const fs::path& file) {
         std::string bytes = ReadFile(file);
         WriteFile(file, bytes.substr(0, bytes.size() / 2));
       }},
      {"not a save", [](const fs::path& file) { WriteFile(file, "{\"other\":1}"); }},
  };
  for (const auto& [loss, damage] : losses) {
    SCOPED_TRACE(loss);
    // Clears backups and set-aside copies too, so nothing left from the previous case can answer
    // for this one.
    for (const auto& e : fs::directory_iterator(data_)) fs::remove_all(e.path());
    WriteKnownSave();
    // A second session: its save keeps the first as the backup.
    UserManager::instance()->playStatus()->playData.playCount = 6;
    // Save leaves unmarked records alone, so an edit made directly to a field needs SetDirty
    // before it.
    UserManager::instance()->playStatus()->SetDirty();
    UserManager::instance()->Save();
    Restart();
    damage(savePath());

    engine::LogCapture log;
    UserManager* m = UserManager::instance();
    ASSERT_TRUE(m->isReady());
    EXPECT_TRUE(log.Contains("read its backup")) << log.Dump();
    EXPECT_FALSE(log.Contains("Backup 新規作成"));
    EXPECT_EQ(m->info()->playerName, "Alice");
    EXPECT_EQ(m->gs2()->account.UserId, "user-0042");
    // The known save has a play count of 5 and the second session wrote 6, so reading 5 shows that
    // the values came from the backup.
    EXPECT_EQ(m->playStatus()->playData.playCount, 5);
    // Two saves are needed because a save turns the current file into the backup. If a new
    // player's data were written first, the second save would push it over the good backup.
    for (int play = 7; play <= 8; ++play) {
      m->playStatus()->playData.playCount = play;
      m->playStatus()->SetDirty();
      m->Save();
    }
    Restart();
    EXPECT_EQ(UserManager::instance()->gs2()->account.UserId, "user-0042");
    EXPECT_EQ(UserManager::instance()->playStatus()->playData.playCount, 8);
    // Ends the session before the next pass empties the directory, so that its setup starts with
    // nothing loaded.
    Restart();
  }
}

// When the backup cannot be read either, both files are kept aside and the new player's saves
// write over neither.
TEST_F(UserData, AnUnreadableBackupIsKeptAsideToo) {
  WriteKnownSave();
  WriteFile(savePath(), "{\"keys\":[");
  WriteFile(engine::AtomicFile::BackupPath(savePath()), "{\"keys\":");

  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  ASSERT_TRUE(m->isReady());
  EXPECT_TRUE(log.Contains("is unreadable too")) << log.Dump();
  EXPECT_EQ(m->info()->playerName, "Player");
  // A save can move the current file into the backup's place, so several are made before checking
  // that the damaged copies are still there.
  for (int save = 0; save < 3; ++save) {
    m->info()->SetPlayerName("Fresh" + std::to_string(save));
    m->Save();
  }
  // This prefix does not match the copy of the backup, whose name has ".bak" before ".corrupt", so
  // the two counts are independent.
  EXPECT_EQ(FilesStartingWith(data_, "savedata.data.corrupt").size(), 1u);
  EXPECT_EQ(FilesStartingWith(data_, "savedata.data.bak.corrupt").size(), 1u);
}

// A store emptied on purpose (a new player after a reset) leaves the last backup in place.
TEST_F(UserData, AnEmptiedStoreLeavesTheLastBackupInPlace) {
  WriteKnownSave();
  UserManager::instance()->playStatus()->playData.playCount = 6;
  UserManager::instance()->playStatus()->SetDirty();
  UserManager::instance()->Save();
  // Taken after the save with play count 6, so this backup is the known save with play count 5.
  const std::string backup = ReadFile(engine::AtomicFile::BackupPath(savePath()));
  // Delete empties the file, so the saves that follow replace only an empty store or a new
  // player's. None of those may push the known player out of the backup.
  UserManager::Delete();
  SaveData::Destroy();
  UserManager* m = UserManager::instance();
  for (int save = 0; save < 3; ++save) {
    m->info()->SetPlayerName("Fresh" + std::to_string(save));
    m->Save();
  }
  EXPECT_EQ(ReadFile(engine::AtomicFile::BackupPath(savePath())), backup);
}

TEST_F(UserData, AnOlderVersionIsLoadedThenUpgraded) {
  WriteKnownSave();
  // Only the version differs from the known save. The tag still matches, so the records are loaded
  // and upgraded instead of being replaced.
  SaveData::SetString("backupVer", "1.01");
  ASSERT_TRUE(SaveData::Save());
  SaveData::Destroy();

  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  EXPECT_TRUE(log.Contains("Backup アップグレード"));
  EXPECT_FALSE(log.Contains("Backup 新規作成"));
  EXPECT_EQ(m->info()->playerName, "Alice");
  // The upgrade itself marks the data as changed, which lets the Save below write version 1.02
  // although the player changed nothing.
  EXPECT_TRUE(m->dirty().isLocalDirty);
  m->Save();
  Restart();
  SaveData::SaveDataBase onDisk(data_.string() + "/", "savedata.data");
  EXPECT_EQ(onDisk.GetString("backupVer", ""), "1.02");
}

TEST_F(UserData, CurrentDataIsNotRewrittenByLoadingOrAnIdleSave) {
  WriteKnownSave();
  const std::string before = ReadFile(savePath());
  // With the backup gone, its return would reveal a write even if the main file came out with the
  // same bytes.
  std::filesystem::remove(engine::AtomicFile::BackupPath(savePath()));
  UserManager* m = UserManager::instance();
  EXPECT_EQ(m->info()->playerName, "Alice");
  EXPECT_FALSE(m->dirty().isLocalDirty);
  m->Save();
  EXPECT_EQ(ReadFile(savePath()), before);
  EXPECT_FALSE(std::filesystem::exists(engine::AtomicFile::BackupPath(savePath())));
}

TEST_F(UserData, SavingOneChangedRecordLeavesTheOthersUntouched) {
  WriteKnownSave();
  SaveData::SaveDataBase before(data_.string() + "/", "savedata.data");
  UserManager* m = UserManager::instance();
  m->items()->SetEquipEmote(0, "Em1wAv3e");
  m->items()->SetDirty();
  m->Save();
  SaveData::SaveDataBase after(data_.string() + "/", "savedata.data");
  // The stored text is compared as it stands, without decoding, because an untouched record must
  // keep its exact encoded value.
  for (const char* key : {"userInfo", "userGs2", "userPlayStatus", "chatAiData"})
    EXPECT_EQ(*after.GetJsonString(key), *before.GetJsonString(key)) << key;
  EXPECT_NE(*after.GetJsonString("userItems"), *before.GetJsonString("userItems"));
  Restart();
  EXPECT_EQ(UserManager::instance()->items()->GetEquipEmote(0), "Em1wAv3e");
}

TEST_F(UserData, DeleteEmptiesTheFileAndTheNextAccessStartsANewSave) {
  WriteKnownSave();
  UserManager::instance();
  // Delete drops the instance and writes the empty store itself, with no Save call needed.
  UserManager::Delete();
  EXPECT_FALSE(UserManager::hasInstance());
  EXPECT_EQ(ReadFile(savePath()), "\xEF\xBB\xBF{\"keys\":[],\"values\":[]}");
  engine::LogCapture log;
  EXPECT_EQ(UserManager::instance()->info()->playerName, "Player");
  EXPECT_TRUE(log.Contains("Backup 新規作成"));
}

TEST_F(UserData, DestroyDropsUnsavedChanges) {
  WriteKnownSave();
  UserManager::instance()->info()->SetPlayerName("Unsaved");
  // The new name exists only in memory, so ending the session without Save must bring back the one
  // on disk.
  Restart();
  EXPECT_EQ(UserManager::instance()->info()->playerName, "Alice");
}

// The camera pad reads the player's saved rate, and never makes the user data to read it.
TEST_F(UserData, TheCameraPadReadsTheSavedControlRate) {
  ASSERT_TRUE(InputCtrlSlide::cameraControlRate);
  ASSERT_FALSE(UserManager::hasInstance());
  // With no manager the rate falls back to 1.0, and asking for it must not create one. Once a
  // manager exists, the same call follows its setting, here 0.25.
  EXPECT_FLOAT_EQ(InputCtrlSlide::cameraControlRate(), 1.0f);
  EXPECT_FALSE(UserManager::hasInstance());
  UserManager::instance()->info()->setting.cameraControlRate = 0.25f;
  EXPECT_FLOAT_EQ(InputCtrlSlide::cameraControlRate(), 0.25f);
}

// ---- damaged records -----------------------------------------------------------------------

struct Damage {
  // Goes into the trace, so a failure names the layer that was damaged.
  const char* layer;
  // Builds the whole stored value, given the password that the records are encoded with.
  std::function<std::string(const std::string& pass)> make;
};

// Lists bad values for the steps of decoding, from the outer Base64 down to the types of the JSON
// fields. Each entry keeps the layers outside its own sound, so that decoding gets as far as the
// named step before it fails. Where a text has a name it is "Eve", which neither the known save
// nor a new player uses, so it cannot be mistaken for a proper result.
std::vector<Damage> Damages() {
  // Encrypts the text directly, without the compression and inner Base64 that Encode applies
  // first, so a bad inner layer can sit inside a good frame.
  auto frameOf = [](const std::string& plain, const std::string& pass) { return BackupUtility::Encrypt(plain, pass); };
  return {
      {"outer Base64", [](const std::string&) { return std::string("%%not base64%%"); }},
      {"cipher frame", [](const std::string&) { return engine::Base64Encode(engine::RandomBytes(40)); }},
      {"cipher text", [](const std::string& p) {
         // A sound value is taken back to raw bytes, so the change lands inside the frame and the
         // outer Base64 stays valid when it is applied again.
         auto frame = engine::Base64Decode(BackupUtility::Encode("{\"playerName\":\"Eve\"}", p)).value();
         // The first 64 bytes stay as they were. From there every seventh byte is altered, and XOR
         // with a nonzero value is certain to change it.
         for (std::size_t i = 64; i < frame.size(); i += 7) frame[i] ^= 0xA5;
         return engine::Base64Encode(frame);
       }},
      {"password", [](const std::string&) { return BackupUtility::Encode("{\"playerName\":\"Eve\"}", "Wr0ngPass9"); }},
      {"inner Base64", [frameOf](const std::string& p) { return frameOf("this is not Base64!", p); }},
      {"gzip", [frameOf](const std::string& p) {
         auto gz = GZipCompressor::Compress("{\"playerName\":\"Eve\"}");
         // A gzip stream ends in an eight-byte trailer with a checksum and a length. Cutting six
         // bytes leaves two of them, so the compressed data is whole but its end cannot be
         // verified.
         gz.resize(gz.size() - 6);
         return frameOf(engine::Base64Encode(gz), p);
       }},
      {"JSON text", [](const std::string& p) { return BackupUtility::Encode("{\"playerName\":\"Eve\"", p); }},
      {"JSON root", [](const std::string& p) { return BackupUtility::Encode("[\"Eve\"]", p); }},
      {"field type", [](const std::string& p) {
         // The JSON parses and its root is an object, so the failure comes only when a bool field
         // is given text.
         return BackupUtility::Encode("{\"dirty\":{\"isLocalDirty\":\"yes\"},\"playerName\":\"Eve\"}", p);
       }},
  };
}

// A sound JSON whose one value is out of its field's range.
std::string OutOfRange(const std::string& key) {
  // Each text is valid JSON and gets through the outer layers, so the failure comes from the value
  // itself. For instance, 99999999999 is above 2147483647, the largest signed 32-bit number.
  static const std::map<std::string, std::string> json = {
      {"userInfo", "{\"playerName\":\"Eve\",\"accessPoint\":9}"},
      {"userItems", "{\"items\":[{\"id\":\"It7pRk6e\",\"_count\":99999999999}]}"},
      {"userGs2", "{\"localVersion\":-99999999999}"},
      {"userPlayStatus", "{\"currentGameMode\":42}"},
      {"chatAiData", "{\"chatPresets\":[{\"presetKey\":1,\"json\":\"{}\"}]}"},
  };
  // Throws for a key with no entry, so a record added to the key list without a text here fails
  // the test instead of going unnoticed.
  return json.at(key);
}

// Whether each record holds the known save's values (true) or a new player's (false).
std::map<std::string, bool> Loaded(UserManager* m) {
  // Each record is judged by values that a new player's would not have, such as the name "Alice"
  // where the default is "Player". The map uses the stored key names, so callers can compare each
  // flag with the record they damaged.
  return {{"userInfo", m->info()->playerName == "Alice"},
          {"userItems", m->items()->currentSkinId == "Bk7mQa2L" && !m->items()->unlockSkins.empty()},
          {"userGs2", m->gs2()->account.UserId == "user-0042" && m->gs2()->localVersion == 3},
          {"userPlayStatus", m->playStatus()->playData.playCount == 5},
          {"chatAiData", m->chatAiData()->LoadPreset("gate").has_value()}};
}

TEST_F(UserData, EachDamagedLayerLeavesOnlyThatRecordAsANewPlayersAndIsLogged) {
  WriteKnownSave();
  const std::string known = ReadFile(savePath());
  // The known file with one stored value replaced.
  auto withValue = [&known](const std::string& key, const std::string& value) {
    // The first three bytes are the byte order mark, which is put back when the text is written
    // out again. The ordered type keeps the members as they stood in the file.
    auto j = nlohmann::ordered_json::parse(known.substr(3));
    // The two arrays run in parallel, so the index of the key is also the index of its value.
    for (std::size_t i = 0; i < j["keys"].size(); ++i)
      if (j["keys"][i] == key) j["values"][i] = value;
    return "\xEF\xBB\xBF" + j.dump();
  };
  for (const char* key : kRecordKeys) {
    auto damages = Damages();
    // Added inside the loop because the bad value depends on the record, unlike the damages shared
    // by all of them.
    damages.push_back({"value range", [key](const std::string& p) { return BackupUtility::Encode(OutOfRange(key), p); }});
    bool first = true;
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(key) + ", " + damage.layer);
      // A leftover backup could stand in for the file, and a leftover set-aside copy would spoil
      // the count of one below.
      for (const auto& f : FilesStartingWith(data_, "savedata")) std::filesystem::remove(f);
      const std::string damagedFile = withValue(key, damage.make(pass()));
      WriteFile(savePath(), damagedFile);

      engine::LogCapture log;
      UserManager* m = UserManager::instance();
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(m->isReady());
      // Two messages are expected, both naming the record: one from decoding it and one from the
      // manager that replaced it.
      EXPECT_TRUE(log.Contains(std::string("BackupUtility.Load > ") + key)) << log.Dump();
      EXPECT_TRUE(log.Contains(std::string("UserManager.LoadLocal > ") + key + " was damaged"));
      // Only the damaged record may be a new player's. With userGs2 damaged, its flag must be
      // false and the other four true.
      for (const auto& [record, loaded] : Loaded(m)) EXPECT_EQ(loaded, record != key) << record;
      // A new player's record, not a half-filled one.
      EXPECT_FALSE(m->items()->currentSkinId.empty());
      EXPECT_FALSE(m->gs2()->identifyID.empty());
      // The file as it was read stays aside.
      auto aside = FilesStartingWith(data_, "savedata.data.corrupt");
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(ReadFile(aside[0]), damagedFile);

      // Done once for each record, with the first damage in the list, to cover saving over a
      // damaged value.
      if (first) {
        // The next save replaces the damaged value, so the one after loads cleanly.
        first = false;
        m->Save();
        Restart();
        // A second capture is needed because the first already holds the messages of the damaged
        // load.
        engine::LogCapture again;
        for (const auto& [record, loaded] : Loaded(UserManager::instance())) EXPECT_EQ(loaded, record != key) << record;
        EXPECT_FALSE(again.Contains("BackupUtility.Load"));
      }
      // Drops the manager, so the next pass loads the file it writes instead of finding this
      // instance still alive.
      Restart();
    }
  }
}

TEST_F(UserData, ADamagedChangeFlagRecordIsHarmless) {
  WriteKnownSave();
  // This entry holds only change flags and no player data, so losing it must cost none of the five
  // records.
  ReplaceStoredValue("dirty", "garbage");
  UserManager* m = UserManager::instance();
  EXPECT_TRUE(m->isReady());
  for (const auto& [record, loaded] : Loaded(m)) EXPECT_TRUE(loaded) << record;
}

// ---- the independent writer's fixture --------------------------------------------------------

TEST_F(UserData, TheFixtureWrittenWithLibmcryptReadsBack) {
  std::filesystem::copy_file(pdtest::ProjectRoot() / "tests/fixtures/savedata_fixture.data", savePath());
  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  ASSERT_TRUE(m->isReady());
  EXPECT_FALSE(log.Contains("Backup 新規作成"));
  // Silence here means that every record decoded, so the values below come from the file and not
  // from defaults.
  EXPECT_FALSE(log.Contains("BackupUtility.Load"));

  const UserInfo& info = *m->info();
  EXPECT_EQ(info.playerName, "Fixture Fan");
  EXPECT_EQ(info.nationalFlag, "jp");
  EXPECT_EQ(info.setting.bgmVolume, 0.25f);
  EXPECT_EQ(info.setting.sfxVolume, 0.5f);
  EXPECT_EQ(info.setting.cameraControlRate, 1.5f);
  EXPECT_FALSE(info.setting.chatDisplay);
  EXPECT_EQ(info.accessPoint, UserInfo::AccessPoint::Global);

  UserItems& items = *m->items();
  EXPECT_EQ(items.currentSkinId, "Bk7mQa2L");
  EXPECT_EQ(items.equipEmoteList(), (std::vector<std::string>{"Em1wAv3e", "Em2dNc5e"}));
  EXPECT_EQ(items.equipAcces(), (std::vector<std::string>{"Ac1hAt4x", "Ac5bLn9w"}));
  EXPECT_EQ(items.NbOfItem(items.unlockSkins, "Bk7mQa2L"), 2);
  EXPECT_EQ(items.NbOfItem("It7pRk6e"), 2);
  // The template's ticket id is It7pRk6e, and the fixture holds two of that item, so the condition
  // is met.
  EXPECT_TRUE(UserItemCondition::HasParkTicket());
  EXPECT_EQ(items.acceGroup.GetSelectId("pkRoyal"), "Ac1hAt4x");

  const UserGs2& gs2 = *m->gs2();
  EXPECT_EQ(gs2.userId(), "fixture-user-0001");
  EXPECT_EQ(gs2.account.Password.value(), "fixturePw77");
  // This number is far above the 32-bit range, so it also shows that the field keeps 64 bits on
  // the way through JSON.
  EXPECT_EQ(gs2.account.CreatedAt, 1700000000000);
  // The total agrees with its parts below: 100 paid and 150 free make 250.
  EXPECT_EQ(gs2.coin.value(), 250);
  EXPECT_EQ(gs2.coinBreakdown.Paid, 100);
  EXPECT_EQ(gs2.coinBreakdown.Free, 150);
  EXPECT_EQ(gs2.masterVersion, 12);
  EXPECT_EQ(gs2.versions.photonRegion, 8);

  const UserPlayStatus& play = *m->playStatus();
  EXPECT_EQ(play.playData.playCount, 7);
  EXPECT_TRUE(play.playData.IsViewdReview());
  EXPECT_EQ(play.singlePlayData.level, 4);
  // Stops the test on a wrong size, because the next line indexes the first element.
  ASSERT_EQ(play.sceneTresureList.size(), 1u);
  EXPECT_EQ(play.sceneTresureList[0].tresureboxList.at(0).appearanceName, "chest_gold");
  // A field absent from the stored JSON keeps its default and does not count as damage, so older
  // records still load.
  EXPECT_TRUE(play.challengePlayData.stageHist.empty());  // written before the field existed

  // A missing preset becomes an empty text and fails the comparison, instead of reading an
  // optional that has no value.
  EXPECT_EQ(m->chatAiData()->LoadPreset("staff_gate").value_or(""), "{\"mood\":\"sunny\"}");
}

// ---- passwords -------------------------------------------------------------------------------

TEST_F(UserData, PasswordsNeverReachTheSaveFileOrTheLog) {
  const std::string secret = "S3cret-Pass-8812";
  const std::string takeoverSecret = "T4keover-Pw-0371";
  // Stays open across both sessions, so the searches at the end cover loading as well as saving.
  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  m->gs2()->account.UserId = "u1";
  m->gs2()->account.Password.value(secret);
  m->gs2()->takeover.UserId = "t1";
  m->gs2()->takeover.Password.value(takeoverSecret);
  m->gs2()->SetDirty();
  m->Save();

  // The backup is searched as well, because a save moves the earlier file there.
  const std::string raw = ReadFile(savePath()) + ReadFile(engine::AtomicFile::BackupPath(savePath()));
  EXPECT_EQ(raw.find(secret), std::string::npos);
  // Searching the raw file says little, since the records are compressed and encrypted. The
  // decoded JSON shows how the password field itself was written.
  auto json = DecodedFile();
  EXPECT_EQ(json["userGs2"].find(secret), std::string::npos);
  EXPECT_EQ(json["userGs2"].find(takeoverSecret), std::string::npos);
  // The mark in front of the value shows that the password was stored in protected form and not
  // merely left out.
  EXPECT_NE(json["userGs2"].find("\"Password\":\"pp1:"), std::string::npos);

  Restart();
  UserGs2* gs2 = UserManager::instance()->gs2();
  EXPECT_EQ(gs2->account.Password.value(), secret);
  EXPECT_EQ(gs2->takeover.Password.value(), takeoverSecret);
  EXPECT_EQ(log.Dump().find(secret), std::string::npos);
  EXPECT_EQ(log.Dump().find(takeoverSecret), std::string::npos);
}

TEST_F(UserData, AReadablePasswordIsTakenOverAndWrittenBackProtected) {
  std::filesystem::copy_file(pdtest::ProjectRoot() / "tests/fixtures/savedata_fixture.data", savePath());
  engine::LogCapture log;
  UserManager* m = UserManager::instance();
  // The fixture holds its password in readable form, and loading it marks the data as changed.
  // This is what makes the Save below write the protected form without any edit by the player.
  EXPECT_TRUE(m->dirty().isLocalDirty);
  m->Save();
  EXPECT_EQ(ReadFile(savePath()).find("fixturePw77"), std::string::npos);
  auto json = DecodedFile();
  EXPECT_EQ(json["userGs2"].find("fixturePw77"), std::string::npos);
  EXPECT_EQ(log.Dump().find("fixturePw77"), std::string::npos);
  Restart();
  EXPECT_EQ(UserManager::instance()->gs2()->account.Password.value(), "fixturePw77");
}

TEST_F(UserData, APasswordProtectedOnAnotherInstallationReadsAsEmpty) {
  UserManager* m = UserManager::instance();
  m->gs2()->account.UserId = "u1";
  m->gs2()->account.Password.value("Elsewhere-Pw");
  m->gs2()->SetDirty();
  m->Save();
  Restart();
  // Removed between sessions, so the next load has to open the stored password without the key
  // that protected it.
  std::filesystem::remove(data_ / "credentials.key");  // another installation's key
  engine::LogCapture log;
  UserGs2* gs2 = UserManager::instance()->gs2();
  // Only the password is lost. The record around it still loads, so the account id remains.
  EXPECT_EQ(gs2->account.UserId, "u1");
  EXPECT_TRUE(gs2->account.Password.empty());
  EXPECT_TRUE(log.Contains("could not be unprotected"));
}

TEST_F(UserData, TheKeyReadFailureKeepsThePasswords) {
  UserManager* m = UserManager::instance();
  m->gs2()->account.UserId = "u1";
  m->gs2()->account.Password.value("Acc0unt-Pw-5521");
  m->gs2()->takeover.UserId = "t1";
  m->gs2()->takeover.Password.value("T4keover-Pw-0371");
  m->gs2()->SetDirty();
  m->Save();
  Restart();

  // One run in which the key file cannot be read (a folder in its place), and the record saved.
  const fs::path key = data_ / "credentials.key";
  // The key is moved and not deleted, because the last part of the test needs the same key again.
  const fs::path keyAside = data_ / "credentials.key.aside";
  // The file has to be moved away first, as a directory cannot be created where a file already
  // stands.
  fs::rename(key, keyAside);
  fs::create_directory(key);
  {
    engine::LogCapture log;
    UserGs2* gs2 = UserManager::instance()->gs2();
    EXPECT_TRUE(gs2->account.Password.empty());
    EXPECT_TRUE(log.Contains("could not be unprotected"));
    // Editing another field forces the record to be written while its passwords cannot be opened.
    // The save must carry the protected values over as they were, because writing empty ones would
    // lose both passwords for good.
    gs2->localVersion = 9;
    gs2->SetDirty();
    UserManager::instance()->Save();
  }
  Restart();
  // The directory has to go before the key can take its name again, and both steps must come
  // before the next access, which loads the record and opens its passwords.
  fs::remove(key);
  fs::rename(keyAside, key);

  UserGs2* gs2 = UserManager::instance()->gs2();
  // Reading 9 proves that the record was written during the run without the key, so the passwords
  // below survived that save and do not come from an older file.
  EXPECT_EQ(gs2->localVersion, 9);
  EXPECT_EQ(gs2->account.Password.value(), "Acc0unt-Pw-5521");
  EXPECT_EQ(gs2->takeover.Password.value(), "T4keover-Pw-0371");
}

TEST_F(UserData, ANewPasswordReplacesOneThatCouldNotBeOpened) {
  UserManager* m = UserManager::instance();
  m->gs2()->account.Password.value("Elsewhere-Pw");
  m->gs2()->SetDirty();
  m->Save();
  Restart();
  fs::remove(data_ / "credentials.key");  // another installation's key
  UserGs2* gs2 = UserManager::instance()->gs2();
  ASSERT_TRUE(gs2->account.Password.empty());
  // The counterpart of keeping an unopened value: a password set by the caller must win. If the
  // old protected text were written back instead, the next start would again read an empty
  // password.
  gs2->account.Password.value("Fresh-Pw-2207");
  gs2->SetDirty();
  UserManager::instance()->Save();
  Restart();
  EXPECT_EQ(UserManager::instance()->gs2()->account.Password.value(), "Fresh-Pw-2207");
}

// ---- interrupted play ------------------------------------------------------------------------

TEST_F(UserData, ARunLeftWithoutFocusIsDroppedAtTheNextStart) {
  UserManager* m = UserManager::instance();
  IngameConfig::gameMode = IngameMode::Challenge;
  m->playStatus()->currentGameMode = IngameMode::Challenge;
  m->playStatus()->challengePlayData.stageHist = {"St1aTh1a"};
  m->playStatus()->SavePlayData();
  m->playStatus()->SetDirty();
  m->Save();
  // Sent after the game mode is set, because focus is recorded only while a run is on. Sent
  // earlier, it would leave nothing for the next start to find.
  runtime_->SendApplicationFocus(false);  // sent to the background, then the process ends
  Restart();

  engine::LogCapture log;
  UserPlayStatus* play = UserManager::instance()->playStatus();
  // The run is dropped while the manager loads, so the message is there before any play status
  // call is made.
  EXPECT_TRUE(log.Contains("ResetPlayData"));
  EXPECT_EQ(play->currentGameMode, IngameMode::None);
  EXPECT_TRUE(play->challengePlayData.stageHist.empty());
  EXPECT_FALSE(play->IsPlayData());
}

TEST_F(UserData, ARunEndedInTheForegroundCanBeResumed) {
  UserManager* m = UserManager::instance();
  IngameConfig::gameMode = IngameMode::Challenge;
  m->playStatus()->currentGameMode = IngameMode::Challenge;
  m->playStatus()->SavePlayData();
  m->playStatus()->SetDirty();
  m->Save();
  // No loss of focus comes before this restart, unlike in the case above, so the saved run is kept
  // and still matches its mode.
  Restart();
  EXPECT_TRUE(UserManager::instance()->playStatus()->IsPlayData(IngameMode::Challenge));
}

TEST_F(UserData, FocusIsWrittenOnlyWhileARunIsSaved) {
  UserManager* m = UserManager::instance();
  runtime_->SendApplicationFocus(false);
  runtime_->SendApplicationFocus(true);
  // With no run in progress, neither losing nor regaining focus may leave an entry behind.
  EXPECT_FALSE(engine::Preferences::HasKey("lastPlayFocus"));
  m->playStatus()->currentGameMode = IngameMode::Challenge;
  runtime_->SendApplicationFocus(true);
  EXPECT_EQ(engine::Preferences::GetString("lastPlayFocus"), "true");
  // Quitting during a run records the focus as lost, replacing the "true" written just before.
  runtime_->Quit();
  EXPECT_EQ(engine::Preferences::GetString("lastPlayFocus"), "false");
}

// ---- debug stores ----------------------------------------------------------------------------

TEST_F(UserData, DebugBuildsSwitchStoresByName) {
  UserManager::SetBackupName("alt");
  EXPECT_TRUE(UserManager::GetBackupName().empty());  // a release build ignores it
  // Version 0.9.0 together with these DebugObject values is what lets the name switch take effect,
  // where the same call was ignored a moment ago.
  engine::Application::version("0.9.0");
  DebugObject::_currentVersion = -1;
  DebugObject::_useDebugServer = false;
  UserManager::SetBackupName("alt");
  // The first access comes after the name is set, so the manager opens the "alt" store and the
  // default file is not created.
  UserManager::instance()->info()->SetPlayerName("Tester");
  UserManager::instance()->Save();
  EXPECT_TRUE(std::filesystem::exists(data_ / "savedata.alt.data"));
  EXPECT_FALSE(std::filesystem::exists(savePath()));
  Restart();
  // These settings are static and would outlive the test, so they are put back. The name is
  // cleared while the version is still 0.9.0, because a release build ignores this call.
  UserManager::SetBackupName("");
  engine::Application::version("1.0.0");
  DebugObject::_currentVersion = -1;
  DebugObject::_useDebugServer = true;
  UserManager::currentBackupName.clear();
}

}  // namespace
