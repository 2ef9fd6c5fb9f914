#pragma once
// RoadSummary: what the main job's autopilot read off the screens on its way, printed once the
// run ends: the legs played, the coins on the home screen before and after, each round's stage
// and standing, the match's rank, points and rewards, every player's final rank as the results
// list shows it, the single level's result, the park staff's line, and the party the match was
// played in. Tests compare it with the backend's records; the multi-process script compares the
// ranks and party lines between players.
#include <optional>
#include <string>
#include <vector>

namespace parkparty {

struct RoadSummary {
  struct Round {
    int round = 0;
    std::string stage;
    // The own standing as the next screen (stage roulette or results) shows it; -1 unknown.
    int rank = -1;
    int points = -1;
  };
  struct Reward {
    std::string item;
    int count = 0;
  };
  struct Standing {
    int rank = 0;
    std::string name;
    int points = 0;
  };

  std::string route;
  std::string playerName;
  // The home's coin count as it shows ("250 coins") and the figure in it, when it shows one.
  std::string coinsBeforeShown;
  std::string coinsAfterShown;
  std::optional<long long> coinsBefore;
  std::optional<long long> coinsAfter;
  std::vector<std::string> legsPlayed;
  // Legs the route asked for and could not play, each with the reason.
  std::vector<std::string> legsMissed;
  // What went wrong on the way: each error the game showed, and how the autopilot answered it.
  std::vector<std::string> errors;
  // The run's own limit (--frames, --seconds) ended it before the route did.
  bool cutShort = false;

  // A party by invitation: its host and the other members (sorted), as the home's name plates
  // showed them before the start.
  std::string partyHost;
  std::vector<std::string> partyMembers;

  std::vector<Round> rounds;
  std::optional<int> matchRank;
  std::optional<int> matchPoints;
  std::vector<Reward> rewards;
  // The season's experience and level as the results' panel shows them ("+84 Exp", "Lv 2"), and
  // what each gift popup of the results announced ("Coins x 30").
  std::string seasonExp;
  std::string seasonLevel;
  std::vector<std::string> gifts;
  std::vector<Standing> ranks;

  std::optional<int> singleLevel;
  std::optional<int> singleStars;
  std::string singleTime;

  std::string staffName;
  std::string staffLine;

  // The summary's lines, each starting "summary > ".
  std::vector<std::string> Lines() const;
  // The ranks line alone ("1 Aoi 120 pt | 2 ..."), the same on every player of one match.
  std::string RanksText() const;
  bool complete() const { return legsMissed.empty(); }
};

// The first whole number in `text` (leading sign kept), ignoring rich-text tags; none when the
// text holds no digits.
std::optional<long long> FirstNumber(const std::string& text);

}  // namespace parkparty
