// Refs, component lookups, searches and transform replacement.
#include <gtest/gtest.h>

#include "test_components.h"

using namespace engine;
using coretest::Recorder;

namespace {

// Checks how engine objects are referred to, looked up and replaced, with a Runtime that lives as
// long as each test. Refs must read as empty once their object is destroyed, across casts and
// interfaces too. Lookups go down, up and across small trees; searches downward and through scenes
// leave inactive objects out unless asked for them. The last tests swap an object's transform and
// check that requests the engine refuses leave the object as it was and write to the log, which
// LogCapture must be watching beforehand.
class Objects : public ::testing::Test {
 protected:
  Objects() { coretest::Trace().clear(); }
  Runtime rt;
};

TEST_F(Objects, RefReadsNoneAfterDestroyEvenWhenTheSlotIsReused) {
  SceneObject* a = SceneObject::Create("A");
  Ref<SceneObject> ra(a);
  Ref<Transform> rt_(a->transform());
  DestroyImmediate(a);
  EXPECT_TRUE(ra == nullptr);
  EXPECT_TRUE(rt_ == none);
  std::vector<SceneObject*> made;
  // Several new objects give the freed slot a chance to be taken again; the old ref must match
  // none of them.
  for (int i = 0; i < 8; ++i) made.push_back(SceneObject::Create("B"));
  EXPECT_FALSE(ra);
  for (SceneObject* b : made) EXPECT_FALSE(ra == Ref<SceneObject>(b));
  EXPECT_EQ(ra.get(), nullptr);
}

TEST_F(Objects, RefCastsAndComparesAcrossTypes) {
  SceneObject* o = SceneObject::Create("O");
  auto* rep = o->AddComponent<coretest::Replacing>();
  auto* every = o->AddComponent<coretest::Everything>();
  Ref<coretest::Base> base = Ref<coretest::Replacing>(rep);  // implicit upcast
  EXPECT_EQ(base.As<coretest::Replacing>().get(), rep);
  // A cast to a class the object is not gives an empty ref.
  EXPECT_FALSE(base.As<coretest::Extending>());
  Ref<Behaviour> asBehaviour = base;
  EXPECT_TRUE(asBehaviour == base);
  EXPECT_TRUE(asBehaviour == rep);

  Ref<coretest::IDamageable> dmg(every);  // an interface, not an engine Object
  EXPECT_EQ(dmg->hp(), 10);
  EXPECT_TRUE(dmg == Ref<coretest::Everything>(every));
  EXPECT_EQ(RefCast<coretest::Everything>(dmg).get(), every);
  // Destroys the one component, not its object, so base, which refers to another component of o,
  // stays valid. The interface ref empties although IDamageable is no engine type.
  DestroyImmediate(every);
  EXPECT_FALSE(dmg);
  EXPECT_TRUE(base);
}

TEST_F(Objects, ComponentLookups) {
  SceneObject* root = SceneObject::Create("Root");
  SceneObject* mid = SceneObject::Create("Mid", root->transform());
  SceneObject* hidden = SceneObject::Create("Hidden", mid->transform());
  SceneObject* leaf = SceneObject::Create("Leaf", mid->transform());
  hidden->SetActive(false);
  auto* hiddenRec = hidden->AddComponent<Recorder>();
  auto* leafRec = leaf->AddComponent<Recorder>();
  auto* every = mid->AddComponent<coretest::Everything>();

  EXPECT_EQ(root->GetComponent<Transform>(), root->transform());
  EXPECT_EQ(mid->GetComponent<coretest::IDamageable>(), every);
  // Hidden precedes Leaf among Mid's children; it is passed over as inactive, and found first once
  // true lets inactive objects in.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), leafRec);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), hiddenRec);
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 1u);
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true), (std::vector<Recorder*>{hiddenRec, leafRec}));
  EXPECT_EQ(leaf->GetComponentInParent<coretest::Everything>(), every);
  // The upward search starts at the object itself.
  EXPECT_EQ(leafRec->GetComponentInParent<Recorder>(), leafRec);
  EXPECT_EQ(hiddenRec->GetComponentInParent<coretest::Everything>(), every);
  // The transform counts as a component: Root has it alone, Mid has it and Everything.
  EXPECT_EQ(root->GetComponents<Component>().size(), 1u);
  EXPECT_EQ(mid->GetComponents<Component>().size(), 2u);

  Component* byName = root->AddComponent("Recorder");
  EXPECT_NE(dynamic_cast<Recorder*>(byName), nullptr);
  EXPECT_EQ(root->AddComponent("NoSuchType"), nullptr);
}

