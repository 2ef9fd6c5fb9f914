/*
 * Checks the ids Hashids makes and the settings it refuses. Reference ids come from a JSON
 * fixture, with one Hashids built per set of salt, length and alphabets. The other tests build
 * their own and look at validity, the log and the id length.
 */
#include "game/core/hashids.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game_core_test_support.h"

namespace {

nlohmann::json LoadVectors() {
  std::ifstream in(gamecoretest::ProjectRoot() / "tests/fixtures/hashids_vectors.json");
  EXPECT_TRUE(in.good()) << "set PARKPARTY_ROOT to the project root";
  // With exceptions off, broken JSON gives a discarded value, which fails the caller's is_object()
  // check instead of throwing.
  return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// Every vector made by the reference package comes out the same, 64-bit extremes included.
TEST(Hashids, MatchesReferenceVectors) {
  const nlohmann::json fixture = LoadVectors();
  ASSERT_TRUE(fixture.is_object());
  std::size_t checked = 0;
  for (const auto& set : fixture["sets"]) {
    const Hashids h(set["salt"].get<std::string>(), set["minLength"].get<int>(),
                    set["alphabet"].get<std::string>(), set["seps"].get<std::string>());
    ASSERT_TRUE(h.valid()) << set["name"];
    for (const auto& v : set["vectors"]) {
      std::vector<std::uint64_t> numbers;
      // Numbers are held as text in the fixture, and stoull reads the full unsigned 64-bit range.
      for (const auto& n : v["numbers"]) numbers.push_back(std::stoull(n.get<std::string>()));
      EXPECT_EQ(h.Encode(numbers), v["id"].get<std::string>())
          << set["name"] << " " << v["numbers"].dump();
      ++checked;
    }
  }
  // Without this a fixture with few or no vectors would pass unnoticed.
  EXPECT_GE(checked, 100u);
}

TEST(Hashids, RejectsUnusableAlphabets) {
  engine::LogCapture log;
  const Hashids tooShort("salt", 8, "abcdefghij");
  EXPECT_FALSE(tooShort.valid());
  // An unusable instance gives an empty id.
  EXPECT_EQ(tooShort.Encode(5), "");
  const Hashids withSpace("salt", 8, "abcdefghijklmnop qrstuvwxyz");
  EXPECT_FALSE(withSpace.valid());
  EXPECT_TRUE(log.Contains("Hashids >"));
}

TEST(Hashids, MinimumLengthIsHonoured) {
  for (int len : {0, 1, 8, 10, 25}) {
    const Hashids h("Qm7tKp2X", len);
    for (std::uint64_t n : {0ull, 7ull, 123456789ull, 18446744073709551615ull}) {
      // The length is a lower bound: large numbers may need more characters.
      EXPECT_GE(h.Encode(n).size(), static_cast<std::size_t>(len)) << len << " " << n;
    }
  }
}

}  // namespace
