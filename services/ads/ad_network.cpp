/*
 * Plays out advertisement loads and shows from scripts. Initialize, Load and Show never answer
 * inside the call: they put a closure with a due time into one process-wide notice list, and Poll
 * runs those whose time has come. A load takes one script for its format and stores it under the
 * new ad's id, and the show reads that stored copy, so changing the format's script in between
 * does not alter an ad already loaded. Erasing the stored copy is what silences a destroyed ad's
 * pending notices. Nothing here locks, so calls and polls must share one thread.
 */
#include "services/ads/ad_network.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/clock.h"

namespace svc::ads {
namespace {

struct Notice {
  // An absolute time on the engine clock in Unix milliseconds, not a remaining delay.
  std::int64_t dueAt = 0;
  // Breaks ties between notices due in the same millisecond: the one added first runs first.
  std::uint64_t order = 0;
  std::function<void()> run;
};

struct State {
  std::int64_t initLatencyMs = 0;
  bool initialized = false;
  // This and the arrays below are indexed by the AdFormat value, so a new format needs their sizes
  // raised as well.
  std::array<AdScript, 3> scripts{};
  std::array<std::deque<AdScript>, 3> queued{};
  std::array<int, 3> loads{};
  std::array<int, 3> shows{};
  std::array<int, 3> rewards{};
  std::vector<std::string> testDevices;
  // Each shown advertisement's script, by id.
  std::map<std::uint64_t, AdScript> adScripts;
  // Kept in the order of adding, not of time; Poll sorts what it takes out.
  std::vector<Notice> notices;
  std::uint64_t nextId = 1;
  std::uint64_t nextOrder = 0;
};

State& S() {
  static State state;
  return state;
}

std::size_t Index(AdFormat f) { return static_cast<std::size_t>(f); }

// A negative delay counts as zero, and even a zero delay waits for a Poll. With the clock at 1000,
// a delay of 250 is due at 1250 and one of -5 at 1000.
void After(std::int64_t delayMs, std::function<void()> run) {
  S().notices.push_back({engine::Clock::NowUnixMillis() + (delayMs < 0 ? 0 : delayMs), S().nextOrder++, std::move(run)});
}

// Queued scripts are used up one per load; once they run out, the format's standing script answers
// and stays in place.
AdScript NextScript(AdFormat f) {
  auto& q = S().queued[Index(f)];
  if (q.empty()) return S().scripts[Index(f)];
  AdScript s = q.front();
  q.pop_front();
  return s;
}

}  // namespace

void Ad::Show(std::function<void(const Reward&)> onEarnedReward) {
  auto found = S().adScripts.find(id_);
  // The missing entry also catches an ad loaded before AdControl::Reset, whose own flags are still
  // false.
  if (shown_ || destroyed_ || found == S().adScripts.end()) {
    // Held by the closure, so a failure notice reaches the handler the caller set.
    auto onFailed = onShowFailed;
    After(0, [onFailed] {
      if (onFailed) onFailed(AdError{1, "The ad has already been shown or destroyed."});
    });
    return;
  }
  // Set before the outcome is known, so a show scripted to fail uses up the ad too.
  shown_ = true;
  const AdScript script = found->second;
  ++S().shows[Index(format_)];
  const AdFormat format = format_;
  const std::uint64_t id = id_;
  // The notices look the advertisement up by id: a destroyed one gets none.
  auto alive = [id] { return S().adScripts.count(id) != 0; };
  switch (script.show) {
    case ShowOutcome::ShowFailed: {
      auto onFailed = onShowFailed;
      const std::string message = script.errorMessage;
      After(0, [alive, onFailed, message] {
        if (alive() && onFailed) onFailed(AdError{2, message});
      });
      return;
    }
    case ShowOutcome::Completed:
      // Without a reward handler no reward notice is made, and the reward count does not rise.
      if (format != AdFormat::Interstitial && onEarnedReward) {
        const int amount = script.rewardAmount;
        // Added before the close notice with the same due time, so the reward arrives first. Shown
        // at 1000 with a duration of 3000, both are due at 4000 and the lower order decides.
        After(script.showDurationMs, [alive, format, onEarnedReward, amount] {
          if (!alive()) return;
          ++S().rewards[Index(format)];
          onEarnedReward(Reward{"coin", amount});
        });
      }
      [[fallthrough]];
    case ShowOutcome::ClosedEarly: {
      // Copied at the show, so assigning onClosed afterwards does not affect this show.
      auto onClose = onClosed;
      // A viewer who closes early leaves before the full duration.
      const std::int64_t at = script.show == ShowOutcome::ClosedEarly ? script.showDurationMs / 2 : script.showDurationMs;
      // A duration of 5000 closes at 5000 after the show when completed, and at 2500 when closed
      // early.
      After(at, [alive, onClose] {
        if (alive() && onClose) onClose();
      });
      return;
    }
  }
}

void Ad::Destroy() {
  destroyed_ = true;
  S().adScripts.erase(id_);
}

void AdNetwork::Initialize(std::function<void()> onInitialized) {
  After(S().initLatencyMs, [onInitialized] {
    // Set before the callback, so the callback already sees the network as initialized.
    S().initialized = true;
    if (onInitialized) onInitialized();
  });
}

void AdNetwork::SetTestDeviceIds(const std::vector<std::string>& ids) { S().testDevices = ids; }
void AdNetwork::SetAppPauseOnBackground(bool) {}

void AdNetwork::Load(AdFormat format, const std::string& unitId,
                     std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)> onLoaded) {
  ++S().loads[Index(format)];
  // Taken before the unit id is checked, so a load with an empty id still consumes a queued script
  // and waits its latency.
  const AdScript script = NextScript(format);
  if (unitId.empty()) {
    After(script.loadLatencyMs, [onLoaded] {
      if (onLoaded) onLoaded(nullptr, AdError{3, "Invalid ad unit id."});
    });
    return;
  }
  switch (script.load) {
    case LoadOutcome::Error: {
      const std::string message = script.errorMessage;
      After(script.loadLatencyMs, [onLoaded, message] {
        if (onLoaded) onLoaded(nullptr, AdError{0, message});
      });
      return;
    }
    case LoadOutcome::NoFill:
      After(script.loadLatencyMs, [onLoaded] {
        // Neither an ad nor an error: callers must test the ad pointer, not just the error.
        if (onLoaded) onLoaded(nullptr, std::nullopt);
      });
      return;
    case LoadOutcome::Loaded: {
      auto ad = std::make_shared<Ad>(format, S().nextId++);
      S().adScripts[ad->id()] = script;
      // The pending notice shares ownership of the ad, which keeps it alive until it is delivered.
      After(script.loadLatencyMs, [onLoaded, ad] {
        if (onLoaded) onLoaded(ad, std::nullopt);
      });
      return;
    }
  }
}

