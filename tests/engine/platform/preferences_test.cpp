/*
 * Exercises the preference store through its in-memory values and the prefs.json behind them.
 * Setters and deletions change memory, Save writes the file and Reload replaces memory with what
 * the file holds, so most tests are built from that cycle. Several write the file directly to see
 * how damaged, foreign or out-of-range content is read, and one makes a write fail on purpose.
 */
#include "engine/platform/preferences.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "temp_data_folder.h"

namespace engine::testing {
namespace {

class PreferencesTest : public TempDataFolder {
 protected:
  std::filesystem::path PrefsFile() const { return dir() / "prefs.json"; }
};

TEST_F(PreferencesTest, ValuesSurviveSaveAndReload) {
  Preferences::SetString("localization", "Japanese");
  Preferences::SetInt("instanceCount", 3);
  Preferences::SetFloat("volume", 0.25f);
  Preferences::SetString("lastPlayFocus", "true");
  Preferences::Save();
  Preferences::Reload();
  EXPECT_EQ(Preferences::GetString("localization"), "Japanese");
  EXPECT_EQ(Preferences::GetInt("instanceCount"), 3);
  EXPECT_FLOAT_EQ(Preferences::GetFloat("volume"), 0.25f);
  EXPECT_TRUE(Preferences::HasKey("lastPlayFocus"));
  // Reads the file itself, past the store, to fix its format: a JSON object with integers kept as
  // numbers.
  const auto json = nlohmann::json::parse(ReadText(PrefsFile()));
  EXPECT_EQ(json["instanceCount"], 3);
}

TEST_F(PreferencesTest, UnsavedChangesStayInMemoryOnly) {
  Preferences::SetInt("instanceCount", 1);
  Preferences::Save();
  Preferences::SetInt("instanceCount", 2);
  Preferences::DeleteAll();
  EXPECT_FALSE(Preferences::HasKey("instanceCount"));
  // Neither the 2 nor the DeleteAll was saved, so the reload brings back the 1 from the file. The
  // second half shows that a deletion lasts once it is followed by Save.
  Preferences::Reload();
  EXPECT_EQ(Preferences::GetInt("instanceCount"), 1);
  Preferences::DeleteKey("instanceCount");
  Preferences::Save();
  Preferences::Reload();
  EXPECT_FALSE(Preferences::HasKey("instanceCount"));
}

TEST_F(PreferencesTest, ValuesKeepTheirType) {
  Preferences::SetString("s", "12");
  Preferences::SetInt("i", 7);
  Preferences::SetFloat("f", 1.5f);
  // A string of digits is not parsed and 1.5 is not cut to 1; such reads give the caller's
  // default. An integer read as a float is converted, as 7 to 7.0 below.
  EXPECT_EQ(Preferences::GetInt("s", -1), -1);
  EXPECT_EQ(Preferences::GetString("i", "none"), "none");
  EXPECT_EQ(Preferences::GetInt("f", -1), -1);
  EXPECT_FLOAT_EQ(Preferences::GetFloat("i"), 7.0f);
  EXPECT_EQ(Preferences::GetString("missing", "dflt"), "dflt");
  EXPECT_EQ(Preferences::GetInt("missing", 42), 42);
}

struct CorruptCase {
  const char* name;
  std::string content;
};

// gtest calls this to print the parameter; without it the struct would be dumped as raw bytes.
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class PreferencesCorruptTest : public PreferencesTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(PreferencesCorruptTest, CorruptFileIsSetAsideAndPrefsStartEmpty) {
  ASSERT_TRUE(AtomicFile::Write(PrefsFile(), GetParam().content));
  LogCapture log;
  Preferences::Reload();
  EXPECT_FALSE(Preferences::HasKey("a"));
  EXPECT_TRUE(log.Contains("Preferences.Load")) << log.Dump();
  const auto files = Files();
  // Exactly one file means the bad one was renamed, not copied, and that no new prefs.json is
  // written before the next Save.
  ASSERT_EQ(files.size(), 1u);
  const std::string asideName = *files.begin();
  EXPECT_TRUE(asideName.starts_with("prefs.json.corrupt-")) << asideName;

  Preferences::SetString("a", "fresh");
  Preferences::Save();
  EXPECT_EQ(ReadText(dir() / asideName), GetParam().content);  // the bad file is kept as it was
  Preferences::Reload();
  EXPECT_EQ(Preferences::GetString("a"), "fresh");
}

// The binary case passes its length, 4, because it starts with a zero byte: built from a plain C
// string it would be empty and repeat the case before it. The lambda turns each name into the
// test's suffix, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Files, PreferencesCorruptTest,
                         ::testing::Values(CorruptCase{"Truncated", "{\"a\": \"x"},
                                           CorruptCase{"NotAnObject", "[1, 2, 3]"},
                                           CorruptCase{"Empty", ""},
                                           CorruptCase{"Binary", std::string("\x00\xff\xfe{", 4)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, EntriesOfOtherTypesAreIgnored) {
  ASSERT_TRUE(AtomicFile::Write(PrefsFile(), R"({"flag": true, "list": [1], "name": "x", "n": 5})"));
  LogCapture log;
  Preferences::Reload();
  // Unsupported entries are skipped one by one with a log line, and their neighbours still load.
  EXPECT_FALSE(Preferences::HasKey("flag"));
  EXPECT_FALSE(Preferences::HasKey("list"));
  EXPECT_EQ(Preferences::GetString("name"), "x");
  EXPECT_EQ(Preferences::GetInt("n"), 5);
  EXPECT_TRUE(log.Contains("ignoring \"flag\""));
}

TEST_F(PreferencesTest, OutOfRangeIntegerReadsAsDefault) {
  // The values are 2^32 and -2^32, whose low 32 bits are zero. Plain truncation would read 0, so
  // getting -1 proves the range is checked.
  ASSERT_TRUE(AtomicFile::Write(PrefsFile(), R"({"big": 4294967296, "neg": -4294967296})"));
  Preferences::Reload();
  EXPECT_EQ(Preferences::GetInt("big", -1), -1);
  EXPECT_EQ(Preferences::GetInt("neg", -1), -1);
}

TEST_F(PreferencesTest, FailedSaveKeepsChangesForTheNextSave) {
  Preferences::SetString("k", "v");
  // The fault hits one write: the second Save below succeeds without it being cleared.
  AtomicFile::InjectFaultForTests(AtomicFile::Fault::SyncFails);
  LogCapture log;
  Preferences::Save();
  EXPECT_TRUE(log.Contains("Preferences.Save"));
  // A failed save leaves nothing under the real name, not even a partial file.
  EXPECT_EQ(AtomicFile::Read(PrefsFile()).status, ReadStatus::Missing);
  Preferences::Save();
  Preferences::Reload();
  EXPECT_EQ(Preferences::GetString("k"), "v");
}

TEST_F(PreferencesTest, InvalidUtf8IsStoredWithoutFailingTheSave) {
  // The literal is split so that the b is not read as a further hex digit of the escape. The test
  // requires the key to survive, not the exact text.
  Preferences::SetString("bad", std::string("a\xff" "b"));
  Preferences::Save();
  Preferences::Reload();
  EXPECT_TRUE(Preferences::HasKey("bad"));
}

}  // namespace
}  // namespace engine::testing
