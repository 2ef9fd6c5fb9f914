// Renderer bounds and visibility from the main camera, and LOD groups choosing levels by the
// main camera's distance.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/lod_group.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"

using namespace engine;

namespace {

// Checks where renderers say they are and whether the main camera sees them, first for single
// meshes and then for LOD groups. The fixture creates the runtime's main camera at the origin, and
// Cube adds unit meshes around it. Visibility is asked for directly after a change to a transform,
// a flag or the camera, with no step in between, so answers must follow the current state. The LOD
// fixture adds a group with two levels and moves the camera to reach a chosen screen height.
class Rendering : public ::testing::Test {
 protected:
  Rendering() {
    Screen::SetResolution(1000, 1000);
    SceneObject* c = SceneObject::Create("Main Camera");
    c->tag("MainCamera");
    cam = c->AddComponent<Camera>();
    cam->farClipPlane(500);
  }
  MeshRenderer* Cube(const char* name, Vector3 pos, float scale = 1.0f, Transform* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->transform()->position(pos);
    o->transform()->localScale({scale, scale, scale});
    o->AddComponent<MeshFilter>()->sharedMesh(Mesh::CreatePrimitive(PrimitiveType::Cube));
    return o->AddComponent<MeshRenderer>();
  }
  Runtime rt;
  Camera* cam = nullptr;
};

TEST_F(Rendering, BoundsFollowTheTransform) {
  MeshRenderer* r = Cube("Box", {1, 2, 3}, 2.0f);
  r->transform()->rotation(Quaternion::Euler(0, 45, 0));
  Bounds b = r->bounds();
  EXPECT_EQ(b.center(), Vector3(1, 2, 3));
  // The bounds stay aligned to the world axes, so a 2-unit cube turned 45° about y needs its
  // diagonal, 2√2 or about 2.83, in x. Its height is unchanged.
  EXPECT_NEAR(b.size().x, 2.0f * std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(b.size().y, 2.0f, 1e-4f);
  auto* bare = SceneObject::Create("Bare")->AddComponent<MeshRenderer>();
  // Without a mesh filter there is nothing to measure, and the result is an empty box instead of a
  // failure.
  EXPECT_EQ(bare->bounds().size(), Vector3::zero());
}

TEST_F(Rendering, VisibilityNeedsAnEnabledRendererInTheMainCamerasView) {
  MeshRenderer* r = Cube("Box", {0, 0, 10});
  EXPECT_TRUE(r->isVisible());
  r->transform()->position({0, 0, -10});
  EXPECT_FALSE(r->isVisible());
  // Each condition is put back before the next one is broken, so every false below has a single
  // cause.
  r->transform()->position({0, 0, 10});
  r->enabled(false);
  EXPECT_FALSE(r->isVisible());
  r->enabled(true);
  r->forceRenderingOff(true);
  EXPECT_FALSE(r->isVisible());
  r->forceRenderingOff(false);
  r->gameObject()->layer(5);
  // Clears only the bit of layer 5. The value -1 further down sets all bits again.
  cam->cullingMask(~(1 << 5));
  EXPECT_FALSE(r->isVisible());
  cam->cullingMask(-1);
  cam->enabled(false);
  EXPECT_FALSE(r->isVisible());  // no main camera
}

TEST_F(Rendering, SkinnedBoundsFollowTheRootBone) {
  SceneObject* body = SceneObject::Create("Body");
  SceneObject* hips = SceneObject::Create("Hips", body->transform());
  hips->transform()->localPosition({0, 1, 0});
  auto* s = body->AddComponent<SkinnedMeshRenderer>();
  s->sharedMesh(Mesh::CreatePrimitive(PrimitiveType::Cube));
  EXPECT_EQ(s->bounds().center(), Vector3(0, 0, 0));
  // From here the bone places the box and not the body, which is still at the origin: the centre
  // moves up by the hips' offset of 1.
  s->rootBone(hips->transform());
  EXPECT_EQ(s->bounds().center(), Vector3(0, 1, 0));
  // Bounds set by hand replace those of the mesh, so the size becomes 4 instead of the cube's 1.
  s->localBounds(Bounds({0, 0, 0}, {4, 4, 4}));
  EXPECT_EQ(s->bounds().size(), Vector3(4, 4, 4));
}

// The base constructor runs first, so the runtime and the camera already exist here. Both cubes
// share one spot, which leaves the group as the only reason for one to show and the other not.
class LODs : public Rendering {
 protected:
  LODs() {
    SceneObject* root = SceneObject::Create("Tree");
    group = root->AddComponent<LODGroup>();
    high = Cube("High", {}, 1.0f, root->transform());
    low = Cube("Low", {}, 1.0f, root->transform());
    // Each height is the lower limit of its level: the first serves down to half the screen, the
    // second down to a tenth, and below that nothing is drawn.
    group->SetLODs({LOD(0.5f, {high}), LOD(0.1f, {low})});
    group->size(2.0f);
  }
  // Places the camera so the group's 2-unit size fills `relativeHeight` of the screen.
  void ViewAt(float relativeHeight) {
    // At distance d a 60° view is 2 × d × tan 30° high, and this solves for d. A height of 0.5
    // gives about 3.46 units.
    float distance = 2.0f / (2.0f * relativeHeight * std::tan(30.0f * Mathf::Deg2Rad));
    cam->transform()->position({0, 0, -distance});
  }
  LODGroup* group = nullptr;
  MeshRenderer* high = nullptr;
  MeshRenderer* low = nullptr;
};

TEST_F(LODs, LevelFollowsScreenHeightAndCullsBelowTheLast) {
  struct Case {
    float height;
    int lod;
    bool highVisible, lowVisible;
  };
  // A height of 0.05 puts the camera about 35 units away, well within its far plane of 500, so it
  // is the group that hides both cubes.
  const Case cases[] = {{0.8f, 0, true, false}, {0.3f, 1, false, true}, {0.05f, -1, false, false}};
  for (const Case& c : cases) {
    ViewAt(c.height);
    EXPECT_NEAR(group->GetRelativeHeight(), c.height, 1e-4f);
    EXPECT_EQ(group->currentLOD(), c.lod) << c.height;
    EXPECT_EQ(high->isVisible(), c.highVisible) << c.height;
    EXPECT_EQ(low->isVisible(), c.lowVisible) << c.height;
  }
}

TEST_F(LODs, BiasForceAndDisabledGroups) {
  ViewAt(0.3f);
  QualitySettings::lodBias(2.0f);  // 0.6 effective: the detailed level again
  EXPECT_EQ(group->currentLOD(), 0);
  QualitySettings::lodBias(1.0f);
  group->ForceLOD(0);
  EXPECT_TRUE(high->isVisible());
  // A level past the end is clamped to the last one, here 1. The value -1 below hands the choice
  // back to the distance.
  group->ForceLOD(7);
  EXPECT_EQ(group->currentLOD(), 1);
  group->ForceLOD(-1);
  ViewAt(0.05f);
  group->enabled(false);
  EXPECT_TRUE(high->isVisible());  // a disabled group culls nothing
}

TEST_F(LODs, RecalculateBoundsMeasuresTheListedRenderers) {
  low->transform()->localPosition({4, 0, 0});
  group->RecalculateBounds();
  // The cubes at x = 0 and x = 4 together span -0.5 to 4.5. The size is that longest side, 5, and
  // the reference point is its middle, 2.
  EXPECT_NEAR(group->size(), 5.0f, 1e-4f);
  EXPECT_EQ(group->localReferencePoint(), Vector3(2, 0, 0));
}

TEST_F(LODs, GroupsReadFromFilesWithRendererReferences) {
  // The renderer is named by the id of a child object that appears later in the text, so the link
  // can be made only once the child exists.
  auto r = SceneManager::LoadSceneFromText("lod", R"({"objects": [
    {"name": "Rock", "components": [{"type": "LODGroup", "size": 3,
       "lods": [{"screenRelativeTransitionHeight": 0.015, "renderers": ["mesh"]}]}],
     "children": [{"name": "Mesh", "id": "mesh", "components": [{"type": "MeshRenderer"}]}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* g = FindObject("Rock")->GetComponent<LODGroup>();
  ASSERT_EQ(g->lodCount(), 1);
  auto* mesh = FindObject("Rock/Mesh")->GetComponent<MeshRenderer>();
  EXPECT_EQ(g->GetLODs()[0].renderers[0].get(), mesh);
  // The link works both ways: a renderer listed in a level can name its group.
  EXPECT_EQ(mesh->lodGroup(), g);
}

}  // namespace
