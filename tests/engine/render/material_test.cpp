// Materials, textures and meshes: properties, instances versus shared assets, and the inline
// asset form designers write in scene and template files.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

using namespace engine;

namespace {

// Exercises materials, textures and meshes, first as plain objects and then behind renderers, mesh
// filters and scene text. Assets are held by shared pointers, so several components can use the
// same one; asking a component for its own material or mesh puts a private copy in its slot, and
// later edits stay local. Tests that create scene objects build a Runtime first, while the pure
// asset tests need none. Bad input is refused through a false return, an empty result, a log line
// or a load error, and a LogCapture has to exist before the call it watches.
TEST(Material, PropertiesExistOnceDeclared) {
  Material m("Body");
  EXPECT_FALSE(m.HasProperty("_Color"));
  EXPECT_EQ(m.GetColor("_Color"), Color::clear());
  m.color(Color::red());
  m.SetFloat("_Glossiness", 0.5f);
  m.SetTexture("_MainTex", nullptr);  // declared without a texture
  EXPECT_TRUE(m.HasProperty("_Color"));
  EXPECT_TRUE(m.HasColor("_Color"));
  EXPECT_FALSE(m.HasColor("_Glossiness"));
  EXPECT_TRUE(m.HasTexture("_MainTex"));
  EXPECT_EQ(m.GetColor(Shader::PropertyToID("_Color")), Color::red());
  EXPECT_EQ(Shader::PropertyToID("_Color"), Shader::PropertyToID("_Color"));
  EXPECT_EQ(Shader::PropertyName(Shader::PropertyToID("_Albedo")), "_Albedo");
  EXPECT_EQ(Shader::PropertyName(-3), "");
  m.SetTextureOffset("_MainTex", {0.25f, 0});
  EXPECT_EQ(m.GetTextureScale("_MainTex"), Vector2(1, 1));
  EXPECT_EQ(m.mainTextureOffset(), Vector2(0.25f, 0));
  EXPECT_EQ(m.renderQueue(), 2000);
  m.renderQueue(3000);
  m.EnableKeyword("_EMISSION");
  Material copy(m);
  EXPECT_NE(copy.assetId(), m.assetId());
  EXPECT_EQ(copy.renderQueue(), 3000);
  EXPECT_TRUE(copy.IsKeywordEnabled("_EMISSION"));
  EXPECT_EQ(copy.GetFloat("_Glossiness"), 0.5f);
}

// Both slots of the first renderer hold the same asset, which shows that instances are made for
// each slot and not for each distinct material.
TEST(Material, RendererInstancesAreMadeOncePerSlotAndLeaveTheSharedOneAlone) {
  Runtime rt;
  auto shared = std::make_shared<Material>("Skin");
  shared->color(Color::white());
  auto* a = SceneObject::Create("A")->AddComponent<MeshRenderer>();
  auto* b = SceneObject::Create("B")->AddComponent<MeshRenderer>();
  a->sharedMaterials({shared, shared});
  b->sharedMaterial(shared);

  // This getter changes the renderer: the first call clones the shared material and puts the clone
  // in slot 0. Code that only wants to look should use sharedMaterial.
  auto own = a->material();
  EXPECT_NE(own, shared);
  EXPECT_EQ(own->name(), "Skin (Instance)");
  EXPECT_EQ(a->material(), own);  // made once
  own->color(Color::red());
  EXPECT_EQ(shared->color(), Color::white());
  EXPECT_EQ(b->sharedMaterial(), shared);
  // Fills in the slots that have no instance yet. Slot 0 already has one and keeps it, so edits
  // made through the earlier pointer are not lost.
  auto all = a->materials();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], own);
  EXPECT_NE(all[1], shared);
  EXPECT_EQ(a->sharedMaterials()[1], all[1]);  // the instance now sits in the slot

  auto assigned = std::make_shared<Material>("Given");
  // The setter counts the material as owned, so the getter hands back the same pointer and does
  // not clone it again.
  b->material(assigned);
  EXPECT_EQ(b->material(), assigned);  // an assigned material is already the renderer's own
}

