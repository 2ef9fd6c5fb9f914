/*
 * Turns numbers, strings and booleans into text and fills composite formats with them. TryFormat
 * scans the format once, cuts out each item and passes its argument to FormatValue, which sends
 * numbers on to FormatNumber. There a number becomes a Digits record, and every layout except hex
 * works on that record: shift the scale, round with RoundTo, then print with DigitAt supplying
 * zeros where no digit is stored. A bad format travels back as nullopt, and only FormatArgs turns
 * that into the unchanged format text.
 */
#include "engine/text/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/text/utf.h"

namespace engine::text {

namespace {

// A number as decimal digits: value = 0.d1d2d3... * 10^scale, digits without trailing zeros
// ("" for zero). Mirrors how number formatters keep their digit buffer.
struct Digits {
  bool negative = false;
  std::string digits;
  // Where the decimal point falls, counted from the first digit: 1500 is "15" with scale 4, and
  // 0.05 is "5" with scale -1. Multiplying by a power of ten only changes this field.
  int scale = 0;
  bool isFloat = false;  // came from a float: 7 significant digits
  bool isInteger = false;
};

constexpr int kMaxPrecision = 99;
constexpr std::size_t kMaxAlignment = 100000;  // a width this large is a broken format, not a layout
// The index loop stops at this bound before another digit can overflow the int64_t.
constexpr int64_t kMaxIndex = 1000000;

void StripTrailingZeros(Digits& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) {
    // Zero has one form, no digits with scale 0 and no sign. Callers test digits.empty() for it,
    // and values rounded to zero lose their minus here.
    d.scale = 0;
    d.negative = false;
  }
}

// Parses printf/to_chars scientific output "-d.ddde+XX".
Digits FromScientific(std::string_view text) {
  Digits d;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  int exponent = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      d.digits += c;
    } else if (c == 'e' || c == 'E') {
      // from_chars does not accept a leading '+', so it is stepped over; a '-' is left for it to
      // read.
      std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
      break;
    }
  }
  std::size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d.digits.clear();
  } else {
    d.digits.erase(0, lead);
    // Scientific text has one digit before the point and this form has none, hence the extra 1:
    // "2.345e+00" becomes "2345" with scale 1.
    d.scale = exponent + 1;
  }
  StripTrailingZeros(d);
  return d;
}

Digits FromInteger(int64_t v) {
  Digits d;
  d.isInteger = true;
  d.negative = v < 0;
  // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude does not fit in
  // int64_t.
  uint64_t mag = d.negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (mag != 0) d.digits = std::to_string(mag);
  // The scale must be taken before the zeros are stripped, or 1500 and 15 would end up the same.
  d.scale = static_cast<int>(d.digits.size());
  StripTrailingZeros(d);
  return d;
}

Digits FromReal(double v, bool isFloat) {
  char buf[64];
  // The precision counts digits after the first one, so 6 gives 7 significant digits and 14 gives
  // 15.
  std::snprintf(buf, sizeof buf, "%.*e", isFloat ? 6 : 14, v);
  Digits d = FromScientific(buf);
  d.isFloat = isFloat;
  return d;
}

// The shortest digits that read back as the same value.
Digits FromRealShortest(double v, bool isFloat) {
  char buf[64];
  // The cast back to float matters: the shortest text for 0.1f is "1e-01", while the same value
  // treated as a double needs many more digits.
  std::to_chars_result r = isFloat ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
                                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  Digits d = FromScientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  d.isFloat = isFloat;
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundTo(Digits& d, int keep) {
  // The cut lies before the digit that decides the rounding, so nothing is left: 0.04 with no
  // decimals has scale -1 and gives zero. With keep == 0 the first digit still decides, so 0.5
  // becomes 1.
  if (keep < 0) {
    d.digits.clear();
  } else if (static_cast<std::size_t>(keep) < d.digits.size()) {
    bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
      // Every kept digit was a 9, so the carry creates a new leading digit: 9.96 to two digits
      // goes from "996", scale 1, to "1", scale 2, which is 10. Callers must therefore read scale
      // again after rounding.
      if (d.digits.empty()) {
        d.digits = "1";
        d.scale += 1;
      } else {
        d.digits.back() = static_cast<char>(d.digits.back() + 1);
      }
    }
  }
  StripTrailingZeros(d);
}

