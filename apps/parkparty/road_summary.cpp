/*
 * Reads figures out of screen text and turns the record of a run into report lines. The number
 * reader is a free function that keeps no state. The two RoadSummary methods are const and only
 * format what the fields hold at the time of the call, so the fields must be filled first. The
 * line builder calls the ranks formatter for its ranks line and leaves out most sections that have
 * no data.
 */
#include "apps/parkparty/road_summary.h"

#include <cctype>

#include "engine/text/format.h"

namespace parkparty {

// Takes the first run of digits outside <...> tags, so "<color=#12>-35 pt" skips the 12 and gives
// -35. A '<' that is never closed hides the rest of the text. Without a digit outside tags the
// result is nullopt, not 0.
std::optional<long long> FirstNumber(const std::string& text) {
  bool inTag = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') inTag = true;
    if (inTag) {
      if (c == '>') inTag = false;
      continue;
    }
    // The cast matters because isdigit is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    if (!std::isdigit(static_cast<unsigned char>(c))) continue;
    long long value = 0;
    size_t j = i;
    for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j) {
      // Tested before the multiplication, so value never passes 10,000,000,000,009 and cannot
      // overflow.
      if (value > 1'000'000'000'000LL) return std::nullopt;  // no screen shows such a figure
      value = value * 10 + (text[j] - '0');
    }
    return i > 0 && text[i - 1] == '-' ? -value : value;
  }
  return std::nullopt;
}

std::string RoadSummary::RanksText() const {
  std::string out;
  for (const Standing& s : ranks) {
    if (!out.empty()) out += " | ";
    out += engine::text::Format("{0} {1} {2} pt", s.rank, s.name, s.points);
  }
  return out;
}

std::vector<std::string> RoadSummary::Lines() const {
  std::vector<std::string> lines;
  auto add = [&lines](const std::string& line) { lines.push_back("summary > " + line); };
  auto figure = [](const std::optional<long long>& v) { return v ? std::to_string(*v) : std::string("?"); };
  add("route " + route + (playerName.empty() ? "" : ", player " + playerName));
  std::string played;
  for (const std::string& leg : legsPlayed) played += (played.empty() ? "" : ", ") + leg;
  add("legs played: " + (played.empty() ? std::string("none") : played));
  for (const std::string& missed : legsMissed) add("leg not played: " + missed);
  for (const std::string& error : errors) add("error: " + error);
  if (cutShort) add("the run's limit ended it before the route");
  // Prefers the parsed figure, then the raw text in quotes, then "?". A parsed 0 prints as 0,
  // since the test is for presence.
  auto coins = [&figure](const std::string& shown, const std::optional<long long>& v) {
    return v ? figure(v) : shown.empty() ? std::string("?") : "\"" + shown + "\"";
  };
  add("coins before " + coins(coinsBeforeShown, coinsBefore) + ", after " + coins(coinsAfterShown, coinsAfter));
  if (!partyHost.empty()) {
    std::string members;
    for (const std::string& m : partyMembers) members += (members.empty() ? "" : ", ") + m;
    add("party host " + partyHost + ", members " + (members.empty() ? std::string("none") : members));
  }
  if (!rounds.empty()) add(engine::text::Format("rounds {0}", rounds.size()));
  for (const Round& r : rounds) {
    std::string line = engine::text::Format("round {0}: {1}", r.round, r.stage.empty() ? "?" : r.stage);
    // A rank of 0 or less counts as unknown, while 0 points is a real score and only negative
    // points are left out.
    if (r.rank > 0) line += engine::text::Format(", rank {0}", r.rank);
    // The card shows the match's points so far, not the round's own.
    if (r.points >= 0) line += engine::text::Format(", {0} pt so far", r.points);
    add(line);
  }
  if (matchRank || matchPoints)
    add("match rank " + (matchRank ? std::to_string(*matchRank) : std::string("?")) + ", points " +
        (matchPoints ? std::to_string(*matchPoints) : std::string("?")));
  if (!rewards.empty()) {
    std::string line;
    for (const Reward& r : rewards) line += (line.empty() ? "" : ", ") + r.item + " x" + std::to_string(r.count);
    add("rewards " + line);
  }
  if (!seasonExp.empty())
    add("season experience " + seasonExp + (seasonLevel.empty() ? "" : ", now " + seasonLevel));
  if (!gifts.empty()) {
    std::string line;
    for (const std::string& g : gifts) line += (line.empty() ? "" : ", ") + g;
    add("gifts " + line);
  }
  if (!ranks.empty()) add("ranks " + RanksText());
  // Stars decide whether there was a result; without a level neither line is written, even if
  // stars are set.
  if (singleLevel && singleStars)
    add(engine::text::Format("single level {0}: {1} stars{2}", *singleLevel, *singleStars,
                             singleTime.empty() ? "" : ", time " + singleTime));
  else if (singleLevel)
    add(engine::text::Format("single level {0}: no result (it never showed)", *singleLevel));
  if (!staffName.empty()) add("park talk with " + staffName + ": \"" + staffLine + "\"");
  return lines;
}

}  // namespace parkparty
