// The save store: the file's shape, the map in memory, the key check, atomic writes with a kept
// backup, unreadable files set aside, and the store name.
#include <gtest/gtest.h>

#include "engine/platform/atomic_file.h"
#include "playerdata_test_support.h"

namespace {

using pdtest::FilesStartingWith;
using pdtest::ReadFile;
using pdtest::WriteFile;

// Exercises the static SaveData store against a real file in the fixture's directory, checking
// both the values read back and the exact bytes written. Changes go to a map in memory and reach
// the disk through Save, while Destroy drops the map so that the next access reads the file again.
// A test that changes the file therefore has to do so before the store is opened, or call Destroy
// first. Log messages are caught by a LogCapture made before the call that should log.
class SaveStore : public pdtest::PlayerDataTest {};

// Reading opens the store without creating a file. The first Save writes one even with no entries:
// the three bytes of the byte order mark, then two empty arrays.
TEST_F(SaveStore, NoFileMeansAnEmptyStoreAndSaveWritesEmptyArrays) {
  EXPECT_EQ(SaveData::GetString("backupKey", ""), "");
  EXPECT_FALSE(SaveData::ContainsKey("backupKey"));
  EXPECT_FALSE(std::filesystem::exists(savePath()));
  ASSERT_TRUE(SaveData::Save());
  EXPECT_EQ(ReadFile(savePath()), "\xEF\xBB\xBF{\"keys\":[],\"values\":[]}");
}

TEST_F(SaveStore, WritesKeysAndValuesInOrderWithAByteOrderMark) {
  SaveData::SetString("b", "2");
  SaveData::SetString("a", "1");
  SaveData::SetString("b", "3");  // replaces, keeps its place
  // Numbers share the values array as text, so -7 is stored as "-7" and 0.5f as "0.5".
  SaveData::SetInt("n", -7);
  SaveData::SetFloat("f", 0.5f);
  ASSERT_TRUE(SaveData::Save());
  EXPECT_EQ(ReadFile(savePath()),
            "\xEF\xBB\xBF{\"keys\":[\"b\",\"a\",\"n\",\"f\"],\"values\":[\"3\",\"1\",\"-7\",\"0.5\"]}");
  EXPECT_EQ(SaveData::Keys(), (std::vector<std::string>{"b", "a", "n", "f"}));
}

TEST_F(SaveStore, EmptyKeyIsRefusedAndChangesNothing) {
  engine::LogCapture log;
  EXPECT_FALSE(SaveData::SetString("", "x"));
  EXPECT_FALSE(SaveData::SetInt("", 1));
  EXPECT_EQ(SaveData::GetString("", "dflt"), "dflt");
  EXPECT_FALSE(SaveData::Remove(""));
  EXPECT_TRUE(SaveData::Keys().empty());
  // One message for each refused call above: two setters, the getter and Remove.
  EXPECT_EQ(log.Count("invalid key!!"), 4u);
  log.Clear();
  EXPECT_FALSE(SaveData::ContainsKey(""));  // no key check here
  EXPECT_FALSE(log.Contains("invalid key!!"));
}

TEST_F(SaveStore, NumbersThatDoNotParseReadAsZeroNotTheDefault) {
  SaveData::SetString("n", "12abc");
  SaveData::SetString("f", "nan");
  SaveData::SetString("ok", "42");
  // The default answers only for an absent key. "12abc" is present but not wholly a number, so it
  // reads as 0, neither the default 9 nor a partial 12.
  EXPECT_EQ(SaveData::GetInt("n", 9), 0);
  EXPECT_EQ(SaveData::GetFloat("f", 9.0f), 0.0f);
  EXPECT_EQ(SaveData::GetInt("ok", 9), 42);
  EXPECT_EQ(SaveData::GetInt("absent", 9), 9);
}

TEST_F(SaveStore, ChangesReachTheDiskOnlyOnSave) {
  SaveData::SetString("k", "old");
  ASSERT_TRUE(SaveData::Save());
  SaveData::SetString("k", "new");
  // Dropping the map loses the unsaved "new", so the next read loads "old" from the file.
  SaveData::Destroy();
  EXPECT_EQ(SaveData::GetString("k"), "old");
  SaveData::Clear();
  EXPECT_TRUE(SaveData::Keys().empty());
  SaveData::Destroy();
  EXPECT_EQ(SaveData::GetString("k"), "old");  // Clear without Save leaves the file
}

TEST_F(SaveStore, ExtraKeysWithoutValuesAreIgnoredAndBothListsAreReadWithoutBom) {
  // Keys and values pair up by index, and "c" at index 2 has no partner.
  WriteFile(savePath(), "{\"keys\":[\"a\",\"b\",\"c\"],\"values\":[\"1\",\"2\"]}");
  EXPECT_EQ(SaveData::Keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SaveData::GetString("b"), "2");
  EXPECT_FALSE(SaveData::ContainsKey("c"));
}

TEST_F(SaveStore, BlankFileIsAnEmptyStore) {
  WriteFile(savePath(), "\xEF\xBB\xBF  \n");
  EXPECT_TRUE(SaveData::Keys().empty());
  // A byte order mark followed by white space counts as empty, not as damage, so no copy is set
  // aside.
  EXPECT_TRUE(FilesStartingWith(data_, "savedata.data.corrupt").empty());
}

// Anything that is not the store's shape is kept beside the save before the store starts empty,
// so the next save cannot destroy it.
TEST_F(SaveStore, UnreadableFilesAreSetAsideNeverOverwritten) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{\"keys\":[\"backupKey\""},
      {"not an object", "[\"backupKey\"]"},
      {"keys not an array", "{\"keys\":\"backupKey\",\"values\":[]}"},
      {"a key that is not text", "{\"keys\":[1],\"values\":[\"x\"]}"},
      {"values missing", "{\"keys\":[\"backupKey\"],\"valuez\":[\"KEY002\"]}"},
      {"bad UTF-8", "{\"keys\":[\"\xff\xfe\"],\"values\":[\"x\"]}"},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    // Without this the store loaded for the previous case would answer, and the new bytes would
    // never be read.
    SaveData::Destroy();
    // The prefix also matches the set-aside copies, so the count of one below belongs to this case
    // alone.
    for (const auto& f : FilesStartingWith(data_, "savedata.data")) std::filesystem::remove(f);
    WriteFile(savePath(), bytes);
    engine::LogCapture log;
    // This first access loads the file, which is when it is logged and set aside.
    EXPECT_TRUE(SaveData::Keys().empty());
    EXPECT_TRUE(log.Contains("SaveData.Load > unreadable save file"));
    auto aside = FilesStartingWith(data_, "savedata.data.corrupt");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), bytes);
    SaveData::SetString("backupKey", "KEY002");
    ASSERT_TRUE(SaveData::Save());
    EXPECT_EQ(ReadFile(aside[0]), bytes);
  }
}