// Answers '0' on both sides of the stored digits, which is what lets trailing zeros be stripped
// and small fractions be printed without special cases.
char DigitAt(const Digits& d, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= d.digits.size()) return '0';
  return d.digits[static_cast<std::size_t>(index)];
}

std::string GroupThousands(const std::string& intPart) {
  std::string out;
  std::size_t n = intPart.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += intPart[i];
    std::size_t fromRight = n - 1 - i;
    // A comma follows a digit when a multiple of three digits remains to its right: "1234567"
    // becomes "1,234,567".
    if (fromRight > 0 && fromRight % 3 == 0) out += ',';
  }
  return out;
}

// Expects d to be rounded already, since it cuts digits off without looking at them. For 0.05 with
// two decimals the indexes are -1 and 0, giving '0' and '5'.
std::string FixedText(const Digits& d, int decimals, bool grouping) {
  std::string intPart;
  if (d.scale <= 0) {
    intPart = "0";
  } else {
    for (int i = 0; i < d.scale; ++i) intPart += DigitAt(d, i);
  }
  std::string out = d.negative ? "-" : "";
  out += grouping ? GroupThousands(intPart) : intPart;
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.scale + i);
  }
  return out;
}

std::string ExponentText(int exponent, char e, int minDigits) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return std::string(1, e) + (exponent < 0 ? "-" : "+") + digits;
}

// All of d's digits, in fixed notation when the exponent is in [-5, threshold), else scientific.
std::string NotationText(const Digits& d, int threshold, char e) {
  if (d.digits.empty()) return "0";
  int exponent = d.scale - 1;
  std::string out = d.negative ? "-" : "";
  // The lowest exponent kept in fixed notation is -4: 0.0001 prints as it is, while 0.00001
  // becomes "1E-05".
  if (exponent > -5 && exponent < threshold) {
    if (d.scale <= 0) {
      out += "0.";
      for (int i = d.scale; i < 0; ++i) out += '0';
      out += d.digits;
    } else {
      for (int i = 0; i < d.scale; ++i) out += DigitAt(d, i);
      if (static_cast<int>(d.digits.size()) > d.scale) out += "." + d.digits.substr(static_cast<std::size_t>(d.scale));
    }
    return out;
  }
  out += d.digits[0];
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  return out + ExponentText(exponent, e, 2);
}

// General format: `precision` significant digits, scientific outside [-5, precision).
std::string GeneralText(Digits d, int precision, char e) {
  RoundTo(d, precision);
  return NotationText(d, precision, e);
}

int DefaultGeneralPrecision(const Digits& d) {
  // The scale is the full digit count of an integer, so 1500 gets precision 4 and is neither
  // rounded nor turned into scientific text.
  if (d.isInteger) return d.scale > 0 ? d.scale : 1;  // every digit of a whole number
  return d.isFloat ? 7 : 15;
}

// ---- custom numeric formats ----

std::vector<std::string_view> SplitSections(std::string_view f) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      ++i;
    } else if (c == ';') {
      out.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(f.substr(start));
  return out;
}

