/*
 * Turns scalars, strings, blobs and tagged values into bytes and back. The writer appends to the
 * vector that buf() selects, and puts a varint count in front of variable-length content. The
 * reader moves one cursor over a borrowed span, and its composite reads are built on U8, UVar,
 * Fixed32 and Count, where the bounds checks sit. A failed read leaves an error that makes later
 * reads return false, so a caller may chain reads and test once at the end. Val recurses on both
 * sides for nested arrays.
 */
#include "services/net/wire.h"

#include <cstring>

namespace svc::net {

// Rebuilds each code point and judges its value, not just the byte pattern: E2 82 AC gives 2, then
// 0x82, then 0x20AC, which passes. An empty string is valid.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // A continuation byte (80 to BF) where a lead byte belongs, or F8 and above.
      return false;
    }
    // Must come before the loop below, which reads up to s[i + len - 1]; a string cut off inside a
    // character fails here.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    // Four bytes can carry values above the Unicode range: F4 90 80 80 decodes to 0x110000 and is
    // refused.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// ---- writer ----

void WireWriter::UVar(uint64_t v) {
  auto& b = buf();
  // The low seven bits go first, with the high bit set while more follow: 300 becomes AC 02.
  // Stopping once the rest is below 0x80 gives the shortest form, the one UVar in the reader
  // accepts.
  while (v >= 0x80) {
    b.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  b.push_back(static_cast<uint8_t>(v));
}

void WireWriter::Fixed32(uint32_t v) {
  auto& b = buf();
  // Shifting picks bytes by value, so the order on the wire does not depend on the host's.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void WireWriter::F32(float v) {
  uint32_t bits = 0;
  // Copies the bit pattern rather than converting the number, so -0.0 and fractions survive.
  std::memcpy(&bits, &v, 4);
  Fixed32(bits);
}

void WireWriter::F64(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  auto& b = buf();
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void WireWriter::Str(std::string_view s) {
  UVar(s.size());
  auto& b = buf();
  b.insert(b.end(), s.begin(), s.end());
}

void WireWriter::Bytes(std::span<const uint8_t> data) {
  UVar(data.size());
  auto& b = buf();
  b.insert(b.end(), data.begin(), data.end());
}

void WireWriter::Val(const Value& v) {
  // The tag is the enum's numeric value, so renumbering ValueKind changes the wire format.
  U8(static_cast<uint8_t>(v.kind()));
  switch (v.kind()) {
    case ValueKind::Null: break;
    case ValueKind::Bool: U8(*v.AsBool() ? 1 : 0); break;
    case ValueKind::Byte: U8(*v.AsByte()); break;
    // The three signed widths share one zig-zag varint form; only the tag tells them apart, and
    // the reader checks the range for each.
    case ValueKind::Int16: SVar(*v.AsInt16()); break;
    case ValueKind::Int32: SVar(*v.AsInt32()); break;
    case ValueKind::Int64: SVar(*v.AsInt64()); break;
    case ValueKind::Float: F32(*v.AsFloat()); break;
    case ValueKind::Double: F64(*v.AsDouble()); break;
    case ValueKind::String: Str(*v.string()); break;
    case ValueKind::Vector3: {
      Vec3 p = *v.AsVector3();
      F32(p.x), F32(p.y), F32(p.z);
      break;
    }
    case ValueKind::Quaternion: {
      Quat q = *v.AsQuaternion();
      F32(q.x), F32(q.y), F32(q.z), F32(q.w);
      break;
    }
    case ValueKind::Int32Array:
      UVar(v.int32Array()->size());
      for (int32_t i : *v.int32Array()) SVar(i);
      break;
    case ValueKind::FloatArray:
      UVar(v.floatArray()->size());
      for (float f : *v.floatArray()) F32(f);
      break;
    case ValueKind::Array:
      UVar(v.array()->size());
      // Each element carries its own tag here, unlike the typed arrays above, whose items are
      // written bare.
      for (const Value& e : *v.array()) Val(e);
      break;
    case ValueKind::Any: break;
  }
}

// ---- reader ----

bool WireReader::Fail(std::string what) {
  // The position is the cursor at the moment of failure, which may lie past the offending byte: a
  // bad bool in byte 0 is reported at byte 1.
  if (error_.empty()) error_ = what + " at byte " + std::to_string(pos_);
  return false;
}

bool WireReader::U8(uint8_t& v) {
  if (!ok()) return false;
  if (pos_ >= data_.size()) return Fail("truncated");
  v = data_[pos_++];
  return true;
}

bool WireReader::Bool(bool& v) {
  uint8_t b = 0;
  if (!U8(b)) return false;
  // Taking any nonzero byte as true would give one value several encodings.
  if (b > 1) return Fail("bad bool");
  v = b == 1;
  return true;
}

bool WireReader::UVar(uint64_t& v, uint64_t max) {
  if (!ok()) return false;
  uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ >= data_.size()) return Fail("truncated varint");
    const uint8_t b = data_[pos_++];
    // Nine groups fill 63 bits, so the tenth may add only bit 63; anything larger would be lost in
    // the shift.
    if (i == 9 && b > 1) return Fail("varint overflow");
    result |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      // A last group of zero adds nothing: 80 00 would be a second spelling of 0. A lone 00 passes
      // because i is 0.
      if (b == 0 && i > 0) return Fail("non-canonical varint");
      if (result > max) return Fail("value out of range");
      v = result;
      return true;
    }
  }
  return Fail("varint too long");
}

