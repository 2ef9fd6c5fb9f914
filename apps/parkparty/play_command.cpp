// `parkparty play`: starts the game at its title scene with the road autopilot and runs the frame
// loop, as fast as possible (default) or paced to real time, then prints the autopilot's summary
// and a one-line account of the run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "apps/parkparty/commands.h"
#include "apps/parkparty/road_autopilot.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/platform/application.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_backend_connection.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/match_autopilot.h"
#include "game/ingame/stage_autopilot.h"
#include "game/network/photon_manager.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"

namespace parkparty {
namespace {

struct PlayOptions {
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  bool paced = false;
  double clockRate = 1.0;  // when paced: simulated seconds per wall second
  int seed = 1;
  std::string dataDir;
  std::string scene = "_title";
  std::string mode;  // empty: a point match, or single play on a stage with fewer seats
  std::string autopilot = "road";
  std::string name = "Autopilot";
  std::string net;      // HOST:PORT of `parkparty room-server`; empty: the in-process room service
  std::string backend;  // URL of `parkparty backend-server`; empty: the in-process backend
  std::string date;     // YYYY-MM-DD of the run's clock; empty: today (UTC)
  std::string party;    // host:N or join:ID; empty: the match is found through the lobby
};

// Exit codes beside 0 and the shared ones (commands.h): the route stopped on a screen that did
// not come (kExitFailed), skipped legs whose screens this build lacks, or ended at the title on an
// error the game showed. A route cut by --frames or --seconds ends with 0.
constexpr int kExitRouteStuck = kExitFailed;
constexpr int kExitLegsSkipped = 3;
constexpr int kExitGameError = 4;

// Without --frames or --seconds the run ends when the game asks to quit, or after this long (a
// route gets the autopilot's own limit and a margin).
constexpr double kDefaultLimitSeconds = 600.0;

constexpr const char* kTestStage = "test_stage";

// The test stage is played by the autopilot: its game dressing, the merged input that the
// scripted gamepad feeds, and the actors it puts on the stage.
bool StartTestStage() {
  using namespace engine;
  // The actors' looks come through asset delivery, which the title screen would start.
  if (AssetDelivery::Initialize().Status() != DeliveryStatus::Succeeded) {
    std::fprintf(stderr, "parkparty play: asset delivery did not start (see the log above)\n");
    return false;
  }
  if (!SceneManager::LoadScene("test_stage_game", LoadSceneMode::Additive)) {
    std::fprintf(stderr, "parkparty play: the test stage's game scene did not load (see the log above)\n");
    return false;
  }
  SceneObject::Create("InputManager")->AddComponent<InputManager>();
  SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  SceneObject::Create("StageAutopilot")->AddComponent<StageAutopilot>();
  return true;
}

// A stage scene with a match is played in an offline room that computer players fill up to the
// mode's seats (as many as the stage has spawn points); the match autopilot logs the round.
bool StartMatchStage(const PlayOptions& o) {
  using namespace engine;
  if (AssetDelivery::Initialize().Status() != DeliveryStatus::Succeeded) {
    std::fprintf(stderr, "parkparty play: asset delivery did not start (see the log above)\n");
    return false;
  }
  SceneObject::Create("InputManager")->AddComponent<InputManager>();
  SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  IngameActorManager* roster = IngameActorManager::instance();
  const int seats = roster ? static_cast<int>(roster->spawnPoints.size()) : 1;
  if (o.mode.empty() && seats < IngameConfig::MinEntryPlayer(IngameMode::PointMatch))
    IngameConfig::gameMode = IngameMode::Single;
  const int entries = std::max(1, std::min(IngameConfig::maxEntryPlayer(), seats));
  auto* lobby = IngameLobby::CreateOfflineRoom("player");
  IngameLobby::FillComputerPlayers(*lobby, entries);
  // As the stage choice would before each round.
  lobby->ResetRoundScores();
  lobby->SetDeadlineRank();
  // The match's next scene (the roulette, the results) replaces the stage's: the autopilot stays
  // to quit after it and to tell the summary.
  SceneObject* pilot = SceneObject::Create("MatchAutopilot");
  DontDestroyOnLoad(pilot);
  pilot->AddComponent<MatchAutopilot>();
  Log::Info("parkparty play > " + o.scene + " as " + IngameConfig::GetGameModeTypeName(IngameConfig::gameMode) + " with " + std::to_string(entries) + " entries");
  return true;
}

// The summary of a stage played on its own: the own standing, then every entry's by rank.
std::vector<std::string> StageSummary(const std::string& scene, const MatchAutopilot* pilot) {
  std::vector<std::string> lines;
  auto add = [&lines](const std::string& line) { lines.push_back("summary > " + line); };
  const std::string mode = IngameConfig::GetGameModeTypeName(IngameConfig::gameMode);
  if (!pilot || pilot->standings.empty()) {
    add("scene " + scene + ", mode " + mode + ": the round was not scored");
    return lines;
  }
  std::vector<MatchAutopilot::Standing> standings = pilot->standings;
  add("scene " + scene + ", mode " + mode + ", " + std::to_string(standings.size()) + " entries, round " +
      std::to_string(pilot->roundsScored) + " scored");
  for (const MatchAutopilot::Standing& e : standings)
    if (e.self)
      add("me (" + e.userId + "): " + (e.cleared ? "cleared" : "out") + ", round rank " + std::to_string(e.roundRank) +
          ", rank " + std::to_string(e.rank) + ", " + std::to_string(e.score) + " pt");
  std::stable_sort(standings.begin(), standings.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
  std::string ranks;
  for (const MatchAutopilot::Standing& e : standings)
    ranks += (ranks.empty() ? "" : " | ") + std::to_string(e.rank) + " " + e.userId + " " + std::to_string(e.score) + " pt";
  add("ranks " + ranks);
  return lines;
}

// Noon UTC of `date` (YYYY-MM-DD), or of today when `date` is empty; the reason when it is not a
// day the game can run on.
struct Noon {
  int64_t millis = 0;
  std::string error;
};
Noon NoonUtcMillis(const std::string& date) {
  constexpr int64_t kDayMs = 86'400'000;
  if (date.empty()) return {engine::Clock::NowUnixMillis() / kDayMs * kDayMs + kDayMs / 2, {}};
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
    return {0, "--date wants YYYY-MM-DD, not '" + date + "'"};
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return {0, "--date wants YYYY-MM-DD of a day of the calendar, and " + date + " is none"};
  // The game's server times count from the year 2000.
  if (y < 2000) return {0, "--date wants a day of the year 2000 or later, not " + date};
  const auto days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  return {static_cast<int64_t>(days) * kDayMs + kDayMs / 2, {}};
}

// Where in the afternoon a seed's run starts: `seed` milliseconds after noon, within 12 hours.
int64_t SeedOffsetMillis(int seed) {
  constexpr int64_t kHalfDayMs = 43'200'000;
  return (static_cast<int64_t>(seed) % kHalfDayMs + kHalfDayMs) % kHalfDayMs;
}

// The game silences its console the way a release build does; the main job prints the log
// itself (stderr, Info and above) for as long as it runs, whatever the game switches.
class PrintedLog {
 public:
  PrintedLog() {
    engine::Log::SetConsoleEnabled(false);
    sink_ = engine::Log::AddSink([](const engine::LogEntry& e) {
      static const char* const kNames[] = {"Debug", "Info", "Warning", "Error"};
      if (e.level >= engine::LogLevel::Info)
        std::fprintf(stderr, "[%s] %s\n", kNames[static_cast<int>(e.level)], e.text.c_str());
    });
  }
  ~PrintedLog() {
    engine::Log::RemoveSink(sink_);
    engine::Log::SetConsoleEnabled(true);
  }
  PrintedLog(const PrintedLog&) = delete;
  PrintedLog& operator=(const PrintedLog&) = delete;

 private:
  int sink_ = 0;
};

// The mode named on the command line; false for a name that is not a mode.
bool ParseMode(const std::string& name, IngameMode& mode) {
  for (int i = 0; i < static_cast<int>(IngameMode::Count); ++i)
    if (IngameConfig::GetGameModeTypeName(static_cast<IngameMode>(i)) == name) {
      mode = static_cast<IngameMode>(i);
      return true;
    }
  return false;
}

int RunPlay(const PlayOptions& o) {
  using namespace engine;
  PrintedLog printedLog;
  if (!o.dataDir.empty()) DataFolder::SetPath(o.dataDir);
  Random::InitState(o.seed);

  // Against a room server the clients' heartbeats and silences are timed on each one's own clock,
  // so every client keeps to real time, as the server does.
  const bool paced = o.paced || !o.net.empty();
  Runtime rt(Runtime::Options{1.0 / 60.0, paced, o.clockRate});
  Application::ResetState();
  auto focus = Application::focusChanged().Add([&rt](bool f) { rt.SendApplicationFocus(f); });
  auto pause = Application::pauseChanged().Add([&rt](bool p) { rt.SendApplicationPause(p); });

  std::optional<RoadRoute> route = ParseRoadRoute(o.autopilot);
  if (!route) {
    std::fprintf(stderr, "parkparty play: '%s' is not a route (none, road, match, single, park)\n", o.autopilot.c_str());
    return kExitUsage;
  }
  std::optional<PartyPlan> party;
  if (!o.party.empty()) {
    party = ParsePartyPlan(o.party);
    if (!party) {
      std::fprintf(stderr, "parkparty play: --party wants host:N (N from 1 to 4) or join:ID, not '%s'\n", o.party.c_str());
      return kExitUsage;
    }
    // The party plays the point match with other players' processes, through the servers.
    if (*route != RoadRoute::Match && *route != RoadRoute::Road) {
      std::fprintf(stderr, "parkparty play: --party wants a route with the point match (match, road)\n");
      return kExitUsage;
    }
    if (o.net.empty() || o.backend.empty()) {
      std::fprintf(stderr, "parkparty play: --party wants --net and --backend, which its players share\n");
      return kExitUsage;
    }
  }
  if (!o.net.empty()) {
    if (!Project::Networking::PhotonManager::ParseServerAddress(o.net)) {
      std::fprintf(stderr, "parkparty play: --net wants HOST:PORT, not '%s'\n", o.net.c_str());
      return kExitUsage;
    }
    Project::Networking::PhotonManager::serverSettings().server = o.net;
    Project::Networking::PhotonManager::serverSettings().clockRate = o.clockRate;
  }
  if (!o.backend.empty()) {
    if (o.backend.rfind("http://", 0) != 0) {
      std::fprintf(stderr, "parkparty play: --backend wants an http:// URL, not '%s'\n", o.backend.c_str());
      return kExitUsage;
    }
    GsBackendConnection::UseHttp(o.backend);
  }
  const Noon noon = NoonUtcMillis(o.date);
  if (!noon.error.empty()) {
    std::fprintf(stderr, "parkparty play: %s\n", noon.error.c_str());
    return kExitUsage;
  }
  // A run on its own (the in-process room service and backend, frames as fast as possible)
  // repeats exactly with one seed and one date: the clock every timer, expiry and backend record
  // reads is simulated time from the seed's instant of that day (the game seeds its own generator
  // from the clock once the player's data is loaded), the backend's draws and new record ids
  // take the seed, and its log leaves out the measured request times. Paced or against servers,
  // the wall clock stays, as the servers keep it.
  const bool repeatable = !paced && o.backend.empty();
  if (repeatable) {
    const int64_t start = noon.millis + SeedOffsetMillis(o.seed);
    Clock::Follow([start] { return start + static_cast<int64_t>(Time::unscaledTimeAsDouble() * 1000.0); });
    GsBackendConnection::transport();
    if (svc::backend::Service* service = GsBackendConnection::embeddedService()) {
      service->SetDrawSeed(static_cast<uint64_t>(o.seed));
      service->SetIdSeed(static_cast<uint64_t>(o.seed));
      service->SetLogDurations(false);  // measured wall time
    }
  }

  IngameMode mode = IngameMode::PointMatch;
  if (!o.mode.empty() && !ParseMode(o.mode, mode)) {
    std::string modes;
    for (int i = 0; i < static_cast<int>(IngameMode::Count); ++i)
      if (static_cast<IngameMode>(i) != IngameMode::None)
        modes += (modes.empty() ? "" : ", ") + IngameConfig::GetGameModeTypeName(static_cast<IngameMode>(i));
    std::fprintf(stderr, "parkparty play: '%s' is not a game mode (%s)\n", o.mode.c_str(), modes.c_str());
    return kExitUsage;
  }
  IngameConfig::gameMode = mode;

  auto wallStart = std::chrono::steady_clock::now();
  if (!SceneManager::LoadScene(o.scene)) {
    std::fprintf(stderr, "parkparty play: the scene '%s' did not load (see the log above)\n", o.scene.c_str());
    return 1;
  }
  if (o.scene == kTestStage && !StartTestStage()) return 1;
  if (o.scene != kTestStage && IngameManager::instance() && !StartMatchStage(o)) return 1;
  engine::Ref<MatchAutopilot> stagePilot(engine::FindObjectOfType<MatchAutopilot>());
  // From the title the autopilot plays its route; the run ends with it.
  RoadAutopilot* pilot = nullptr;
  if (o.scene == "_title" && *route != RoadRoute::None) pilot = RoadAutopilot::Create(*route, o.name);
  if (pilot && party) pilot->party = *party;
  engine::Ref<RoadAutopilot> pilotRef(pilot);

  double limit = o.seconds.value_or(o.frames ? 1e18 : pilot ? pilot->routeLimitSeconds + 60.0 : kDefaultLimitSeconds);
  int64_t maxFrames = o.frames.value_or(INT64_MAX);
  int64_t frames = 0;
  // Against a server of its own, which answers in real time, the route's own limit holds on the
  // wall's clock too: frames may run far faster.
  const bool waitsOnServer = GsBackendConnection::isOutside() && !o.seconds && !o.frames;
  auto withinLimit = [&] {
    if (Time::unscaledTimeAsDouble() + 1e-9 < limit) return true;
    return waitsOnServer && std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() < limit;
  };
  while (frames < maxFrames && withinLimit() && !Application::isQuitRequested() && !rt.quitRequested()) {
    rt.Step();
    ++frames;
    if (pilotRef && pilotRef->isDone) break;
  }
  int exitCode = 0;
  if (stagePilot) {
    for (const std::string& line : StageSummary(o.scene, stagePilot.get())) std::printf("%s\n", line.c_str());
    const bool cutByUser = o.frames.has_value() || o.seconds.has_value();
    if (!stagePilot->isDone && !cutByUser) exitCode = kExitRouteStuck;
  }
  if (pilotRef) {
    // A run the user cut with --frames or --seconds did what it was asked.
    const bool cutByUser = o.frames.has_value() || o.seconds.has_value();
    pilotRef->summary.cutShort = !pilotRef->isDone && cutByUser;
    for (const std::string& line : pilotRef->summary.Lines()) std::printf("%s\n", line.c_str());
    if (pilotRef->isFailed) exitCode = kExitGameError;
    else if (pilotRef->isStuck || (!pilotRef->isDone && !cutByUser)) exitCode = kExitRouteStuck;
    else if (!pilotRef->summary.complete()) exitCode = kExitLegsSkipped;
  }
  rt.Quit();
  Application::NotifyQuit();
  Application::focusChanged().Remove(focus);
  Application::pauseChanged().Remove(pause);
  if (repeatable) Clock::UseReal();

  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  std::printf("parkparty play > frames %lld, simulated %.2f s, wall %.2f s, seed %d, scene %s, route %s, %s\n",
              static_cast<long long>(frames), Time::unscaledTimeAsDouble(), wall, o.seed, o.scene.c_str(),
              pilotRef ? o.autopilot.c_str() : "none", paced ? "paced" : "as fast as possible");
  std::fflush(stdout);
  return exitCode;
}

}  // namespace

namespace {
// A check of an option's value that names the option and what it wants, in place of the
// library's bounds (the largest double, in full).
CLI::Validator Positive(const std::string& option, const std::string& what) {
  return CLI::Validator(
      [option, what](std::string& value) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || !(v > 0.0)) return option + " wants " + what + " above 0, not '" + value + "'";
        return {};
      },
      "> 0");
}
}  // namespace

