// `parkparty play`: starts the game at its title scene and runs the frame loop, as fast as
// possible (default) or paced to real time, then prints a one-line summary.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "apps/parkparty/commands.h"
#include "apps/parkparty/title_autopilot.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/platform/application.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/ingame/stage_autopilot.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"

namespace parkparty {
namespace {

struct PlayOptions {
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  bool paced = false;
  int seed = 1;
  std::string dataDir;
  std::string scene = "_title";
};

// Without --frames or --seconds the run ends when the game asks to quit, or after this long.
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

int RunPlay(const PlayOptions& o) {
  using namespace engine;
  Log::SetConsoleLevel(LogLevel::Info);
  if (!o.dataDir.empty()) DataFolder::SetPath(o.dataDir);
  Random::InitState(o.seed);

  Runtime rt(Runtime::Options{1.0 / 60.0, o.paced});
  Application::ResetState();
  auto focus = Application::focusChanged().Add([&rt](bool f) { rt.SendApplicationFocus(f); });
  auto pause = Application::pauseChanged().Add([&rt](bool p) { rt.SendApplicationPause(p); });

  auto wallStart = std::chrono::steady_clock::now();
  if (!SceneManager::LoadScene(o.scene)) {
    std::fprintf(stderr, "parkparty play: the scene '%s' did not load (see the log above)\n", o.scene.c_str());
    return 1;
  }
  if (o.scene == kTestStage && !StartTestStage()) return 1;
  // From the title the autopilot plays through to the home hub, where the run ends.
  std::optional<TitleAutopilot> titlePilot;
  if (o.scene == "_title") titlePilot.emplace(rt);

  double limit = o.seconds.value_or(o.frames ? 1e18 : kDefaultLimitSeconds);
  int64_t maxFrames = o.frames.value_or(INT64_MAX);
  int64_t frames = 0;
  while (frames < maxFrames && Time::unscaledTimeAsDouble() + 1e-9 < limit && !Application::isQuitRequested() &&
         !rt.quitRequested()) {
    rt.Step();
    ++frames;
    if (titlePilot && titlePilot->Step()) break;
  }
  rt.Quit();
  Application::NotifyQuit();
  Application::focusChanged().Remove(focus);
  Application::pauseChanged().Remove(pause);

  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  std::printf("parkparty play > frames %lld, simulated %.2f s, wall %.2f s, seed %d, scene %s, %s%s\n",
              static_cast<long long>(frames), Time::unscaledTimeAsDouble(), wall, o.seed, o.scene.c_str(),
              o.paced ? "paced" : "as fast as possible", titlePilot && titlePilot->reachedHome() ? ", home reached" : "");
  std::fflush(stdout);
  return 0;
}

}  // namespace

void AddPlayCommand(CLI::App& app) {
  auto opts = std::make_shared<PlayOptions>();
  CLI::App* play = app.add_subcommand("play", "Start at the title scene and let the game run");
  play->add_option("--frames", opts->frames, "Stop after N frames")->check(CLI::PositiveNumber);
  play->add_option("--seconds", opts->seconds, "Stop after S simulated seconds")->check(CLI::PositiveNumber);
  play->add_flag("--paced", opts->paced, "Keep frames to real time (default: as fast as possible)");
  play->add_option("--seed", opts->seed, "Seed of the shared random generator")->capture_default_str();
  play->add_option("--data", opts->dataDir, "Data folder (save, preferences, caches)");
  play->add_option("--scene", opts->scene, "Scene to start in")->capture_default_str();
  AddContentOption(play);
  play->footer("Without --frames or --seconds the run ends when the game quits, or after 600 simulated seconds.");
  play->callback([opts] { ExitCode() = RunPlay(*opts); });
}

}  // namespace parkparty