TEST(Material, InlineAssetsReadWithTheirErrorsAndCopiesShareThem) {
  Runtime rt;
  // Mesh, material and texture are all written in place, nested in the component that uses them,
  // and no asset file is involved.
  auto r = SceneManager::LoadSceneFromText("mats", R"({"objects": [
    {"name": "Box", "components": [
      {"type": "MeshFilter", "mesh": "Cube"},
      {"type": "MeshRenderer", "materials": [{"name": "Paint", "colors": {"_Color": [0, 1, 0, 1]},
        "floats": {"_Metallic": 0.2}, "keywords": ["_FADE"], "renderQueue": 2450,
        "textures": {"_MainTex": {"name": "dots", "width": 2, "height": 1, "pixels": [[1,0,0,1],[0,0,1,1]]}},
        "textureOffsets": {"_MainTex": [0.5, 0]}}]}]}
  ]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* rend = FindObjectOfType<MeshRenderer>();
  ASSERT_NE(rend, nullptr);
  auto m = rend->sharedMaterial();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name(), "Paint");
  EXPECT_EQ(m->color(), Color::green());
  EXPECT_FLOAT_EQ(m->GetFloat("_Metallic"), 0.2f);
  EXPECT_TRUE(m->IsKeywordEnabled("_FADE"));
  EXPECT_EQ(m->renderQueue(), 2450);
  // The main texture is handed out as its base type, and pixels can be read only after the cast.
  // The assert stops the test before a null pointer is used.
  auto tex = std::dynamic_pointer_cast<Texture2D>(m->mainTexture());
  ASSERT_TRUE(tex);
  // Pixels are listed along x, so in this 2x1 texture the second entry is at (1, 0).
  EXPECT_EQ(tex->GetPixel(1, 0), Color::blue());
  EXPECT_EQ(m->mainTextureOffset(), Vector2(0.5f, 0));
  EXPECT_EQ(rend->GetComponent<MeshFilter>()->sharedMesh()->vertexCount(), 8);

  // A copy shares the asset (as copies of a template do) and instancing one leaves the other.
  SceneObject* copy = Instantiate(rend->gameObject());
  auto* copyRend = copy->GetComponent<MeshRenderer>();
  EXPECT_EQ(copyRend->sharedMaterial(), m);
  EXPECT_EQ(copy->GetComponent<MeshFilter>()->sharedMesh(), rend->GetComponent<MeshFilter>()->sharedMesh());
  // Taking the copy's own material clones it first, so painting it red cannot reach the green
  // asset that the first renderer still holds.
  copyRend->material()->color(Color::red());
  EXPECT_EQ(m->color(), Color::green());

  struct Bad {
    const char* json;
    const char* error;
  };
  // Each entry pairs a broken component with text that must appear in the error. The triangle case
  // has one vertex, so 0 is the only valid index and 1 is refused. The last case gives a width of
  // 2 and no height, which counts as 1, so two pixels are needed and one is given.
  const Bad bad[] = {
      {R"({"type": "MeshRenderer", "materials": [{"colour": {}}]})", "unknown field 'colour'"},
      {R"({"type": "MeshRenderer", "materials": [{"colors": {"_Color": "nope"}}]})", "_Color"},
      {R"({"type": "MeshFilter", "mesh": "Teapot"})", "unknown primitive mesh 'Teapot'"},
      {R"({"type": "MeshFilter", "mesh": {"vertices": [[0,0,0]], "triangles": [0, 0, 1]}})", "out of range"},
      {R"({"type": "MeshRenderer", "materials": [{"textures": {"_MainTex": {"width": 0}}}]})", "at least 1x1"},
      {R"({"type": "MeshRenderer", "materials": [{"textures": {"_MainTex": {"width": 2, "pixels": [[1,1,1,1]]}}}]})",
       "needs 2 pixels"},
  };
  for (const Bad& b : bad) {
    // Wraps the component in the smallest valid scene, so that the component is the only thing
    // that can fail.
    std::string scene = std::string(R"({"objects": [{"name": "X", "components": [)") + b.json + "]}]}";
    auto res = SceneManager::LoadSceneFromText("bad", scene);
    ASSERT_FALSE(res.ok()) << b.json;
    EXPECT_NE(res.error().find(b.error), std::string::npos) << res.error();
  }
}

TEST(Texture, PixelsNeedAReadableTextureOfTheRightSize) {
  Texture2D t(2, 2, "t");
  t.SetPixel(1, 1, Color::red());
  // Coordinates past the edge clamp to the last texel: (5, 9) reads (1, 1), the one painted red.
  EXPECT_EQ(t.GetPixel(5, 9), Color::red());  // clamped
  // A 2x2 texture needs four colours. A list of one is refused, not repeated or padded.
  EXPECT_FALSE(t.SetPixels({Color::red()}));
  t.isReadable(false);
  LogCapture log;
  EXPECT_TRUE(t.GetPixels().empty());
  EXPECT_TRUE(log.Contains("'t' is not readable"));
}

TEST(Mesh, BoundsFollowTheVerticesAndTrianglesAreChecked) {
  Mesh m("m");
  // Setting the vertices is enough to update the bounds. Each axis is measured on its own, so the
  // minimum (0, 0, -1) need not be a vertex.
  m.vertices({{0, 0, 0}, {2, 1, 0}, {0, 3, -1}});
  EXPECT_EQ(m.bounds().min(), Vector3(0, 0, -1));
  EXPECT_EQ(m.bounds().max(), Vector3(2, 3, 0));
  LogCapture log;
  // Two indices do not make a whole triangle, and in the next call index 3 is past the last of
  // three vertices.
  EXPECT_FALSE(m.triangles({0, 1}));
  EXPECT_FALSE(m.triangles({0, 1, 3}));
  EXPECT_TRUE(m.triangles({0, 1, 2}));
  m.RecalculateNormals();
  EXPECT_EQ(m.normals().size(), 3u);
  auto plane = Mesh::CreatePrimitive(PrimitiveType::Plane);
  // An 11 by 11 grid of vertices, which makes 10 by 10 cells over 10 units.
  EXPECT_EQ(plane->vertexCount(), 121);
  EXPECT_EQ(plane->bounds().size(), Vector3(10, 0, 10));
  for (PrimitiveType p : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder, PrimitiveType::Quad}) {
    auto mesh = Mesh::CreatePrimitive(p);
    EXPECT_GT(mesh->vertexCount(), 0);
    // The setter's index rule has to hold for the built-in shapes too: an index equal to the
    // vertex count would already read past the end.
    for (int i : mesh->triangles()) EXPECT_LT(i, mesh->vertexCount());
  }
  EXPECT_EQ(Mesh::CreatePrimitive(PrimitiveType::Sphere)->bounds().size(), Vector3(1, 1, 1));
}

TEST(MeshFilter, MeshGivesAnOwnCopy) {
  Runtime rt;
  auto shared = Mesh::CreatePrimitive(PrimitiveType::Cube);
  auto* f = SceneObject::Create("F")->AddComponent<MeshFilter>();
  f->sharedMesh(shared);
  auto own = f->mesh();
  EXPECT_NE(own, shared);
  // Emptying the copy is the strongest proof that the vertex data is separate: the shared cube
  // still has its 8 corners.
  own->vertices({});
  EXPECT_EQ(shared->vertexCount(), 8);
  EXPECT_EQ(f->mesh(), own);
}

}  // namespace