void AddPlayCommand(CLI::App& app) {
  auto opts = std::make_shared<PlayOptions>();
  CLI::App* play = app.add_subcommand("play", "Start at the title scene and let the game run");
  play->add_option("--frames", opts->frames, "Stop after N frames")->check(Positive("--frames", "a whole number"));
  play->add_option("--seconds", opts->seconds, "Stop after S simulated seconds")->check(Positive("--seconds", "a number"));
  play->add_flag("--paced", opts->paced, "Keep frames to real time (default: as fast as possible)");
  play->add_option("--clock-rate", opts->clockRate,
                   "With --paced or --net: R simulated seconds per wall second (the room server must run at R too)")
      ->check(CLI::Range(0.1, 100.0))
      ->capture_default_str();
  play->add_option("--seed", opts->seed, "Seed of the run: of the shared random generator and, with the in-process "
                   "services and no --paced, of the clock's start (N ms after noon of --date) and the backend's draws")
      ->capture_default_str();
  play->add_option("--data", opts->dataDir, "Data folder (save, preferences, caches)");
  play->add_option("--scene", opts->scene, "Scene to start in (a stage plays one match round with computer players)")
      ->capture_default_str();
  play->add_option("--mode", opts->mode, "Game mode of a stage's match (Single, PointMatch, BattleMatch, ...)");
  play->add_option("--autopilot", opts->autopilot, "Route the autopilot plays from the title: none, road, match, single, park")
      ->capture_default_str();
  play->add_option("--name", opts->name, "The autopilot's player name")->capture_default_str();
  play->add_option("--net", opts->net, "HOST:PORT of `parkparty room-server` (default: the in-process room service)");
  play->add_option("--backend", opts->backend, "URL of `parkparty backend-server` (default: the in-process backend)");
  play->add_option("--party", opts->party, "Play the point match as a party by invitation: host:N waits in the park for "
                   "N friends-to-be, accepts their friend requests and invites them; join:ID meets the host (the id its "
                   "title shows) in the park, asks for its friendship and joins from the invitation (needs --net, --backend)");
  play->add_option("--date", opts->date, "Day of the run's clock, YYYY-MM-DD (default: today, UTC); with the in-process "
                   "services and no --paced the clock runs on simulated time, so one seed and one date repeat exactly");
  AddContentOption(play);
  play->footer(std::string("Without --frames or --seconds the run ends with the autopilot's route, when the game "
                           "quits, or after 600 simulated seconds. ") + kExitCodesHelp);
  play->callback([opts] { ExitCode() = RunPlay(*opts); });
}

}  // namespace parkparty