// Lays a number out by a custom pattern in two passes: the first counts placeholders and commas to
// learn how to scale and round, the second walks the same section and prints. With "#,##0.00",
// 1234.5 has four integer and two fraction placeholders, integer digits "1234" and fraction "50",
// and prints "1,234.50".
std::string CustomText(Digits d, std::string_view format) {
  std::vector<std::string_view> sections = SplitSections(format);
  bool isZero = d.digits.empty();
  std::string_view section = sections[0];
  bool writeSign = true;
  if (isZero && sections.size() >= 3 && !sections[2].empty()) {
    section = sections[2];
  } else if (d.negative && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    // The negative section supplies its own marking, so "0;(0)" prints -5 as "(5)". An empty
    // section falls back to the first one, with the sign.
    writeSign = false;
  }

  // First pass: the shape of the number.
  int intPlaceholders = 0, firstIntZero = -1, fracPlaceholders = 0, lastFracZero = -1;
  int percent = 0, pendingCommas = 0, scaleCommas = 0;
  bool grouping = false, afterPoint = false, scaleDone = false;
  for (std::size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '\'' || c == '"') {
      std::size_t close = section.find(c, i + 1);
      i = close == std::string_view::npos ? section.size() : close;
    } else if (c == '\\') {
      ++i;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        if (c == '0') lastFracZero = fracPlaceholders;
        ++fracPlaceholders;
      } else {
        // A comma counts as grouping only once another integer placeholder follows it. Commas
        // still pending at the point or the end divide by 1000 each, so "0,," prints 1234567 as
        // "1".
        if (pendingCommas > 0 && intPlaceholders > 0) grouping = true;
        pendingCommas = 0;
        if (c == '0' && firstIntZero < 0) firstIntZero = intPlaceholders;
        ++intPlaceholders;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
      scaleCommas = intPlaceholders > 0 ? pendingCommas : 0;
      scaleDone = true;
    } else if (c == ',' && !afterPoint) {
      ++pendingCommas;
    } else if (c == '%') {
      ++percent;
    }
  }
  if (!scaleDone && intPlaceholders > 0) scaleCommas = pendingCommas;

  // Percent signs and scaling commas shift the point before rounding, so 0.125 with "0.0%" has
  // scale 2 and prints "12.5%". Zero is left out to keep its scale at 0.
  if (!d.digits.empty()) d.scale += 2 * percent - 3 * scaleCommas;
  RoundTo(d, d.scale + fracPlaceholders);

  std::string intDigits;
  for (int i = 0; i < d.scale; ++i) intDigits += DigitAt(d, i);
  // Zeros are required from the first '0' onwards, also under later '#' marks: "#0##" asks for at
  // least three integer digits.
  int minInt = firstIntZero >= 0 ? intPlaceholders - firstIntZero : 0;
  while (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(intDigits.begin(), '0');
  std::string fracDigits;
  for (int i = 0; i < fracPlaceholders; ++i) fracDigits += DigitAt(d, d.scale + i);
  // Trailing zeros go until the last '0' placeholder is reached: 1.5 prints as "1.5" with "0.##"
  // but as "1.50" with "0.00".
  while (static_cast<int>(fracDigits.size()) > lastFracZero + 1 && !fracDigits.empty() && fracDigits.back() == '0')
    fracDigits.pop_back();

  std::string out;
  if (writeSign && d.negative && !d.digits.empty()) out += '-';
  const int len = static_cast<int>(intDigits.size());
  auto emitInt = [&](int idx) {
    out += intDigits[static_cast<std::size_t>(idx)];
    int fromRight = len - 1 - idx;
    if (grouping && fromRight > 0 && fromRight % 3 == 0) out += ',';
  };
  int intSeen = 0, fracSeen = 0;
  bool leadingDone = false;
  afterPoint = false;
  auto emitLeading = [&]() {
    if (leadingDone) return;
    leadingDone = true;
    // Digits that exceed the placeholders all come out at the first one, so no part of the number
    // is lost: 1234 with "0-00" prints "12-34".
    for (int idx = 0; idx < len - intPlaceholders; ++idx) emitInt(idx);
  };
  for (std::size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '\'' || c == '"') {
      std::size_t close = section.find(c, i + 1);
      std::size_t end = close == std::string_view::npos ? section.size() : close;
      out.append(section.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\') {
      if (i + 1 < section.size()) out += section[++i];
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        if (fracSeen < static_cast<int>(fracDigits.size())) out += fracDigits[static_cast<std::size_t>(fracSeen)];
        ++fracSeen;
      } else {
        emitLeading();
        int idx = len - intPlaceholders + intSeen;
        // A negative idx means the number has fewer digits than placeholders; this '#' then prints
        // nothing.
        if (idx >= 0) emitInt(idx);
        ++intSeen;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
      // With no integer placeholder the point is the last chance to print the integer part: ".00"
      // shows 12.5 as "12.50".
      if (intPlaceholders == 0) emitLeading();
      if (!fracDigits.empty()) out += '.';
    } else if (c == ',' && !afterPoint) {
      // grouping or scaling, never printed
    } else {
      out += c;
    }
  }
  return out;
}