TEST_F(SaveStore, SaveKeepsThePreviousFileAsBackup) {
  SaveData::SetString("k", "first");
  ASSERT_TRUE(SaveData::Save());
  const std::string first = ReadFile(savePath());
  SaveData::SetString("k", "second");
  ASSERT_TRUE(SaveData::Save());
  EXPECT_EQ(ReadFile(engine::AtomicFile::BackupPath(savePath())), first);
  EXPECT_NE(ReadFile(savePath()).find("second"), std::string::npos);
  EXPECT_TRUE(FilesStartingWith(data_, ".savedata").empty());  // no temporary left behind
}

TEST_F(SaveStore, AFailedWriteLeavesTheOldFileWhole) {
  SaveData::SetString("k", "kept");
  ASSERT_TRUE(SaveData::Save());
  const std::string before = ReadFile(savePath());
  // Whichever step fails, the caller must see the same result: Save returns false, a message is
  // logged and the old bytes are intact.
  for (auto fault : {engine::AtomicFile::Fault::WriteFailsMidway, engine::AtomicFile::Fault::SyncFails,
                     engine::AtomicFile::Fault::RenameFails}) {
    SaveData::SetString("k", std::string(10000, 'n'));
    engine::AtomicFile::InjectFaultForTests(fault);
    engine::LogCapture log;
    EXPECT_FALSE(SaveData::Save());
    EXPECT_TRUE(log.Contains("SaveData.Save > could not write"));
    EXPECT_EQ(ReadFile(savePath()), before);
  }
  // The fault is set without an object, so it could otherwise carry over into later saves.
  engine::AtomicFile::InjectFaultForTests(engine::AtomicFile::Fault::None);
}

TEST_F(SaveStore, NamedStoresLiveInTheirOwnFiles) {
  SaveData::SetString("who", "main");
  ASSERT_TRUE(SaveData::Save());
  // The store is closed before the name changes, so the next access opens one under the new name.
  // With "dev" the file becomes savedata.dev.data, and with an empty name savedata.data again.
  SaveData::Destroy();
  SaveData::savedataName = "dev";
  SaveData::SetString("who", "dev");
  ASSERT_TRUE(SaveData::Save());
  EXPECT_TRUE(std::filesystem::exists(data_ / "savedata.dev.data"));
  SaveData::Destroy();
  SaveData::savedataName.clear();
  EXPECT_EQ(SaveData::GetString("who"), "main");
  EXPECT_EQ(SaveData::Store().fileName(), "savedata.data");
}

}  // namespace
