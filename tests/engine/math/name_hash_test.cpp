#include "engine/core/name_hash.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(NameHash, IsCrc32OfUtf8AsSignedInt) {
  EXPECT_EQ(NameHash(""), 0);
  EXPECT_EQ(NameHash("123456789"), -873187034);  // the CRC-32 check value 0xCBF43926
  EXPECT_EQ(NameHash("hello"), 907060870);
  EXPECT_EQ(NameHash("Speed"), -823668238);
  EXPECT_EQ(NameHash("\xe6\x97\xa5"), -896385350);  // a CJK character, hashed by its UTF-8 bytes
  EXPECT_NE(NameHash("Speed"), NameHash("speed"));
}

}  // namespace
}  // namespace engine