bool ParsePrecision(std::string_view digits, int& precision) {
  if (digits.empty()) {
    // -1 means no precision was given, so each format can choose its own default and still tell it
    // from an explicit 0.
    precision = -1;
    return true;
  }
  if (digits.size() > 2) return false;
  precision = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    precision = precision * 10 + (c - '0');
  }
  return precision <= kMaxPrecision;
}

// Checks only the shape, one letter followed by digits. An unknown letter such as in "Q2"
// therefore fails in FormatNumber instead of being printed as a custom pattern.
bool IsStandardFormat(std::string_view f) {
  if (f.empty()) return false;
  char c = f[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  for (std::size_t i = 1; i < f.size(); ++i)
    if (f[i] < '0' || f[i] > '9') return false;
  return true;
}

std::string HexText(int64_t v, int precision, bool upper) {
  // The value passes through uint32_t so that sign extension stops at 32 bits: -1 gives eight F
  // digits, not sixteen.
  uint64_t bits = (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(v)))
                                                     : static_cast<uint64_t>(v);
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), alphabet[bits & 0xF]);
    bits >>= 4;
  } while (bits != 0);
  while (static_cast<int>(out.size()) < precision) out.insert(out.begin(), '0');
  return out;
}

std::optional<std::string> FormatNumber(const FormatArg& arg, std::string_view format) {
  bool isInt = arg.kind() == FormatArg::Kind::Int;
  bool isFloat = arg.kind() == FormatArg::Kind::Float;
  if (!isInt) {
    double v = arg.real();
    // NaN and infinities must leave before FromReal, which expects decimal digits; the format part
    // is not examined for them.
    if (std::isnan(v)) return std::string("NaN");
    if (std::isinf(v)) return std::string(v > 0 ? "Infinity" : "-Infinity");
  }
  Digits d = isInt ? FromInteger(arg.integer()) : FromReal(arg.real(), isFloat);
  if (format.empty()) return GeneralText(d, DefaultGeneralPrecision(d), 'E');
  if (!IsStandardFormat(format)) return CustomText(d, format);

  int precision = -1;
  if (!ParsePrecision(format.substr(1), precision)) return std::nullopt;
  char kind = format[0];
  char upper = (kind >= 'a' && kind <= 'z') ? static_cast<char>(kind - 'a' + 'A') : kind;
  switch (upper) {
    case 'G': {
      int p = precision <= 0 ? DefaultGeneralPrecision(d) : precision;
      return GeneralText(d, p, kind == 'g' ? 'e' : 'E');
    }
    case 'R': {
      // An integer's digits are already exact, so the general layout at full precision reads back
      // the same.
      if (isInt) return GeneralText(d, DefaultGeneralPrecision(d), 'E');
      // Shortest digits that read back the same, switching to scientific where G would.
      return NotationText(FromRealShortest(arg.real(), isFloat), isFloat ? 7 : 15, kind == 'r' ? 'e' : 'E');
    }
    case 'F':
    case 'N': {
      int p = precision < 0 ? 2 : precision;
      // Counting from the first digit, scale + p digits reach p places after the point: 2.345 with
      // "F2" keeps 3 of "2345" and gives "2.35".
      RoundTo(d, d.scale + p);
      return FixedText(d, p, upper == 'N');
    }
    case 'P': {
      int p = precision < 0 ? 2 : precision;
      if (!d.digits.empty()) d.scale += 2;
      RoundTo(d, d.scale + p);
      return FixedText(d, p, true) + " %";
    }
    case 'E': {
      int p = precision < 0 ? 6 : precision;
      // One digit stands before the point, hence p + 1: 1234.5 with "E2" keeps "123" and prints
      // "1.23E+003".
      RoundTo(d, p + 1);
      std::string out = d.negative ? "-" : "";
      out += DigitAt(d, 0);
      if (p > 0) {
        out += '.';
        for (int i = 1; i <= p; ++i) out += DigitAt(d, i);
      }
      int exponent = d.digits.empty() ? 0 : d.scale - 1;
      return out + ExponentText(exponent, kind, 3);
    }
    case 'D': {
      if (!isInt) return std::nullopt;
      // The digits are laid out without their sign so that padding goes between the two: -5 with
      // "D3" is "-005".
      std::string digits = d.digits.empty() ? "0" : FixedText(Digits{false, d.digits, d.scale, false, true}, 0, false);
      while (static_cast<int>(digits.size()) < precision) digits.insert(digits.begin(), '0');
      return (d.negative ? "-" : "") + digits;
    }
    case 'X': {
      if (!isInt) return std::nullopt;
      return HexText(arg.integer(), precision, kind == 'X');
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> FormatValue(const FormatArg& value, std::string_view format) {
  switch (value.kind()) {
    case FormatArg::Kind::String:
      return value.str();
    case FormatArg::Kind::Bool:
      return std::string(value.boolean() ? "True" : "False");
    default:
      return FormatNumber(value, format);
  }
}

std::optional<std::string> TryFormat(std::string_view format, std::span<const FormatArg> args, std::string* error) {
  auto fail = [&](std::size_t pos, const char* what) -> std::optional<std::string> {
    if (error) *error = std::string(what) + " at " + std::to_string(pos) + " in \"" + std::string(format) + "\"";
    return std::nullopt;
  };
  std::string out;
  out.reserve(format.size() + 16);
  const std::size_t n = format.size();
  std::size_t i = 0;
  // Each round consumes a doubled brace, one plain character or a whole item. For example,
  // "{0,-4}|" with "ab" parses index 0 and alignment -4, then appends "ab", two spaces and later
  // the '|'.
  while (i < n) {
    char c = format[i];
    if (c == '}') {
      if (i + 1 < n && format[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      return fail(i, "unmatched '}'");
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    const std::size_t itemStart = i;
    ++i;
    // index
    if (i >= n || format[i] < '0' || format[i] > '9') return fail(itemStart, "format item without an index");
    int64_t index = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      index = index * 10 + (format[i] - '0');
      if (index >= kMaxIndex) return fail(itemStart, "format index too large");
      ++i;
    }
    while (i < n && format[i] == ' ') ++i;
    // alignment
    int64_t alignment = 0;
    if (i < n && format[i] == ',') {
      ++i;
      while (i < n && format[i] == ' ') ++i;
      bool left = false;
      if (i < n && format[i] == '-') {
        left = true;
        ++i;
      }
      if (i >= n || format[i] < '0' || format[i] > '9') return fail(itemStart, "format item with a bad alignment");
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        alignment = alignment * 10 + (format[i] - '0');
        if (alignment > static_cast<int64_t>(kMaxAlignment)) return fail(itemStart, "format alignment too large");
        ++i;
      }
      while (i < n && format[i] == ' ') ++i;
      if (left) alignment = -alignment;
    }
    // format part
    std::string_view itemFormat;
    if (i < n && format[i] == ':') {
      std::size_t specStart = ++i;
      // The format part runs to the first '}', even inside quotes, so a custom pattern cannot
      // contain a literal brace.
      while (i < n && format[i] != '}') {
        if (format[i] == '{') return fail(i, "'{' inside a format item");
        ++i;
      }
      itemFormat = format.substr(specStart, i - specStart);
    }
    if (i >= n || format[i] != '}') return fail(itemStart, "unterminated format item");
    ++i;
    if (static_cast<std::size_t>(index) >= args.size()) return fail(itemStart, "format index past the arguments");
    std::optional<std::string> value = FormatValue(args[static_cast<std::size_t>(index)], itemFormat);
    if (!value) return fail(itemStart, "bad number format");
    std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
    // Padding is measured in UTF-16 units, not in the bytes of the string; a value longer than the
    // width is never cut.
    std::size_t length = Utf16Length(*value);
    if (length < width && alignment > 0) out.append(width - length, ' ');
    out += *value;
    if (length < width && alignment < 0) out.append(width - length, ' ');
  }
  return out;
}

std::string FormatArgs(std::string_view format, std::span<const FormatArg> args) {
  std::optional<std::string> r = TryFormat(format, args);
  return r ? std::move(*r) : std::string(format);
}

}  // namespace engine::text