bool WireReader::SVar(int64_t& v, int64_t min, int64_t max) {
  uint64_t u = 0;
  if (!UVar(u)) return false;
  // Undoes the zig-zag: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
  const int64_t s = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  if (s < min || s > max) return Fail("value out of range");
  v = s;
  return true;
}

bool WireReader::Fixed32(uint32_t& v) {
  if (!ok()) return false;
  if (remaining() < 4) return Fail("truncated");
  v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(data_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return true;
}

bool WireReader::F32(float& v) {
  uint32_t bits = 0;
  if (!Fixed32(bits)) return false;
  std::memcpy(&v, &bits, 4);
  return true;
}

bool WireReader::F64(double& v) {
  if (!ok()) return false;
  if (remaining() < 8) return Fail("truncated");
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(data_[pos_ + i]) << (8 * i);
  pos_ += 8;
  std::memcpy(&v, &bits, 8);
  return true;
}

bool WireReader::Count(size_t& n, size_t max, size_t minItemBytes) {
  uint64_t c = 0;
  if (!UVar(c)) return false;
  if (c > max) return Fail("count over limit");
  // Dividing avoids the overflow that c * minItemBytes could have. With 10 bytes left and 4-byte
  // items, a count of 2 passes and 3 fails.
  if (minItemBytes > 0 && c > remaining() / minItemBytes) return Fail("count past end");
  n = static_cast<size_t>(c);
  return true;
}

bool WireReader::Str(std::string& s, size_t maxBytes) {
  size_t n = 0;
  if (!Count(n, maxBytes, 1)) return false;
  // Count has already shown that n bytes remain. The text is copied before it is checked, so s is
  // meaningful only when the call returns true.
  s.assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
  pos_ += n;
  if (!IsValidUtf8(s)) return Fail("invalid UTF-8");
  return true;
}

bool WireReader::Bytes(std::vector<uint8_t>& b, size_t maxBytes) {
  size_t n = 0;
  if (!Count(n, maxBytes, 1)) return false;
  b.assign(data_.begin() + pos_, data_.begin() + pos_ + n);
  pos_ += n;
  return true;
}

// The caller's v is assigned only after the whole payload has decoded; a failure part way leaves
// it as it was.
bool WireReader::Val(Value& v, int depth) {
  uint8_t tag = 0;
  if (!U8(tag)) return false;
  switch (static_cast<ValueKind>(tag)) {
    case ValueKind::Null: v = Value(); return true;
    case ValueKind::Bool: {
      bool b = 0;
      if (!Bool(b)) return false;
      v = Value(b);
      return true;
    }
    case ValueKind::Byte: {
      uint8_t b = 0;
      if (!U8(b)) return false;
      v = Value(b);
      return true;
    }
    case ValueKind::Int16: {
      int64_t i = 0;
      if (!SVar(i, INT16_MIN, INT16_MAX)) return false;
      v = Value(static_cast<int16_t>(i));
      return true;
    }
    case ValueKind::Int32: {
      int64_t i = 0;
      if (!SVar(i, INT32_MIN, INT32_MAX)) return false;
      v = Value(static_cast<int32_t>(i));
      return true;
    }
    case ValueKind::Int64: {
      int64_t i = 0;
      if (!SVar(i)) return false;
      v = Value(i);
      return true;
    }
    case ValueKind::Float: {
      float f = 0;
      if (!F32(f)) return false;
      v = Value(f);
      return true;
    }
    case ValueKind::Double: {
      double d = 0;
      if (!F64(d)) return false;
      v = Value(d);
      return true;
    }
    case ValueKind::String: {
      std::string s;
      if (!Str(s, kMaxValueString)) return false;
      v = Value(std::move(s));
      return true;
    }
    case ValueKind::Vector3: {
      Vec3 p{};
      if (!F32(p.x) || !F32(p.y) || !F32(p.z)) return false;
      v = Value(p);
      return true;
    }
    case ValueKind::Quaternion: {
      Quat q{};
      if (!F32(q.x) || !F32(q.y) || !F32(q.z) || !F32(q.w)) return false;
      v = Value(q);
      return true;
    }
    case ValueKind::Int32Array: {
      size_t n = 0;
      // A varint takes at least one byte, so n cannot exceed the bytes left, which bounds the
      // allocation below.
      if (!Count(n, kMaxArrayItems, 1)) return false;
      std::vector<int32_t> a(n);
      for (auto& e : a) {
        int64_t i = 0;
        if (!SVar(i, INT32_MIN, INT32_MAX)) return false;
        e = static_cast<int32_t>(i);
      }
      v = Value(std::move(a));
      return true;
    }
    case ValueKind::FloatArray: {
      size_t n = 0;
      if (!Count(n, kMaxArrayItems, 4)) return false;
      std::vector<float> a(n);
      for (auto& e : a)
        if (!F32(e)) return false;
      v = Value(std::move(a));
      return true;
    }
    case ValueKind::Array: {
      // The outermost array has depth 0 and counts as level 1. The limit bounds the recursion that
      // input can cause.
      if (depth + 1 > Value::kMaxDepth) return Fail("value nested too deep");
      size_t n = 0;
      // The smallest element is a lone tag byte, a Null.
      if (!Count(n, kMaxArrayItems, 1)) return false;
      Value::Array a(n);
      for (auto& e : a)
        if (!Val(e, depth + 1)) return false;
      v = Value(std::move(a));
      return true;
    }
    // The length of an unknown kind cannot be told, so there is no way to skip it and read on.
    default: return Fail("unknown value kind " + std::to_string(tag));
  }
}

}  // namespace svc::net
