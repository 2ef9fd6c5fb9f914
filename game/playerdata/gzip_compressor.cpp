/*
 * Packs and unpacks gzip data, with the in-memory forms built on the stream forms through a string
 * stream. Packing is a single deflate run, and unpacking goes through Inflater, which keeps its
 * state between chunks so that a file can be fed piece by piece. Output is written as it is
 * produced, so a stream given to a Decompress that returns false may already hold part of the
 * data; the forms returning an optional drop it.
 */
#include "game/playerdata/gzip_compressor.h"

#include <sstream>

#include <zlib.h>

namespace {

constexpr int kGzipWindow = 15 + 16;  // zlib: 15-bit window, gzip wrapper
constexpr std::size_t kChunk = 4096;

// Feeds `size` bytes (or, with `file`, the file's bytes) through one inflate stream that accepts
// concatenated gzip members, writing to `out`. False on any damage, trailing garbage, a
// truncated stream or output beyond the limit.
class Inflater {
 public:
  Inflater() {
    // ok_ records whether zlib set up its state, so the destructor frees only what was
    // initialised.
    ok_ = inflateInit2(&z_, kGzipWindow) == Z_OK;
  }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Returns false on error. `ended` tells whether the last member finished exactly at the
  // end of the given input.
  bool Feed(std::ostream& out, const std::uint8_t* data, std::size_t size) {
    if (!ok_) return false;
    z_.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data));
    z_.avail_in = static_cast<uInt>(size);
    unsigned char buf[kChunk];
    // Continues without input while a member is open, because zlib may still hold output that did
    // not fit. A small input that expands to 10000 bytes takes passes of 4096, 4096 and 1808.
    while (z_.avail_in > 0 || (!ended_ && started_)) {
      if (ended_) {
        // Another member follows the one that ended.
        if (inflateReset(&z_) != Z_OK) return false;
        ended_ = false;
      }
      started_ = true;
      z_.next_out = buf;
      z_.avail_out = sizeof(buf);
      int rc = inflate(&z_, Z_NO_FLUSH);
      std::size_t produced = sizeof(buf) - z_.avail_out;
      total_ += produced;
      // Tested before writing, and total_ counts across all chunks and members, so the stream
      // never receives more than kMaxOutput bytes.
      if (total_ > GZipCompressor::kMaxOutput) return false;
      out.write(reinterpret_cast<const char*>(buf), static_cast<std::streamsize>(produced));
      if (rc == Z_STREAM_END) {
        ended_ = true;
        continue;
      }
      // Not damage: inflate could make no progress, and the next Feed goes on from the same state.
      if (rc == Z_BUF_ERROR && produced == 0) break;  // needs more input
      if (rc != Z_OK) return false;
    }
    return true;
  }

  // Needs a started member, so input that never arrived does not count as a complete stream.
  bool Finished() const { return started_ && ended_; }

 private:
  z_stream z_{};
  bool ok_ = false;
  bool ended_ = false;
  bool started_ = false;
  std::size_t total_ = 0;
};

}  // namespace

bool GZipCompressor::Compress(std::ostream& out, const std::uint8_t* data, std::size_t size) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data));
  z.avail_in = static_cast<uInt>(size);
  unsigned char buf[kChunk];
  int rc = Z_OK;
  do {
    // All input is given at once with Z_FINISH, so each further pass only empties zlib's pending
    // output into a fresh buffer until the stream ends.
    z.next_out = buf;
    z.avail_out = sizeof(buf);
    rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_ERROR) break;
    out.write(reinterpret_cast<const char*>(buf), static_cast<std::streamsize>(sizeof(buf) - z.avail_out));
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

bool GZipCompressor::Decompress(std::ostream& out, const std::uint8_t* data, std::size_t size) {
  // A gzip member is never zero bytes long, so empty input is refused up front.
  if (size == 0) return false;
  Inflater inf;
  return inf.Feed(out, data, size) && inf.Finished();
}

bool GZipCompressor::Decompress(std::ostream& out, std::FILE* file) {
  if (!file) return false;
  Inflater inf;
  std::uint8_t buf[kChunk];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof(buf), file);
    // A read of 0 ends the loop, and Finished then decides: an empty file or one cut off inside a
    // member gives false.
    if (n == 0) break;
    if (!inf.Feed(out, buf, n)) return false;
  }
  return inf.Finished();
}

GZipCompressor::Bytes GZipCompressor::ByteCompress(const Bytes& bytes) {
  std::ostringstream out;
  Compress(out, bytes.data(), bytes.size());
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

GZipCompressor::Bytes GZipCompressor::Compress(std::string_view text) {
  std::ostringstream out;
  Compress(out, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

std::optional<GZipCompressor::Bytes> GZipCompressor::ByteDecompress(const Bytes& gzip) {
  std::ostringstream out;
  if (!Decompress(out, gzip.data(), gzip.size())) return std::nullopt;
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

std::optional<std::string> GZipCompressor::Decompress(const Bytes& gzip) {
  std::ostringstream out;
  if (!Decompress(out, gzip.data(), gzip.size())) return std::nullopt;
  return out.str();
}
