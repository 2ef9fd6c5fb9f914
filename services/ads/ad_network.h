#pragma once
// The advertising network, as a scripted stand-in. The game initialises it, loads an
// advertisement of a kind for a unit id and shows it; every notice (initialised, loaded or
// failed to load, earned reward, closed, failed to show) is delivered by Poll(), which the game
// calls once per frame on the main thread, once its time on the engine clock has come. What a
// load and a show do is scripted per kind through AdControl: loaded, no fill or a load error,
// late by some milliseconds, then completed (the earned-reward notice with its amount for the
// rewarded kinds, then the close), closed early (close only) or failed to show.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace svc::ads {

enum class AdFormat { Interstitial = 0, Rewarded = 1, RewardedInterstitial = 2 };

struct AdError {
  int code = 0;
  std::string message;
};

struct Reward {
  std::string type = "coin";
  int amount = 0;
};

// One loaded advertisement; good for one show.
class Ad {
 public:
  Ad(AdFormat format, std::uint64_t id) : format_(format), id_(id) {}
  AdFormat format() const { return format_; }
  std::uint64_t id() const { return id_; }

  std::function<void()> onClosed;
  std::function<void(const AdError&)> onShowFailed;

  // Shows it. The rewarded kinds call onEarnedReward when the viewer earned the reward; an
  // interstitial never does. A second show, or a show after Destroy, fails to show.
  void Show(std::function<void(const Reward&)> onEarnedReward = {});
  void Destroy();
  bool destroyed() const { return destroyed_; }

 private:
  AdFormat format_;
  std::uint64_t id_;
  bool shown_ = false;
  bool destroyed_ = false;
};

class AdNetwork {
 public:
  static void Initialize(std::function<void()> onInitialized);
  static void SetTestDeviceIds(const std::vector<std::string>& ids);
  static void SetAppPauseOnBackground(bool pause);
  // A fresh advertisement of that kind; onLoaded gets it, or none and the error (a no-fill
  // answer gives none and no error).
  static void Load(AdFormat format, const std::string& unitId,
                   std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)> onLoaded);
  // The network's published sample unit id of a kind, for test builds.
  static std::string SampleUnitId(AdFormat format);
  // Delivers the notices whose time has come, in order.
  static void Poll();
};

enum class LoadOutcome { Loaded, NoFill, Error };
enum class ShowOutcome { Completed, ClosedEarly, ShowFailed };

struct AdScript {
  LoadOutcome load = LoadOutcome::Loaded;
  std::int64_t loadLatencyMs = 0;
  ShowOutcome show = ShowOutcome::Completed;
  // From the show until the close (and, when completed, the earned-reward notice before it).
  std::int64_t showDurationMs = 0;
  int rewardAmount = 1;
  std::string errorMessage = "Internal error";
};

class AdControl {
 public:
  // Back to the defaults: initialised at once, every kind loads and completes, counters at 0,
  // nothing pending.
  static void Reset();
  static void SetInitLatencyMillis(std::int64_t ms);
  // Every later load of the kind, until changed.
  static void SetScript(AdFormat format, const AdScript& script);
  // The next load of the kind only (queued ones are used first, in order).
  static void QueueScript(AdFormat format, const AdScript& script);
  // The settings' "ads" block: {"initLatencyMs", "interstitial"|"reward"|"rewardInterstitial":
  // {"load": "loaded"|"noFill"|"error", "loadLatencyMs", "show": "completed"|"closedEarly"|
  // "showFailed", "showDurationMs", "rewardAmount", "errorMessage"}}. Unknown values are logged
  // and keep the default.
  static void Configure(const nlohmann::json& settings);
  static bool initialized();
  static int loadCount(AdFormat format);
  static int showCount(AdFormat format);
  static int rewardCount(AdFormat format);
  static const std::vector<std::string>& testDeviceIds();
};

}  // namespace svc::ads
