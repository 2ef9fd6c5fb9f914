// Scene files can declare the camera, distance, effect and pacing components by name with
// their designer fields; unknown fields are load errors.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "game/presentation/auto_disable_lod.h"
#include "game/presentation/camera_adjuster.h"
#include "game/presentation/camera_switcher.h"
#include "game/presentation/dynamic_resolution_manager.h"
#include "game/presentation/particle_action.h"
#include "game/presentation/particle_color_changer.h"

using namespace engine;

namespace {

// Loads a scene from inline text, then finds components by type and compares their fields with the
// declared values. Objects refer to one another by "id" and not by name, and the checks follow
// those references to the object or component they resolve to. A second text with one unknown
// field must then fail to load.
TEST(RenderComponents, DeclaredInSceneFilesWithTheirFields) {
  Runtime rt;
  auto r = SceneManager::LoadSceneFromText("stage", R"({"objects": [
    {"name": "Main Camera", "id": "cam", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "CameraTarget"}]},
    {"name": "Belt", "id": "belt", "components": [{"type": "Camera", "depth": -10}]},
    {"name": "Managers", "components": [
      {"type": "CameraAdjuster", "aspect": [4, 3], "beltCamera": "belt", "excludeLayer": 32},
      {"type": "DynamicResolutionManager", "minResolutionScale": 0.6, "isAutoFrameInterval": false}]},
    {"name": "Cutscene", "active": false, "components": [{"type": "CameraSwitcher", "keepCameras": ["belt"],
      "switchFog": true, "fogSetting": {"fog": true, "fogMode": "Linear", "fogColor": "#102030"}}]},
    {"name": "Stall", "components": [{"type": "AutoDisableLOD", "disableDistance": 40, "disableObjects": ["cam"]}]},
    {"name": "Fx", "components": [{"type": "ParticleSystem", "main": {"loop": false}},
      {"type": "ParticleAction", "startAction": "MoveToPoolRoot", "stopAction": "DisableParent"},
      {"type": "ParticleColorChanger", "changeColor": [1, 0, 0, 1],
       "changeTargets": [{"key": "core", "targets": ["cam"], "shaderColorKeys": ["_Color"]}]}]}
  ]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* adjuster = FindObjectOfType<CameraAdjuster>();
  ASSERT_NE(adjuster, nullptr);
  EXPECT_EQ(adjuster->aspect, Vector2(4, 3));
  // The scene gives only the object id "belt"; the loader turns it into the Camera component on
  // that object.
  EXPECT_EQ(adjuster->beltCamera->gameObject()->name(), "Belt");
  EXPECT_EQ(adjuster->excludeLayer.value, 32);
  EXPECT_FLOAT_EQ(FindObjectOfType<DynamicResolutionManager>()->minResolutionScale, 0.6f);
  // The Cutscene object is declared inactive, so the search has to be told to include inactive
  // objects.
  auto* sw = FindObjectOfType<CameraSwitcher>(true);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->fogSetting.fogMode, FogMode::Linear);
  EXPECT_EQ(sw->keepCameras.size(), 1u);
  EXPECT_FLOAT_EQ(FindObjectOfType<AutoDisableLOD>()->disableDistance, 40.0f);
  auto* action = FindObjectOfType<ParticleAction>();
  EXPECT_EQ(action->stopAction, ParticleAction::StopAction::DisableParent);
  // The scene lists no particles for this component, so the one entry is the ParticleSystem
  // declared beside it on the same object.
  EXPECT_EQ(action->particles.size(), 1u);
  auto* changer = FindObjectOfType<ParticleColorChanger>();
  ASSERT_EQ(changer->changeTargets.size(), 1u);
  // References also resolve inside nested lists: "cam" two levels down becomes the object named
  // "Main Camera".
  EXPECT_EQ(changer->changeTargets[0].targets[0]->name(), "Main Camera");

  // The misspelt field name is the point of this case and must stay misspelt.
  auto bad = SceneManager::LoadSceneFromText("bad", R"({"objects": [
    {"name": "X", "components": [{"type": "AutoLightLOD", "nearDistanse": 3}]}]})");
  ASSERT_FALSE(bad.ok());
  // The error has to name the offending field, otherwise a typing slip in a large scene would be
  // hard to find.
  EXPECT_NE(bad.error().find("nearDistanse"), std::string::npos) << bad.error();
}

}  // namespace
