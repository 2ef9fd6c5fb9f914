#pragma once
// Small string helpers in the shape game code expects (trim, split, replace, case, join).
// Case mapping is ASCII only; other characters pass through unchanged, so results never depend
// on the machine's locale.
#include <string>
#include <string_view>
#include <vector>

namespace engine::text {

// Characters Trim removes by default: ASCII white space.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\v\f\r";

std::string_view TrimView(std::string_view s, std::string_view chars = kAsciiWhiteSpace);
std::string Trim(std::string_view s, std::string_view chars = kAsciiWhiteSpace);
std::string TrimStart(std::string_view s, std::string_view chars = kAsciiWhiteSpace);
std::string TrimEnd(std::string_view s, std::string_view chars = kAsciiWhiteSpace);

enum class SplitOptions { None, RemoveEmptyEntries, TrimEntries, TrimAndRemoveEmpty };
std::vector<std::string> Split(std::string_view s, char separator, SplitOptions options = SplitOptions::None);
// An empty separator gives the whole text as one entry.
std::vector<std::string> Split(std::string_view s, std::string_view separator, SplitOptions options = SplitOptions::None);

// Every occurrence of `from` replaced, scanning left to right; an empty `from` changes nothing.
std::string Replace(std::string_view s, std::string_view from, std::string_view to);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool Contains(std::string_view s, std::string_view part);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

std::string Join(std::string_view separator, const std::vector<std::string>& parts);
std::string Join(std::string_view separator, const std::vector<std::string_view>& parts);

bool IsNullOrEmpty(std::string_view s);
// Empty or only Unicode white space.
bool IsNullOrWhiteSpace(std::string_view s);

// The text repeated n times.
std::string Repeat(std::string_view s, std::size_t n);

}  // namespace engine::text
