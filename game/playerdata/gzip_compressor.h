#pragma once
// The gzip step of the record codec: one gzip member (RFC 1952) per value. Reading is bounded so
// a damaged or hostile save cannot make us allocate without limit.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class GZipCompressor {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Largest decompressed value we accept; the whole save is far smaller.
  static constexpr std::size_t kMaxOutput = 64u * 1024u * 1024u;

  static Bytes Compress(std::string_view text);
  static std::optional<std::string> Decompress(const Bytes& gzip);
  static Bytes ByteCompress(const Bytes& bytes);
  static std::optional<Bytes> ByteDecompress(const Bytes& gzip);

  // Stream forms the above are built on.
  static bool Compress(std::ostream& out, const std::uint8_t* data, std::size_t size);
  static bool Decompress(std::ostream& out, const std::uint8_t* data, std::size_t size);
  // Decompresses an open gzip file (read in 4096-byte chunks) into the stream.
  static bool Decompress(std::ostream& out, std::FILE* file);
};