std::string AdNetwork::SampleUnitId(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial: return "sample/interstitial";
    case AdFormat::Rewarded: return "sample/rewarded";
    case AdFormat::RewardedInterstitial: return "sample/rewarded-interstitial";
  }
  return {};
}

void AdNetwork::Poll() {
  const std::int64_t now = engine::Clock::NowUnixMillis();
  // A notice may add notices: those wait for the next poll.
  std::vector<Notice> due;
  auto& all = S().notices;
  for (auto it = all.begin(); it != all.end();) {
    if (it->dueAt <= now) {
      due.push_back(std::move(*it));
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  // std::sort does not keep equal elements in place, hence the order field: (3500, 9) runs before
  // (4000, 7), and that before (4000, 8).
  std::sort(due.begin(), due.end(), [](const Notice& a, const Notice& b) {
    return a.dueAt != b.dueAt ? a.dueAt < b.dueAt : a.order < b.order;
  });
  // Runs from the local list because a handler may append to the shared vector or replace it
  // through Reset.
  for (auto& n : due) n.run();
}

void AdControl::Reset() { S() = State{}; }
void AdControl::SetInitLatencyMillis(std::int64_t ms) { S().initLatencyMs = ms < 0 ? 0 : ms; }
void AdControl::SetScript(AdFormat format, const AdScript& script) { S().scripts[Index(format)] = script; }
void AdControl::QueueScript(AdFormat format, const AdScript& script) { S().queued[Index(format)].push_back(script); }
bool AdControl::initialized() { return S().initialized; }
int AdControl::loadCount(AdFormat format) { return S().loads[Index(format)]; }
int AdControl::showCount(AdFormat format) { return S().shows[Index(format)]; }
int AdControl::rewardCount(AdFormat format) { return S().rewards[Index(format)]; }
const std::vector<std::string>& AdControl::testDeviceIds() { return S().testDevices; }

// Each format named in the settings gets a script built from the defaults, so keys left out return
// to their default instead of keeping an earlier value. Formats not named, and queued scripts,
// stay as they are.
void AdControl::Configure(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  if (auto it = settings.find("initLatencyMs"); it != settings.end() && it->is_number_integer())
    SetInitLatencyMillis(it->get<std::int64_t>());
  const std::pair<const char*, AdFormat> kinds[] = {{"interstitial", AdFormat::Interstitial},
                                                    {"reward", AdFormat::Rewarded},
                                                    {"rewardInterstitial", AdFormat::RewardedInterstitial}};
  for (const auto& [key, format] : kinds) {
    auto it = settings.find(key);
    if (it == settings.end() || !it->is_object()) continue;
    const nlohmann::json& j = *it;
    AdScript s;
    // A value of the wrong type reads as missing. The contains test must come first, as indexing a
    // const json object with an absent key is undefined.
    auto text = [&j](const char* k) { return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string(); };
    auto number = [&j](const char* k, std::int64_t fallback) {
      return j.contains(k) && j[k].is_number_integer() ? j[k].get<std::int64_t>() : fallback;
    };
    const std::string load = text("load");
    if (load == "noFill") s.load = LoadOutcome::NoFill;
    else if (load == "error") s.load = LoadOutcome::Error;
    else if (!load.empty() && load != "loaded") engine::Log::Warning(std::string("ads: unknown load outcome for ") + key);
    const std::string show = text("show");
    if (show == "closedEarly") s.show = ShowOutcome::ClosedEarly;
    else if (show == "showFailed") s.show = ShowOutcome::ShowFailed;
    else if (!show.empty() && show != "completed") engine::Log::Warning(std::string("ads: unknown show outcome for ") + key);
    s.loadLatencyMs = number("loadLatencyMs", 0);
    s.showDurationMs = number("showDurationMs", 0);
    s.rewardAmount = static_cast<int>(number("rewardAmount", 1));
    if (const std::string m = text("errorMessage"); !m.empty()) s.errorMessage = m;
    SetScript(format, s);
  }
}

}  // namespace svc::ads
