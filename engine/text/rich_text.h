#pragma once
// Rich-text markup as the UI text component reads it: <b>, <i>, <size=22>, <size=60%>,
// <color=yellow>, <color=#FF0000>, <sprite="icons" index=3>, <#FF8000>, <br>, <noparse>...</noparse> and the
// rest of the usual tag set. Stripping gives the plain text a person would see (and what layout
// measures). Angle-bracket text that is not a known tag (a "<3", "a < b", "<Player>") stays.
#include <string>
#include <string_view>

namespace engine::text {

// Tag names recognised as markup (lower case; matching ignores case).
bool IsRichTextTagName(std::string_view name);

// Plain text: known tags removed, <br> turned into a line feed, and the content of
// <noparse>...</noparse> kept verbatim (the noparse tags themselves removed). Unknown tags, unmatched '<' and
// tags broken by a line end are kept as written.
std::string StripRichText(std::string_view text);

// Removes every shortest "<...>" run that stays on one line, known tag or not (for names typed
// by players, where any markup is unwanted).
std::string RemoveAngleBracketRuns(std::string_view text);

}  // namespace engine::text
