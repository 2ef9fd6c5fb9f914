/*
 * Checks the small text and hash helpers as pure functions, with no runtime or scene. StringHash
 * is compared with the engine's own name hash, and its equality rests on the hash alone, so an
 * object set from a bare number equals one built from text. The quote and tag strippers are run on
 * edge cases where the text must come back unchanged. The AddHash expectations are worked out by
 * hand, so a change in the bit mixing shows up as a failure.
 */
#include <gtest/gtest.h>

#include "engine/core/name_hash.h"
#include "game/core/hash_helper.h"
#include "game/core/string_hash.h"
#include "game/core/string_helper.h"

namespace {

TEST(StringHash, EmptyTextIsEmptyAndEqualsEmpty) {
  const StringHash empty("");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.hash(), 0);
  EXPECT_TRUE(empty == StringHash());
  EXPECT_TRUE(empty == "");
  // The cast selects the comparison with a C string; a null one counts as empty text.
  EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
  EXPECT_FALSE(empty == "player");
}

TEST(StringHash, UsesTheEngineNameHash) {
  StringHash h("selfPlayer");
  EXPECT_EQ(h.hash(), engine::NameHash("selfPlayer"));
  EXPECT_EQ(StringHash::GetHash("selfPlayer"), engine::NameHash("selfPlayer"));
  EXPECT_TRUE(h == "selfPlayer");
  EXPECT_TRUE(h != "player");
  EXPECT_EQ(h.GetHashCode(), h.hash());

  StringHash byHash;
  // Setting by number stores the hash without any text, so value() stays empty.
  byHash.Set(h.hash());
  EXPECT_TRUE(byHash.value().empty());
  EXPECT_TRUE(byHash == h);  // equality is by hash only
  EXPECT_TRUE(byHash.Equals(h));

  StringHash copy;
  copy.Set(h);
  EXPECT_EQ(copy.value(), "selfPlayer");

  // Read from a record, the hash comes from the text, whatever hash was stored.
  StringHash read;
  const auto errors = engine::ReadRecord(engine::Json{{"_stringValue", "monster"}, {"_hash", 12345}}, read);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(read.value(), "monster");
  EXPECT_EQ(read.hash(), StringHash::GetHash("monster"));
}

TEST(StringHelper, RemoveQuotes) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"\u300Chello\u300D", "hello"}, Case{"\"hi\"", "hi"},
                        Case{"'a\u300D", "a"}, Case{"\"", "\""}, Case{"\u300C", "\u300C"},
                        Case{"\"\"", ""}, Case{"plain", "plain"}, Case{"\"open", "\"open"},
                        Case{"", ""}}) {
    EXPECT_EQ(StringHelper::RemoveQuotes(c.in), c.out) << c.in;
  }
}

TEST(StringHelper, RemoveTagsFromText) {
  EXPECT_EQ(StringHelper::RemoveTagsFromText("a <color=yellow>gold</color> coin"), "a gold coin");
  EXPECT_EQ(StringHelper::RemoveTagsFromText("<size=22>big</size><b>!</b>"), "big!");
  // The line feed between < and > keeps this from being taken as a tag.
  EXPECT_EQ(StringHelper::RemoveTagsFromText("1 < 2\nand 3 > 2"), "1 < 2\nand 3 > 2");
  EXPECT_EQ(StringHelper::RemoveTagsFromText("<<x>y"), "y");  // the shortest run from the second <
  EXPECT_EQ(StringHelper::RemoveTagsFromText("no tags"), "no tags");
}

TEST(HashHelper, AddHash) {
  // Null and an empty optional leave the hash as it was. This differs from adding 0, which still
  // rotates it, as 1 becoming 32 shows below.
  EXPECT_EQ(Hash_Helper::AddHash(1234, nullptr), 1234);
  EXPECT_EQ(Hash_Helper::AddHash(1234, std::optional<float>{}), 1234);
  EXPECT_EQ(Hash_Helper::AddHash(99, 0.0f), Hash_Helper::AddHash(99, -0.0f));
  EXPECT_EQ(Hash_Helper::AddHash(1, 0), 32);  // rotl(1, 5)
  EXPECT_EQ(Hash_Helper::AddHash(static_cast<int>(0x80000000u), 0), 16);  // the top bit wraps round
  EXPECT_EQ(Hash_Helper::AddHash(0, true), 1);
  EXPECT_EQ(Hash_Helper::AddHash(0, 1.0f), 0x3F800000);
  // Four-float values: h(x) ^ (h(y) << 2) ^ (h(z) >> 2) ^ (h(w) >> 1), sign-keeping shifts.
  const engine::Color c(1.0f, 0.0f, -2.0f, 0.0f);
  // The shift keeps the sign: 0xC0000000 becomes 0xF0000000, where an unsigned shift would give
  // 0x30000000. y and w are 0 and add nothing, so x and z alone decide the result.
  const int hz = static_cast<int>(0xC0000000u) >> 2;
  EXPECT_EQ(HashCode::Of(c), 0x3F800000 ^ hz);
}

}  // namespace