// Lookups remember per class where a type's part sits; every object of a class, and every class,
// must still get exactly what dynamic_cast gives (the interface sits past the behaviour's part).
TEST_F(Objects, RepeatedLookupsAgreeWithDynamicCastOnEveryObjectOfEveryClass) {
  std::vector<SceneObject*> objects;
  for (int i = 0; i < 3; ++i) {
    SceneObject* o = SceneObject::Create("O" + std::to_string(i));
    o->AddComponent<Recorder>();
    o->AddComponent<coretest::Everything>();
    o->AddComponent<coretest::Replacing>();
    objects.push_back(o);
  }
  // The second pass asks again for pairs already looked up, so remembered answers are checked too,
  // including the null ones, such as a Recorder asked for IDamageable.
  for (int pass = 0; pass < 2; ++pass)
    for (SceneObject* o : objects)
      for (const auto& c : o->components()) {
        EXPECT_EQ(detail::ComponentAs<coretest::IDamageable>(c.get()), dynamic_cast<coretest::IDamageable*>(c.get()));
        EXPECT_EQ(detail::ComponentAs<Behaviour>(c.get()), dynamic_cast<Behaviour*>(c.get()));
        EXPECT_EQ(detail::ComponentAs<coretest::Base>(c.get()), dynamic_cast<coretest::Base*>(c.get()));
      }
  auto* every = objects[1]->GetComponent<coretest::Everything>();
  EXPECT_EQ(objects[1]->GetComponent<coretest::IDamageable>()->hp(), every->hp());
  // Compared as void*, since comparing the typed pointers would convert every to its interface
  // part first and find them equal.
  EXPECT_NE(static_cast<void*>(objects[1]->GetComponent<coretest::IDamageable>()), static_cast<void*>(every));
  EXPECT_EQ(every->classId(), objects[2]->GetComponent<coretest::Everything>()->classId());
  EXPECT_NE(every->classId(), objects[2]->GetComponent<Recorder>()->classId());
}

TEST_F(Objects, FindObjectOfTypeTakesTheFirstActiveInSceneOrder) {
  SceneObject* inactive = SceneObject::Create("Inactive");
  inactive->SetActive(false);
  inactive->AddComponent<Recorder>();
  auto* first = SceneObject::Create("First")->AddComponent<Recorder>();
  auto* second = SceneObject::Create("Second")->AddComponent<Recorder>();
  EXPECT_EQ(FindObjectOfType<Recorder>(), first);
  EXPECT_EQ(FindObjectsOfType<Recorder>(), (std::vector<Recorder*>{first, second}));
  EXPECT_EQ(FindObjectsOfType<Recorder>(true).size(), 3u);
  EXPECT_EQ(FindObjectOfType<coretest::IDamageable>(), nullptr);

  // The keep-across-loads scene is searched first.
  SceneObject* kept = SceneObject::Create("Kept");
  auto* keptRec = kept->AddComponent<Recorder>();
  DontDestroyOnLoad(kept);
  // Kept was created last, yet it comes before First because of the scene it moved to.
  EXPECT_EQ(FindObjectOfType<Recorder>(), keptRec);
  EXPECT_EQ(kept->scene(), SceneManager::keepAcrossLoadsScene());

  EXPECT_EQ(FindObject("Second"), second->gameObject());
  SceneObject::Create("Child", first->transform());
  // A slash walks from parent to child.
  EXPECT_EQ(FindObject("First/Child")->name(), "Child");
  EXPECT_EQ(FindObject("Inactive"), nullptr);
}

class WideTransform : public Transform {
 public:
  float width = 100.0f;
  void VisitFields(FieldVisitor& v) override { v("width", width); }
};

TEST_F(Objects, AddingATransformSubtypeReplacesTheTransform) {
  SceneObject* parent = SceneObject::Create("Parent");
  SceneObject* o = SceneObject::Create("O", parent->transform());
  SceneObject* kid = SceneObject::Create("Kid", o->transform());
  o->transform()->localPosition({1, 2, 3});
  Ref<Transform> old(o->transform());
  // The replacement destroys the old transform, so refs to it empty, while local position, parent,
  // children and place among siblings carry over. The component count stays 1.
  auto* wide = o->AddComponent<WideTransform>();
  EXPECT_FALSE(old);
  EXPECT_EQ(o->transform(), wide);
  EXPECT_EQ(o->GetComponent<Transform>(), wide);
  EXPECT_EQ(wide->localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(wide->parent(), parent->transform());
  EXPECT_EQ(parent->transform()->GetChild(0), wide);
  EXPECT_EQ(kid->transform()->parent(), wide);
  EXPECT_EQ(o->componentCount(), 1);
}

TEST_F(Objects, LayerOutsideRangeIsRefused) {
  SceneObject* o = SceneObject::Create("O");
  LogCapture log;
  o->layer(5);
  // 32 is the first value past the range; the object keeps the 5 set before it.
  o->layer(32);
  EXPECT_EQ(o->layer(), 5);
  EXPECT_TRUE(log.Contains("outside 0-31"));
}

TEST_F(Objects, DestroyingATransformIsRefused) {
  SceneObject* o = SceneObject::Create("O");
  LogCapture log;
  Destroy(o->transform());
  // Destroy takes effect at the end of a frame, so one has to pass before the transform's survival
  // means anything.
  rt.Step();
  EXPECT_TRUE(o->transform());
  EXPECT_TRUE(log.Contains("Transform cannot be destroyed"));
}

}  // namespace
