/*
 * Exercises whole-file replacement in a real temporary folder: a write either puts the new content
 * in place or leaves what was there, and can keep the previous content as a backup. Failures are
 * forced by arming a fault that the next write consumes; then the folder listing, the file texts
 * and the log are compared. Setting a bad file aside and the separate results for missing and
 * unreadable paths are covered as well.
 */
#include "engine/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/log.h"
#include "temp_data_folder.h"

namespace engine::testing {
namespace {

class AtomicFileTest : public TempDataFolder {};

TEST_F(AtomicFileTest, WritesReplacesAndLeavesNoTemporaryFiles) {
  const auto file = dir() / "save.data";
  ASSERT_TRUE(AtomicFile::Write(file, "first"));
  ASSERT_TRUE(AtomicFile::Write(file, "second, longer content"));
  EXPECT_EQ(ReadText(file), "second, longer content");
  // The listing is compared whole, so a leftover temporary file under whatever name fails the
  // test.
  EXPECT_EQ(Files(), std::set<std::string>{"save.data"});
}

TEST_F(AtomicFileTest, AppliesTheRequestedMode) {
  const auto file = dir() / "secret";
  ASSERT_TRUE(AtomicFile::Write(file, "x", AtomicWriteOptions{false, 0600}));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct FaultCase {
  const char* name;
  AtomicFile::Fault fault;
  const char* logged;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in place of the
// struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileFaultTest : public AtomicFileTest, public ::testing::WithParamInterface<FaultCase> {};

// The setup leaves version 2 in the file and version 1 in the backup. The failing write asks for a
// backup too, so a backup already moved on to version 2 before the failure would be caught here.
TEST_P(AtomicFileFaultTest, FailedWriteLeavesOldFileAndBackupIntact) {
  const auto file = dir() / "save.data";
  ASSERT_TRUE(AtomicFile::Write(file, "version 1"));
  ASSERT_TRUE(AtomicFile::Write(file, "version 2", AtomicWriteOptions{true}));
  LogCapture log;
  AtomicFile::InjectFaultForTests(GetParam().fault);
  EXPECT_FALSE(AtomicFile::Write(file, std::string(100000, 'n'), AtomicWriteOptions{true}));
  EXPECT_EQ(ReadText(file), "version 2");
  EXPECT_EQ(ReadText(AtomicFile::BackupPath(file)), "version 1");
  EXPECT_EQ(Files(), (std::set<std::string>{"save.data", "save.data.bak"}));
  EXPECT_TRUE(log.Contains(GetParam().logged)) << log.Dump();
  // The fault was one-shot: the next write goes through.
  EXPECT_TRUE(AtomicFile::Write(file, "version 3"));
  EXPECT_EQ(ReadText(file), "version 3");
}

INSTANTIATE_TEST_SUITE_P(Faults, AtomicFileFaultTest,
                         ::testing::Values(FaultCase{"WriteMidway", AtomicFile::Fault::WriteFailsMidway, "write failed"},
                                           FaultCase{"Sync", AtomicFile::Fault::SyncFails, "sync failed"},
                                           FaultCase{"Rename", AtomicFile::Fault::RenameFails, "rename failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, UnwritableFolderFailsWithAClearLog) {
  ASSERT_TRUE(AtomicFile::Write(dir() / "plain", "a file, not a folder"));
  LogCapture log;
  // The parent is a regular file, so this fails even for root, which a folder with its write
  // permission removed would not.
  EXPECT_FALSE(AtomicFile::Write(dir() / "plain" / "inside", "data"));
  EXPECT_TRUE(log.Contains("cannot create a temporary file")) << log.Dump();
}

TEST_F(AtomicFileTest, BackupHoldsThePreviousContent) {
  const auto file = dir() / "save.data";
  ASSERT_TRUE(AtomicFile::Write(file, "v1", AtomicWriteOptions{true}));
  // The first write had nothing to preserve, so no backup exists, not even an empty one.
  EXPECT_EQ(AtomicFile::Read(AtomicFile::BackupPath(file)).status, ReadStatus::Missing);
  ASSERT_TRUE(AtomicFile::Write(file, "v2", AtomicWriteOptions{true}));
  ASSERT_TRUE(AtomicFile::Write(file, "v3", AtomicWriteOptions{true}));
  EXPECT_EQ(ReadText(file), "v3");
  EXPECT_EQ(ReadText(AtomicFile::BackupPath(file)), "v2");
  // Writing without a backup leaves the existing backup alone.
  ASSERT_TRUE(AtomicFile::Write(file, "v4"));
  EXPECT_EQ(ReadText(AtomicFile::BackupPath(file)), "v2");
}

TEST_F(AtomicFileTest, SetAsideNeverOverwrites) {
  const auto file = dir() / "save.data";
  // Same clock reading for every move, so the names collide unless made unique.
  Clock::SetFixed(1700000000000);
  const std::string stamped = "save.data.corrupt-20231114T221320Z";
  ASSERT_TRUE(AtomicFile::Write(dir() / stamped, "already there"));

  ASSERT_TRUE(AtomicFile::Write(file, "bad 1"));
  const auto first = AtomicFile::SetAside(file);
  ASSERT_TRUE(first.has_value());
  // The plain stamped name is taken, so numbering starts at 2; the next move finds -2 taken as
  // well and gets -3.
  EXPECT_EQ(first->filename().string(), stamped + "-2");

  ASSERT_TRUE(AtomicFile::Write(file, "bad 2"));
  const auto second = AtomicFile::SetAside(file);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->filename().string(), stamped + "-3");

  EXPECT_EQ(ReadText(dir() / stamped), "already there");
  EXPECT_EQ(ReadText(*first), "bad 1");
  EXPECT_EQ(ReadText(*second), "bad 2");
  EXPECT_EQ(AtomicFile::Read(file).status, ReadStatus::Missing);
  EXPECT_FALSE(AtomicFile::SetAside(file).has_value());  // nothing left to move
}

TEST_F(AtomicFileTest, ReadReportsMissingAndFailed) {
  EXPECT_EQ(AtomicFile::Read(dir() / "none").status, ReadStatus::Missing);
  // A folder exists but cannot be read as a file, so the status differs from Missing and an error
  // text comes with it.
  const FileContent folder = AtomicFile::Read(dir());
  EXPECT_EQ(folder.status, ReadStatus::Failed);
  EXPECT_FALSE(folder.error.empty());
}

}  // namespace
}  // namespace engine::testing
