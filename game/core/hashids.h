#pragma once
// Short text ids from non-negative integers (the Hashids encoding). Our own encoder, kept
// byte-for-byte compatible with the npm "hashids" package, whose vectors pin it in the tests.
// Set up once per (salt, minimum length, alphabet, separators); encoding is read-only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class Hashids {
 public:
  static constexpr std::string_view kDefaultAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
  static constexpr std::string_view kDefaultSeparators = "cfhistuCFHISTU";
  static constexpr std::size_t kMinAlphabetLength = 16;

  // The alphabet needs at least 16 distinct characters and no space; salt and alphabet are
  // ASCII. A configuration that breaks this is logged and encodes every number as "".
  Hashids(std::string_view salt, int minLength, std::string_view alphabet = kDefaultAlphabet,
          std::string_view separators = kDefaultSeparators);

  bool valid() const { return valid_; }
  std::string Encode(std::uint64_t number) const;
  std::string Encode(std::span<const std::uint64_t> numbers) const;

  // The same consistent shuffle the encoding is built on, exposed for tests.
  static std::string Shuffle(std::string alphabet, std::string_view salt);

 private:
  std::string salt_;
  std::size_t minLength_ = 0;
  std::string alphabet_;
  std::string seps_;
  std::string guards_;
  bool valid_ = false;
};
