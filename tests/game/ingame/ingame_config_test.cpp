// The mode table: seats, names, result scenes and round points of every mode, and the access
// point the player may choose.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/scene_names.h"
#include "game/network/ingame_mode.h"

namespace {

// Sets the global game mode for the length of a block and puts the previous one back in the
// destructor, also when a failed ASSERT leaves the test early. It keeps one test's mode from
// reaching the next.
class ModeScope {
 public:
  explicit ModeScope(IngameMode mode) : saved_(IngameConfig::gameMode) { IngameConfig::gameMode = mode; }
  ~ModeScope() { IngameConfig::gameMode = saved_; }

 private:
  IngameMode saved_;
};

struct ModeRow {
  IngameMode mode;
  const char* nameKey;
  int maxEntry, minEntry, maxConnect;
  bool single;
  int resultScene;  // 0: none
  int minScore, maxScore, clearBonus;
};

TEST(IngameConfigTest, EveryModeRowOfTheTable) {
  // The last two rows are values that name no mode, the Count marker and -3; they have to answer
  // like None, with an empty name and zeros. ParkSingle has a single seat but does not count as a
  // single game mode.
  const std::vector<ModeRow> rows = {
      {IngameMode::None, "", 0, 0, 0, false, 0, 0, 0, 0},
      {IngameMode::Single, "mode_single_name", 1, 1, 1, true, 106, 0, 0, 0},
      {IngameMode::PointMatch, "mode_point_name", 15, 3, 15, false, 115, 10, 30, 10},
      {IngameMode::BattleMatch, "mode_battle_name", 25, 3, 20, false, 116, 10, 25, 0},
      {IngameMode::Training, "mode_training_name", 1, 1, 1, true, 0, 0, 0, 0},
      {IngameMode::Challenge, "mode_challenge_name", 1, 1, 1, true, 117, 10, 30, 10},
      {IngameMode::Park, "mode_park_name", 10, 1, 10, false, 0, 0, 0, 0},
      {IngameMode::ParkSingle, "mode_park_name", 1, 1, 1, false, 0, 0, 0, 0},
      {IngameMode::Count, "", 0, 0, 0, false, 0, 0, 0, 0},
      {static_cast<IngameMode>(-3), "", 0, 0, 0, false, 0, 0, 0, 0},
  };
  for (const ModeRow& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    // The seat counts and IsSingleGameMode take no argument and read the global mode, so it has to
    // be set for each row. The name, result scene and score queries are given the mode directly.
    ModeScope scope(r.mode);
    EXPECT_EQ(IngameConfig::GetGameModeNameKey(r.mode), r.nameKey);
    EXPECT_EQ(IngameConfig::maxEntryPlayer(), r.maxEntry);
    EXPECT_EQ(IngameConfig::minEntryPlayer(), r.minEntry);
    EXPECT_EQ(IngameConfig::maxConnectPlayer(), r.maxConnect);
    EXPECT_EQ(IngameConfig::IsSingleGameMode(), r.single);
    SceneNames scene{};
    // The return value tells whether the mode has a result scene. The scene itself is compared
    // only when one is expected.
    EXPECT_EQ(IngameConfig::GetResultScene(r.mode, scene), r.resultScene != 0);
    if (r.resultScene != 0) {
      EXPECT_EQ(static_cast<int>(scene), r.resultScene);
    }
    IngameConfig::ScoreData s = IngameConfig::GetGameModeScore(r.mode);
    EXPECT_EQ(s.minScore, r.minScore);
    EXPECT_EQ(s.maxScore, r.maxScore);
    EXPECT_EQ(s.clearBonus, r.clearBonus);
  }
}

// The points run from maxScore for the first to minScore for the last in equal steps, with
// fractions dropped. Among 15 players a step is (30 - 10) / 14 = 1.43, so the second gets 28.57,
// cut to 28, and the eighth exactly 20.
TEST(IngameConfigTest, RoundPointsFallLinearlyFromFirstToLast) {
  const IngameConfig::ScoreData point = IngameConfig::GetGameModeScore(IngameMode::PointMatch);
  const std::vector<int> point15 = {30, 28, 27, 25, 24, 22, 21, 20, 18, 17, 15, 14, 12, 11, 10};
  for (int rank = 1; rank <= 15; ++rank) EXPECT_EQ(point.GetScore(rank, 15), point15[rank - 1]) << rank;
  const IngameConfig::ScoreData battle = IngameConfig::GetGameModeScore(IngameMode::BattleMatch);
  EXPECT_EQ(battle.GetScore(1, 3), 25);
  // The middle of three lies halfway between 25 and 10, at 17.5, which is cut to 17 and not
  // rounded up.
  EXPECT_EQ(battle.GetScore(2, 3), 17);
  EXPECT_EQ(battle.GetScore(3, 3), 10);
  EXPECT_EQ(battle.GetScore(25, 25), 10);
  // Rank 0 (not finished) earns nothing, even alone; alone the first earns the most.
  EXPECT_EQ(point.GetScore(0, 1), 0);
  EXPECT_EQ(point.GetScore(1, 1), 30);
  // Single has a score range of 0 to 0, so even the winner earns nothing.
  EXPECT_EQ(IngameConfig::GetGameModeScore(IngameMode::Single).GetScore(1, 1), 0);
}

TEST(IngameConfigTest, ModeTypeNamesAreTheEnumerationNames) {
  EXPECT_EQ(IngameConfig::GetGameModeTypeName(IngameMode::PointMatch), "PointMatch");
  EXPECT_EQ(IngameConfig::GetGameModeTypeName(IngameMode::ParkSingle), "ParkSingle");
  // A value outside the enumeration gives its number as text rather than an empty name.
  EXPECT_EQ(IngameConfig::GetGameModeTypeName(static_cast<IngameMode>(42)), "42");
}

TEST(IngameConfigTest, FallsFailByModeOrByStage) {
  for (IngameMode m : {IngameMode::BattleMatch, IngameMode::Challenge}) {
    // The scope ends with each pass, so the second mode is set from the restored one and nothing
    // is left over for the check after the loop.
    ModeScope scope(m);
    EXPECT_TRUE(IngameConfig::IsFallFailure());
  }
  ModeScope scope(IngameMode::PointMatch);
  // No stage scene is loaded: only the mode decides.
  EXPECT_FALSE(IngameConfig::IsFallFailure());
  EXPECT_EQ(IngameConfig::stageType(), StageObj::StageType::Unknown);
  EXPECT_FALSE(IngameConfig::isFastestOrderRank());
}

TEST(IngameConfigTest, WithoutABackendTheAccessPointIsAutomatic) {
  // Without the backend manager the access mode is "Auto": no choice is shown, reads are Auto
  // and writes are ignored.
  EXPECT_EQ(IngameConfig::CurrentAccessMode(), "Auto");
  EXPECT_FALSE(IngameConfig::IsAccessModeDisplay());
  // The write has to be dropped without an error; the read after it must still give Auto, and the
  // region stays empty.
  IngameConfig::accessPoint(AccessPoint::Global);
  EXPECT_EQ(IngameConfig::accessPoint(), AccessPoint::Auto);
  EXPECT_EQ(IngameConfig::accessPointRegion(), "");
}

}  // namespace

