#pragma once
// The byte level of the codec: canonical varints (LEB128, zig-zag for signed), little-endian
// floats, length-prefixed UTF-8 strings and kind-tagged values. The reader is strict: every
// length and count is checked against the bytes left before anything is allocated, and a
// non-canonical form is refused, so whatever decodes re-encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/net/types.h"
#include "services/net/value.h"

namespace svc::net {

bool IsValidUtf8(std::string_view s);

class WireWriter {
 public:
  WireWriter() = default;
  explicit WireWriter(std::vector<uint8_t>& out) : out_(&out) {}

  void U8(uint8_t v) { buf().push_back(v); }
  void UVar(uint64_t v);
  void SVar(int64_t v) { UVar((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
  void Fixed32(uint32_t v);
  void F32(float v);
  void F64(double v);
  void Str(std::string_view s);
  void Bytes(std::span<const uint8_t> b);
  void Val(const Value& v);

  std::vector<uint8_t>& buf() { return out_ ? *out_ : own_; }
  std::vector<uint8_t> Take() { return std::move(buf()); }

 private:
  std::vector<uint8_t> own_;
  std::vector<uint8_t>* out_ = nullptr;
};

class WireReader {
 public:
  explicit WireReader(std::span<const uint8_t> data) : data_(data) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  // Records the first failure; later reads all fail.
  bool Fail(std::string what);

  bool U8(uint8_t& v);
  bool Bool(bool& v);
  bool UVar(uint64_t& v, uint64_t max = UINT64_MAX);
  bool SVar(int64_t& v, int64_t min = INT64_MIN, int64_t max = INT64_MAX);
  bool Fixed32(uint32_t& v);
  bool F32(float& v);
  bool F64(double& v);
  bool Str(std::string& s, size_t maxBytes);
  bool Bytes(std::vector<uint8_t>& b, size_t maxBytes);
  bool Val(Value& v, int depth = 0);
  // A count of items of at least `minItemBytes` each, bounded by `max` and by the bytes left.
  bool Count(size_t& n, size_t max, size_t minItemBytes = 1);

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::string error_;
};

// Bounds on decoded values.
constexpr size_t kMaxValueString = 64 * 1024;
constexpr size_t kMaxArrayItems = 64 * 1024;

}  // namespace svc::net
