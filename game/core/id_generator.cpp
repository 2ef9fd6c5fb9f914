/*
 * Makes ids from the local clock, the shared random generator and a salt that is loaded on demand.
 * Short ids pass through Encode, which builds a Hashids from the current salt on each call, so a
 * replaced salt applies from the next id on.
 */
#include "game/core/id_generator.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/math/random.h"
#include "engine/platform/clock.h"
#include "game/core/hashids.h"

std::int64_t IdGenerator::createHashCounter = 0;

namespace {

// Ticks from 0001-01-01 to 2000-01-01, and from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kTicks2000 = 630'822'816'000'000'000;
constexpr std::int64_t kTicksUnixEpoch = 621'355'968'000'000'000;

// The optional tells a salt not yet loaded from one that is loaded but empty.
std::optional<std::string>& SaltSlot() {
  static std::optional<std::string> salt;
  return salt;
}

bool IsAlphanumeric(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) || c >= 0x80) return false;
  return true;
}

std::string LoadSalt() {
  const std::filesystem::path file = engine::Resources::contentRoot() / "settings.json";
  std::ifstream in(file);
  if (!in) {
    engine::Log::Error("IdGenerator > " + file.string() + " cannot be read: short ids use an empty salt");
    return "";
  }
  // With exceptions off, malformed JSON gives a value that is not an object and ends in the error
  // below.
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_object() && j.contains("idGenerator") && j["idGenerator"].is_object() &&
      j["idGenerator"].contains("salt") && j["idGenerator"]["salt"].is_string()) {
    std::string salt = j["idGenerator"]["salt"].get<std::string>();
    if (IsAlphanumeric(salt)) return salt;
  }
  engine::Log::Error("IdGenerator > idGenerator.salt in " + file.string() +
                     " must be alphanumeric text: short ids use an empty salt");
  return "";
}

std::string Encode(std::uint64_t magnitude, int len, std::string_view alphabet) {
  const Hashids hashids(IdGenerator::salt(), len, alphabet, IdGenerator::kSeparators);
  return hashids.Encode(magnitude);
}

// |v| as an unsigned number, so the int64 minimum has a magnitude too.
std::uint64_t Magnitude(std::int64_t v) {
  // Subtracting as unsigned avoids the signed overflow that -v has at the minimum; -5 gives 5.
  return v < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace

const std::string& IdGenerator::salt() {
  auto& slot = SaltSlot();
  // A failed load is stored too, so the file is read and the error logged once, not for each id.
  if (!slot) slot = LoadSalt();
  return *slot;
}

// Filling the slot before the first read means the settings file is not opened.
void IdGenerator::salt(std::string value) { SaltSlot() = std::move(value); }

std::int64_t IdGenerator::LocalTicksSince2000() {
  const std::int64_t localMs = engine::Clock::NowLocalMillis();
  // At local 2000-01-01 localMs is 946,684,800,000; times 10,000 that equals the gap between the
  // two constants, so the result is 0.
  return kTicksUnixEpoch + localMs * 10'000 - kTicks2000;
}

std::int64_t IdGenerator::NewId() {
  const std::uint64_t ticks = static_cast<std::uint64_t>(LocalTicksSince2000());
  const std::uint64_t factor = static_cast<std::uint64_t>(engine::Random::Range(0, 2147483647));
  return static_cast<std::int64_t>(ticks * factor);  // wraps at 64 bits, as intended
}

std::string IdGenerator::NewHashId(int len, std::string_view alphabet) {
  // Both terms only grow unless the clock is set back, so successive numbers in a run differ even
  // within one tenth of a second.
  const std::int64_t number = createHashCounter + LocalTicksSince2000() / 1'000'000;
  ++createHashCounter;
  // A clock set before 2000 would make the number negative, which has no encoding: its
  // magnitude is used, as GetHashId does.
  return Encode(Magnitude(number), len, alphabet);
}

// The sign is lost: 5 and -5 share an id.
std::string IdGenerator::GetHashId(std::int64_t value, int len, std::string_view alphabet) {
  return Encode(Magnitude(value), len, alphabet);
}

IdGenerator::Uuid IdGenerator::NewUuid() {
  Uuid id;
  for (auto& w : id.words) w = engine::Random::NextUInt();
  // Version 4 and the standard variant, in the usual positions of the text form.
  id.words[1] = (id.words[1] & 0xFFFF0FFFu) | 0x00004000u;
  // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
  id.words[2] = (id.words[2] & 0x3FFFFFFFu) | 0x80000000u;
  return id;
}

std::string IdGenerator::Uuid::ToString() const {
  // 32 digits, 4 hyphens and the terminator.
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%04x%08x", words[0], words[1] >> 16, words[1] & 0xFFFFu,
                words[2] >> 16, words[2] & 0xFFFFu, words[3]);
  return buf;
}

std::string IdGenerator::GenerateUniqueId() { return NewUuid().ToString(); }
