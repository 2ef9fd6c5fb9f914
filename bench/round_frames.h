#pragma once
// The round benches' shared parts: a stage loaded for a match with the player signed in, the
// match flow run until its round is ready, and the measured frames (bench/measured_frames.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "bench/measured_frames.h"
#include "bench/temp_folder.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"

namespace bench {

// Before the bench's Runtime exists: a fresh data folder of its own, asset delivery reset.
inline void FreshDataFolder(const char* name) {
  engine::DataFolder::SetPath(TempFolder(name));
  engine::AssetDelivery::Reset();
}

// Asset delivery started, the player signed in as "player", `stage` loaded for `mode` and the
// game's input set up; false, with the bench skipped, when something does not start.
inline bool LoadRoundStage(benchmark::State& state, const char* stage, IngameMode mode, uint32_t seed) {
  if (engine::AssetDelivery::Initialize().Status() != engine::DeliveryStatus::Succeeded) {
    state.SkipWithError("asset delivery did not start");
    return false;
  }
  engine::Random::InitState(seed);
  UserManager::instance()->gs2()->account.UserId = "player";
  IngameConfig::gameMode = mode;
  if (!engine::SceneManager::LoadScene(stage)) {
    state.SkipWithError("the stage did not load");
    return false;
  }
  engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
  engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  return true;
}

// The match flow run until the round is ready (it spawns the room's entries); false, with the
// bench skipped, when it is not within a minute.
inline bool RunUntilRoundReady(benchmark::State& state, engine::Runtime& rt) {
  if (rt.RunUntil([] { return IngameManager::instance() && IngameManager::instance()->isReady(); }, 60.0)) return true;
  state.SkipWithError("the round did not start");
  return false;
}

// The roster's actors in play.
inline int RosterActors() {
  int actors = 0;
  if (IngameActorManager* roster = IngameActorManager::instance())
    for (const auto& a : roster->entryPlayers) actors += static_cast<bool>(a);
  return actors;
}

// The player's data and asset delivery put back after the bench.
inline void EndRound() {
  UserManager::Destroy();
  SaveData::Destroy();
  engine::AssetDelivery::Reset();
  engine::DataFolder::ResetToDefault();
}

inline void MeasureRoundFrames(benchmark::State& state, engine::Runtime& rt) {
  ReportFrameTimes(state, MeasureFrames(state, rt));
}

}  // namespace bench