// ---- the access point with a backend ----

#include <filesystem>
#include <memory>

#include "engine/core/scene_object.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_version.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_manager.h"
#include "tests/support/test_folders.h"

namespace {

class AccessPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = pptest::FreshDataFolder("ingame_access");
    rt_ = std::make_unique<engine::Runtime>();
    ASSERT_NE(UserManager::instance(), nullptr);
    // Only a pointer to the fixture's member is handed over, so tests can change the settings
    // through version_. TearDown has to clear it before the member is destroyed.
    GsVersion::SetInstance(&version_);
    // The backend manager only has to exist; an inactive one runs nothing.
    engine::SceneObject* o = engine::SceneObject::Create("GsManager");
    // Switched off before the component is added, so that the manager is inactive from its first
    // moment.
    o->SetActive(false);
    // The instance is set by hand, and TearDown takes it back by hand as well.
    GsManager::_instance = o->AddComponent<GsManager>();
  }
  // The order matters: the global pointers are cleared first, the user and save data are destroyed
  // while the runtime still exists, and the folder is deleted only when the data path no longer
  // points to it.
  void TearDown() override {
    GsManager::_instance = nullptr;
    GsVersion::SetInstance(nullptr);
    UserManager::Destroy();
    SaveData::Destroy();
    rt_.reset();
    engine::DataFolder::ResetToDefault();
    std::error_code ec;
    // With an error code passed in, a folder that cannot be removed does not throw out of the
    // teardown.
    std::filesystem::remove_all(data_, ec);
  }
  UserInfo& info() { return *UserInfo::instance(); }

  std::filesystem::path data_;
  std::unique_ptr<engine::Runtime> rt_;
  GsVersion version_;
};

