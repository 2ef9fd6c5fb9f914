#pragma once
// Composite formatting in the style game texts are written in: "{0} of {1,3} | {2,-4}| {3:00}".
//
// Items are {index[,alignment][:format]}: a positive alignment pads on the left (right-aligned),
// a negative one on the right; widths count UTF-16 units. "{{" and "}}" are literal braces.
// Numbers use the invariant culture ('.' decimal point, ',' group separator) and these formats:
//   standard: G/g[n], F/f[n], N/n[n], E/e[n], P/p[n] ("12.50 %"), R/r, D/d[n] and X/x[n]
//             (integers only; a value in the 32-bit range prints as a 32-bit word, so -1 is
//             "FFFFFFFF"); n is 0..99.
//   custom:   '0' and '#' placeholders, '.', ',' (grouping between placeholders, /1000 scaling
//             just before the point or end), '%', 'quoted' and "quoted" literals, \ escapes and
//             up to three ';' sections (positive; negative; zero).
// Doubles are first taken to 15 significant digits (floats to 7), then rounded half away from zero
// to what the format asks, so "F2" of 2.345 is "2.35" and 0.1f prints as "0.1". Values that round
// to zero print without a minus sign. NaN and infinities print "NaN", "Infinity", "-Infinity".
// Strings and booleans ("True"/"False") ignore the format part.
//
// A malformed format (unmatched brace, bad index or alignment, index past the arguments, unknown
// standard format, D or X of a fraction) is an error, never a crash: TryFormat returns nullopt
// with a message, Format returns the format text unchanged so the caller can log and carry on.
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine::text {

// Anything with a ToString() member (vectors, colours) can be an argument.
template <class T>
concept HasToString = requires(const T& v) {
  { v.ToString() } -> std::convertible_to<std::string>;
};

class FormatArg {
 public:
  enum class Kind { String, Int, Double, Float, Bool };

  FormatArg(const char* s) : kind_(Kind::String), str_(s ? s : "") {}  // NOLINT
  FormatArg(std::string_view s) : kind_(Kind::String), str_(s) {}       // NOLINT
  FormatArg(const std::string& s) : kind_(Kind::String), str_(s) {}     // NOLINT
  FormatArg(std::string&& s) : kind_(Kind::String), str_(std::move(s)) {}  // NOLINT
  FormatArg(char c) : kind_(Kind::String), str_(1, c) {}               // NOLINT
  FormatArg(bool b) : kind_(Kind::Bool), bool_(b) {}                   // NOLINT
  FormatArg(double d) : kind_(Kind::Double), double_(d) {}             // NOLINT
  FormatArg(float f) : kind_(Kind::Float), double_(f) {}               // NOLINT
  // Unsigned values above the int64 range are carried as doubles.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FormatArg(T v) {  // NOLINT
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      if (v > static_cast<T>(INT64_MAX)) {
        kind_ = Kind::Double;
        double_ = static_cast<double>(v);
        return;
      }
    }
    kind_ = Kind::Int;
    int_ = static_cast<int64_t>(v);
  }
  template <HasToString T>
  FormatArg(const T& v) : kind_(Kind::String), str_(v.ToString()) {}  // NOLINT

  Kind kind() const { return kind_; }
  const std::string& str() const { return str_; }
  int64_t integer() const { return int_; }
  double real() const { return double_; }
  bool boolean() const { return bool_; }

 private:
  Kind kind_ = Kind::String;
  std::string str_;
  int64_t int_ = 0;
  double double_ = 0.0;
  bool bool_ = false;
};

// One value with a format part ("F2", "00", "" for the default); nullopt for a bad format.
std::optional<std::string> FormatValue(const FormatArg& value, std::string_view format);

// The composite format filled in; nullopt (and *error set when given) for a malformed format.
std::optional<std::string> TryFormat(std::string_view format, std::span<const FormatArg> args,
                                     std::string* error = nullptr);
// Like TryFormat, but a malformed format comes back unchanged.
std::string FormatArgs(std::string_view format, std::span<const FormatArg> args);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  return FormatArgs(format, std::span<const FormatArg>(list.data(), list.size()));
}

}  // namespace engine::text
