/*
 * Turns non-negative integers into short text that depends on a salt. The constructor splits the
 * alphabet into digits, separators and guards, and Encode draws on these pools: a leading
 * character picked from the numbers, each number written in a newly shuffled alphabet, then
 * padding up to the minimum length. Shuffle is deterministic, so the same settings and numbers
 * give the same id.
 */
#include "game/core/hashids.h"

#include <cmath>
#include <vector>

#include "engine/core/log.h"

namespace {

constexpr double kSepDiv = 3.5;
constexpr std::size_t kGuardDiv = 12;

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Writes input in base alphabet.size(), lowest digit first but inserted at the front: 5 over "abc"
// gives "bc". The do-while makes 0 one character rather than none.
std::string ToAlphabet(std::uint64_t input, const std::string& alphabet) {
  std::string id;
  const std::uint64_t base = alphabet.size();
  do {
    id.insert(id.begin(), alphabet[static_cast<std::size_t>(input % base)]);
    input /= base;
  } while (input > 0);
  return id;
}

}  // namespace

// Walks from the end, swapping each place with an earlier one chosen by the salt characters, which
// repeat as needed. For "abc" and salt "a" (97), j is 194 % 2 = 0 and then 291 % 1 = 0, giving
// "cba" and then "bca".
std::string Hashids::Shuffle(std::string alphabet, std::string_view salt) {
  if (salt.empty() || alphabet.size() < 2) return alphabet;
  std::size_t p = 0;
  std::size_t v = 0;
  for (std::size_t i = alphabet.size() - 1; i > 0; --i, ++v) {
    v %= salt.size();
    const std::size_t integer = static_cast<unsigned char>(salt[v]);
    p += integer;
    const std::size_t j = (integer + v + p) % i;
    std::swap(alphabet[i], alphabet[j]);
  }
  return alphabet;
}

Hashids::Hashids(std::string_view salt, int minLength, std::string_view alphabet,
                 std::string_view separators)
    : salt_(salt), minLength_(minLength > 0 ? static_cast<std::size_t>(minLength) : 0) {
  if (!IsAscii(salt) || !IsAscii(alphabet) || !IsAscii(separators)) {
    engine::Log::Error("Hashids > salt, alphabet and separators must be ASCII");
    return;
  }
  std::string unique;
  for (char c : alphabet) {
    if (unique.find(c) == std::string::npos) unique.push_back(c);
  }
  if (unique.size() < kMinAlphabetLength) {
    engine::Log::Error("Hashids > the alphabet needs at least 16 distinct characters");
    return;
  }
  if (unique.find(' ') != std::string::npos) {
    engine::Log::Error("Hashids > the alphabet must not contain spaces");
    return;
  }
  // Separators are the given ones that the alphabet holds; the alphabet loses them.
  for (char c : unique) {
    if (separators.find(c) == std::string_view::npos) alphabet_.push_back(c);
  }
  std::string seps;
  for (char c : separators) {
    if (unique.find(c) != std::string::npos) seps.push_back(c);
  }
  seps_ = Shuffle(seps, salt_);
  // The defaults leave 48 characters and 14 separators, a ratio of 3.43, so nothing moves. Sixteen
  // characters with no separator among them give up ceil(16 / 3.5) = 5.
  if (seps_.empty() ||
      static_cast<double>(alphabet_.size()) / static_cast<double>(seps_.size()) > kSepDiv) {
    const auto sepsLength =
        static_cast<std::size_t>(std::ceil(static_cast<double>(alphabet_.size()) / kSepDiv));
    if (sepsLength > seps_.size()) {
      const std::size_t diff = sepsLength - seps_.size();
      seps_ += alphabet_.substr(0, diff);
      alphabet_.erase(0, diff);
    }
  }
  alphabet_ = Shuffle(alphabet_, salt_);
  // One guard per 12 characters, rounded up: 48 give 4 and leave 44 digits.
  const std::size_t guardCount = (alphabet_.size() + kGuardDiv - 1) / kGuardDiv;
  if (alphabet_.size() < 3) {
    guards_ = seps_.substr(0, guardCount);
    seps_.erase(0, guardCount);
  } else {
    guards_ = alphabet_.substr(0, guardCount);
    alphabet_.erase(0, guardCount);
  }
  // Encode takes remainders by the size of each pool, so none may be empty.
  valid_ = !alphabet_.empty() && !seps_.empty() && !guards_.empty();
  if (!valid_) engine::Log::Error("Hashids > the alphabet leaves no room for separators");
}

std::string Hashids::Encode(std::uint64_t number) const {
  return Encode(std::span<const std::uint64_t>(&number, 1));
}

std::string Hashids::Encode(std::span<const std::uint64_t> numbers) const {
  if (!valid_ || numbers.empty()) return {};
  std::string alphabet = alphabet_;
  std::uint64_t numbersIdInt = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) numbersIdInt += numbers[i] % (i + 100);

  std::string ret(1, alphabet[static_cast<std::size_t>(numbersIdInt % alphabet.size())]);
  const char lottery = ret[0];
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::string buffer;
    buffer.reserve(1 + salt_.size() + alphabet.size());
    buffer.push_back(lottery);
    buffer += salt_;
    buffer += alphabet;
    // The reordered alphabet carries over to the next number, so equal numbers in one list can be
    // written differently.
    alphabet = Shuffle(alphabet, buffer);
    const std::string last = ToAlphabet(numbers[i], alphabet);
    ret += last;
    if (i + 1 < numbers.size()) {
      const std::uint64_t charCode = static_cast<unsigned char>(last[0]) + i;
      const std::uint64_t extra = numbers[i] % charCode;
      ret.push_back(seps_[static_cast<std::size_t>(extra % seps_.size())]);
    }
  }

  if (ret.size() < minLength_) {
    const std::uint64_t prefix = (numbersIdInt + static_cast<unsigned char>(ret[0])) % guards_.size();
    ret.insert(ret.begin(), guards_[static_cast<std::size_t>(prefix)]);
    if (ret.size() < minLength_) {
      // Behind the new guard and the leading character, ret[2] is the first digit of the first
      // number.
      const std::uint64_t suffix =
          (numbersIdInt + static_cast<unsigned char>(ret[2])) % guards_.size();
      ret.push_back(guards_[static_cast<std::size_t>(suffix)]);
    }
  }
  const std::size_t half = alphabet.size() / 2;
  while (ret.size() < minLength_) {
    alphabet = Shuffle(alphabet, alphabet);
    // Wraps the id in the two alphabet halves, then cuts evenly around the middle. With 44 digits,
    // 5 characters grow to 49; for a minimum of 10, the cut starts at 19 and keeps the id, which
    // sits at 22 to 26.
    ret = alphabet.substr(half) + ret + alphabet.substr(0, half);
    if (ret.size() > minLength_) {
      const std::size_t excess = ret.size() - minLength_;
      ret = ret.substr(excess / 2, minLength_);
    }
  }
  return ret;
}