// Each row gives the mode, the stored choice, what a read returns and what is stored afterwards.
// In "Global" mode with Auto stored, the read gives Global while the stored value stays Auto: the
// mode decides, not the choice.
TEST_F(AccessPointTest, TheMatrixOfAccessModesAndStoredChoices) {
  struct Row {
    const char* mode;
    AccessPoint stored;
    AccessPoint read;
    AccessPoint storedAfter;
    bool display;
  };
  const std::vector<Row> rows = {
      {"Auto", AccessPoint::Auto, AccessPoint::Auto, AccessPoint::Auto, false},
      {"Auto", AccessPoint::Global, AccessPoint::Auto, AccessPoint::Auto, false},
      {"Manual", AccessPoint::Auto, AccessPoint::Auto, AccessPoint::Auto, true},
      {"Manual", AccessPoint::Global, AccessPoint::Global, AccessPoint::Global, true},
      {"Global", AccessPoint::Auto, AccessPoint::Global, AccessPoint::Auto, false},
      {"Global", AccessPoint::Global, AccessPoint::Global, AccessPoint::Auto, false},
  };
  version_.versionData.settings.globalAccessPoint = "us";
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + " stored " + std::to_string(static_cast<int>(r.stored)));
    version_.versionData.settings.currentAccessMode = r.mode;
    // Written straight into the user info, because the setter would drop a Global choice in the
    // modes where the player may not choose.
    info().accessPoint = r.stored;
    EXPECT_EQ(IngameConfig::IsAccessModeDisplay(), r.display);
    EXPECT_EQ(IngameConfig::accessPoint(), r.read);
    // Checked after the reads because they can change it: outside "Manual" a stored Global is back
    // at Auto by now, while "Manual" keeps it.
    EXPECT_EQ(info().accessPoint, r.storedAfter);
    // The configured region "us" is returned only when the access point reads as Global; for Auto
    // it is empty.
    EXPECT_EQ(IngameConfig::accessPointRegion(), r.read == AccessPoint::Global ? "us" : "");
  }
}

TEST_F(AccessPointTest, TheChoiceIsStoredOnlyWhileThePlayerMayChoose) {
  version_.versionData.settings.currentAccessMode = "Global";
  IngameConfig::accessPoint(AccessPoint::Global);
  // The mode already forces Global, yet the write is not stored. The same write succeeds below
  // once the mode is "Manual".
  EXPECT_EQ(info().accessPoint, AccessPoint::Auto);
  version_.versionData.settings.currentAccessMode = "Manual";
  IngameConfig::accessPoint(AccessPoint::Global);
  EXPECT_EQ(info().accessPoint, AccessPoint::Global);
  EXPECT_EQ(IngameConfig::accessPoint(), AccessPoint::Global);
}

}  // namespace
