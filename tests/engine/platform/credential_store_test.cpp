/*
 * Tests the secret store in a real data folder that holds two files, a sealed store and the key
 * that opens it. Secrets go in and out by name, or through Protect and Unprotect as text that a
 * caller keeps elsewhere. Several tests damage, remove or expose these files between calls, then
 * check what later calls return, log and leave on disk. Content that cannot be opened comes back
 * as nullopt, and a store in that state is moved away so that a new one can start.
 */
#include "engine/platform/credential_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/log.h"
#include "engine/platform/crypto.h"
#include "temp_data_folder.h"

namespace engine::testing {
namespace {

class CredentialStoreTest : public TempDataFolder {
 protected:
  // True when any file of the data folder holds `needle` as raw bytes or as Base64.
  bool AnyFileContains(std::string_view needle) const {
    const std::string b64 = Base64Encode(AsBytes(needle));
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir())) {
      if (!e.is_regular_file()) continue;
      const std::string data = ReadText(e.path());
      if (data.find(needle) != std::string::npos || data.find(b64) != std::string::npos) return true;
    }
    return false;
  }
  // Returns 0 when stat fails, so a missing file fails a comparison with 0600.
  unsigned Mode(std::string_view name) const {
    struct stat st {};
    if (::stat((dir() / std::string(name)).c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
  }
};

TEST_F(CredentialStoreTest, StoreLoadDeleteRoundTrip) {
  ASSERT_TRUE(CredentialStore::Store("account.password", "Pa55-word!"));
  // The length is given because the bytes include a NUL; built from the literal alone, the string
  // would end after `bin`.
  ASSERT_TRUE(CredentialStore::Store("takeover.password", std::string("bin\0ary\xff", 8)));
  EXPECT_EQ(CredentialStore::Load("account.password"), "Pa55-word!");
  EXPECT_EQ(CredentialStore::Load("takeover.password"), std::string("bin\0ary\xff", 8));
  EXPECT_EQ(CredentialStore::Load("absent"), std::nullopt);

  ASSERT_TRUE(CredentialStore::Store("account.password", "changed"));
  EXPECT_EQ(CredentialStore::Load("account.password"), "changed");
  EXPECT_TRUE(CredentialStore::Delete("account.password"));
  EXPECT_FALSE(CredentialStore::Delete("account.password"));
  EXPECT_FALSE(CredentialStore::Contains("account.password"));
  EXPECT_TRUE(CredentialStore::Contains("takeover.password"));
}

TEST_F(CredentialStoreTest, SecretNeverAppearsInFilesOrLogs) {
  const std::string secret = "correct-horse-battery-staple-7731";
  LogCapture log;
  ASSERT_TRUE(CredentialStore::Store("account.password", secret));
  const auto sealed = CredentialStore::Protect(secret);
  ASSERT_TRUE(sealed.has_value());
  Preferences::SetString("record", *sealed);  // a record carrying only the protected form
  Preferences::Save();
  // Loading the secret first proves it was really stored; without that, the searches below could
  // pass simply because nothing was written.
  ASSERT_EQ(CredentialStore::Load("account.password"), secret);
  EXPECT_FALSE(AnyFileContains(secret));
  EXPECT_EQ(log.Dump().find(secret), std::string::npos);
  EXPECT_EQ(Mode(CredentialStore::kStoreFile), 0600u);
  EXPECT_EQ(Mode(CredentialStore::kKeyFile), 0600u);
}

TEST_F(CredentialStoreTest, CorruptStoreIsSetAsideAndStartsEmpty) {
  ASSERT_TRUE(CredentialStore::Store("a", "1"));
  const auto store = dir() / std::string(CredentialStore::kStoreFile);
  std::string data = ReadText(store);
  data[data.size() / 2] ^= 0x40;  // one flipped bit fails authentication
  // Written back with 0600 so that the flipped bit is the sole change and the handling of loose
  // permissions stays out of this test.
  ASSERT_TRUE(AtomicFile::Write(store, data, AtomicWriteOptions{false, 0600}));
  LogCapture log;
  EXPECT_EQ(CredentialStore::Load("a"), std::nullopt);
  EXPECT_TRUE(log.Contains("setting it aside")) << log.Dump();
  bool asideFound = false;
  // The rest of the name is a time stamp, so just the prefix is matched.
  for (const auto& name : Files()) asideFound |= name.starts_with("credentials.bin.corrupt-");
  EXPECT_TRUE(asideFound);
  ASSERT_TRUE(CredentialStore::Store("b", "2"));
  EXPECT_EQ(CredentialStore::Load("b"), "2");
}

TEST_F(CredentialStoreTest, LostKeyFileMeansTheOldStoreIsSetAside) {
  ASSERT_TRUE(CredentialStore::Store("a", "1"));
  std::filesystem::remove(dir() / std::string(CredentialStore::kKeyFile));
  // With the key gone the read gives nothing. It is the next Store that makes a new key and
  // reports the old file, so the log is captured from there.
  EXPECT_EQ(CredentialStore::Load("a"), std::nullopt);
  LogCapture log;
  ASSERT_TRUE(CredentialStore::Store("b", "2"));  // makes a new key; the old store cannot open
  EXPECT_TRUE(log.Contains("cannot be opened"));
  EXPECT_EQ(CredentialStore::Load("b"), "2");
  EXPECT_EQ(CredentialStore::Load("a"), std::nullopt);
}

TEST_F(CredentialStoreTest, LoosenedPermissionsAreRestricted) {
  ASSERT_TRUE(CredentialStore::Store("a", "1"));
  ::chmod((dir() / std::string(CredentialStore::kStoreFile)).c_str(), 0644);
  LogCapture log;
  // The loose mode does not cost the secret: the load still succeeds, and the same call tightens
  // the file back to 0600.
  EXPECT_EQ(CredentialStore::Load("a"), "1");
  EXPECT_EQ(Mode(CredentialStore::kStoreFile), 0600u);
  EXPECT_TRUE(log.Contains("readable by others"));
}

TEST_F(CredentialStoreTest, ProtectedFormIsBoundToThisInstallation) {
  const auto a = CredentialStore::Protect("pw");
  const auto b = CredentialStore::Protect("pw");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);  // fresh nonce each time
  EXPECT_TRUE(CredentialStore::IsProtected(*a));
  EXPECT_EQ(CredentialStore::Unprotect(*a), "pw");

  std::string tampered = *a;
  // Choosing between two letters guarantees a change whatever character was there.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(CredentialStore::Unprotect(tampered), std::nullopt);
  for (const char* bad : {"", "pw", "pp1:", "pp1:!!!!", "pp1:AAAA"}) {
    EXPECT_EQ(CredentialStore::Unprotect(bad), std::nullopt) << bad;
  }

  // Another installation (another data folder, another key) cannot read it.
  {
    pptest::TempFolder other("pp-platform");
    DataFolder::SetPath(other.path());
    EXPECT_EQ(CredentialStore::Unprotect(*a), std::nullopt);
    // Protect working here shows that the nullopt above comes from the different key, not from an
    // unusable folder.
    EXPECT_TRUE(CredentialStore::Protect("x").has_value());
    // Must happen before `other` is destroyed at the end of the block, or the data folder would
    // point at a removed path.
    DataFolder::SetPath(dir());
  }
  EXPECT_EQ(CredentialStore::Unprotect(*a), "pw");
}

}  // namespace
}  // namespace engine::testing
