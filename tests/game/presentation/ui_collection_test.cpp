// Keyed UI collections: registration by key, member lookups in list order, texts by kind,
// visibility, values.
#include <gtest/gtest.h>

#include "engine/platform/culture.h"
#include "game/core/text_hyphenation_jpn.h"
#include "game/presentation/ui_collection.h"
#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Fixture for the collection tests. The runtime is a member, so it is already running when the
// constructor body sets the resolution and is still alive when the destructor resets the culture.
// That reset matters because one test switches the system language to Japanese, and the setting
// must not carry over into the next test.
class UICollectionTest_ : public ::testing::Test {
 protected:
  UICollectionTest_() { Screen::SetResolution(1000, 500); }
  ~UICollectionTest_() override { Culture::Reset(); }
  // Every object made here is named "Coll", so the tests tell collections apart by pointer or key.
  // A null parent gives a root object, otherwise a rect under the parent.
  UICollection* Make(const std::string& key, SceneObject* parent = nullptr) {
    SceneObject* o = parent ? MakeRect("Coll", parent) : SceneObject::Create("Coll");
    // The key is set before the object wakes, as a loaded designer value would be.
    o->SetActive(false);
    auto* c = o->AddComponent<UICollection>();
    c->_key.Set(key);
    o->SetActive(true);
    return c;
  }
  Runtime rt;
};

// Two collections share a key and a third has an empty one. Text, StringHash and raw hash lookups
// must agree on the first created, while an empty or null key finds nothing even though a
// collection with an empty key exists.
TEST_F(UICollectionTest_, FindCollectionByKeyFirstCreatedWins) {
  UICollection* a = Make("systemUI");
  UICollection* b = Make("systemUI");
  Make("");
  EXPECT_EQ(UICollection::FindCollection("systemUI"), a);
  EXPECT_EQ(UICollection::FindCollection(StringHash("systemUI")), a);
  EXPECT_EQ(UICollection::FindCollection(StringHash::GetHash("systemUI")), a);
  EXPECT_EQ(UICollection::FindCollection(""), nullptr);
  EXPECT_EQ(UICollection::FindCollection(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(UICollection::FindCollection("infoUI"), nullptr);
  // Deactivating keeps the registration; destruction drops it.
  a->gameObject()->SetActive(false);
  EXPECT_EQ(UICollection::FindCollection("systemUI"), a);
  // Immediate destruction lets the very next lookup fall through to b, with no frame run in
  // between.
  DestroyImmediate(a->gameObject());
  EXPECT_EQ(UICollection::FindCollection("systemUI"), b);
}

TEST_F(UICollectionTest_, MembersByNameFirstLiveOneWins) {
  SceneObject* canvas = MakeCanvas();
  UICollection* c = Make("k", canvas);
  SceneObject* first = MakeRect("label", canvas);
  SceneObject* second = MakeRect("label", canvas);
  SceneObject* gone = MakeRect("gone", canvas);
  c->Add(first);
  c->Add(second);
  c->Add(gone);
  EXPECT_EQ(c->Find("label"), first);
  c->SetActive("label", false);
  EXPECT_FALSE(first->activeSelf());
  EXPECT_TRUE(second->activeSelf());
  // A member destroyed elsewhere stays listed but is skipped.
  Destroy(gone);
  // Destroy has only marked the object at this point, yet the lookup already skips it. The same
  // check after the step covers the state where the object is really gone.
  EXPECT_FALSE(c->HasKey("gone"));
  rt.Step();
  EXPECT_FALSE(c->HasKey("gone"));
  // Entries are first, second and gone. Lookups do not prune the list, so its size is not the
  // number of live members.
  EXPECT_EQ(c->objects.size(), 3u);
  // SetActiveObjects by names treats both "label"s alike; an empty list hides all.
  c->SetActiveObjects(std::vector<std::string>{"label"});
  EXPECT_TRUE(first->activeSelf());
  EXPECT_TRUE(second->activeSelf());
  c->SetActiveObjects(std::vector<std::string>{});
  EXPECT_FALSE(first->activeSelf() || second->activeSelf());
  // The bool overload switches all listed members at once, without names.
  c->SetActiveObjects(true);
  EXPECT_TRUE(c->IsActive("label"));
  // Remove returns the first one and leaves the object alone.
  EXPECT_EQ(c->Remove("label"), first);
  EXPECT_EQ(c->Find("label"), second);
  // With first unlisted, the name now resolves to second, which is unlisted as well as destroyed,
  // so the next Find gives null at once.
  EXPECT_EQ(c->Destroy("label"), second);
  EXPECT_EQ(c->Find("label"), nullptr);
  EXPECT_EQ(c->Remove("label"), nullptr);
  // A Ref tests true only while its object lives, which shows that Remove unlisted first without
  // destroying it.
  EXPECT_TRUE(Ref<SceneObject>(first));
}

TEST_F(UICollectionTest_, TextsPreferTheRichLabel) {
  SceneObject* canvas = MakeCanvas();
  UICollection* c = Make("k", canvas);
  SceneObject* both = MakeRect("both", canvas);
  auto* plain = both->AddComponent<Text>();
  auto* rich = both->AddComponent<TextLabel>();
  SceneObject* onlyPlain = MakeRect("plain", canvas);
  onlyPlain->AddComponent<Text>();
  c->Add(both);
  c->Add(onlyPlain);
  // The second argument replaces the object's name as the lookup key, so this member answers to
  // "renamed" and not to "none".
  c->Add(MakeRect("none", canvas), "renamed");
  c->SetText("both", "<b>hi</b>");
  EXPECT_EQ(rich->text(), "<b>hi</b>");
  // Only one component receives the text: the plain one stays empty when a rich label sits beside
  // it.
  EXPECT_EQ(plain->text(), "");
  c->SetText("plain", -42);
  EXPECT_EQ(c->GetText("plain"), "-42");
  c->SetText("renamed", "x");  // no text component: nothing
  EXPECT_EQ(c->GetText("renamed"), "");
  // An unknown key reads as an empty string, just like a member without a text component, so
  // callers cannot tell the two apart by the result.
  EXPECT_EQ(c->GetText("absent"), "");
  (*c)["plain"] = "via indexer";
  // The declared std::string type matters: it makes the indexer's result convert to text, where
  // auto would keep whatever type the indexer returns.
  std::string read = (*c)["plain"];
  EXPECT_EQ(read, "via indexer");
  // Without a line breaker on the member, the Japanese setter writes the text through unchanged.
  c->SetTextJp("plain", "そのまま");
  EXPECT_EQ(c->GetText("plain"), "そのまま");
}

TEST_F(UICollectionTest_, JapaneseTextsGoThroughTheMembersLineBreaker) {
  Culture::SetSystemLanguage("Japanese");
  SceneObject* canvas = MakeCanvas();
  UICollection* c = Make("k", canvas);
  SceneObject* message = MakeRect("message", canvas, {}, {50, 100});
  auto* text = message->AddComponent<Text>();
  text->fontSize(20);  // five characters to a line
  auto* breaker = message->AddComponent<TextHyphenationJpn>();
  c->Add(message);
  // An earlier message is placed in the breaker first, so that a rewrap from stale text would show
  // up in the last check.
  breaker->text("まえのぶん");
  c->SetTextJp("message", "あいうえおかきくけこ");
  // The rect is 50 wide and holds five characters, so each takes 10 units and the ten characters
  // break into 5 + 5.
  EXPECT_EQ(text->text(), "あいうえお\nかきくけこ");
  // A later width change rewraps the new message, never the one before it.
  breaker->textWidth(30.0f);
  rt.Step();
  // At 10 units a character, a width of 30 holds three, so ten characters wrap as 3 + 3 + 3 + 1.
  // The breaks at width 50 are gone, so wrapping restarts from the unbroken message.
  EXPECT_EQ(text->text(), "あいう\nえおか\nきくけ\nこ");
}

TEST_F(UICollectionTest_, ValuesAndSprites) {
  UICollection* c = Make("k");
  // A name that was never set yields the default of the requested type: false for bool, 0 for int.
  EXPECT_FALSE(c->GetValue<bool>("never"));
  EXPECT_EQ(c->GetValue<int>("never"), 0);
  c->SetValue("count", 3);
  c->SetValue("count", 4);
  EXPECT_EQ(c->GetValue<int>("count"), 4);
  LogCapture log;
  EXPECT_EQ(c->GetValue<std::string>("count"), "");  // wrong kind: logged, default
  EXPECT_TRUE(log.Contains("UICollection.GetValue"));
  c->sprites = {Sprite{"a"}, Sprite{"b", {4, 4}}, Sprite{"b"}};
  ASSERT_NE(c->FindSprite("b"), nullptr);
  // Two sprites are named "b", and the 4 by 4 size identifies the first in the list as the one
  // returned.
  EXPECT_EQ(c->FindSprite("b")->size, (Vector2{4, 4}));
  EXPECT_EQ(c->FindSprite("z"), nullptr);
}

// The companion sits on an object of its own and reaches the badge only through the collection key
// and the member name, so it needs no pointer to either.
TEST_F(UICollectionTest_, CompanionShowsAndHidesAMemberOfAKeyedCollection) {
  SceneObject* canvas = MakeCanvas();
  UICollection* c = Make("infoUI", canvas);
  SceneObject* badge = MakeRect("badge", canvas);
  c->Add(badge);
  auto* t = SceneObject::Create("Test")->AddComponent<UICollectionTest>();
  t->collectionKey = StringHash("infoUI");
  t->uiName = "badge";
  t->OnDisableUI();
  EXPECT_FALSE(badge->activeSelf());
  t->OnEnableUI();
  EXPECT_TRUE(badge->activeSelf());
  t->collectionKey = StringHash("nobody");
  t->OnDisableUI();
  // With a key that no collection carries, the call does nothing and the badge keeps its last
  // state.
  EXPECT_TRUE(badge->activeSelf());
}

}  // namespace

namespace {

// The whole wiring comes from scene text: "objects" refers to the badge by its id, and the
// button's onClick names the component with id "hider" and the operation to call on it. The
// collection key is written as plain text here, where the previous test sets a StringHash.
TEST_F(UICollectionTest_, TheCompanionIsCalledFromAButtonWiredInASceneFile) {
  auto scene = SceneManager::LoadSceneFromText("panel", R"({"objects": [
    {"name": "Info", "components": [{"type": "UICollection", "_key": "infoUI", "objects": ["badge"]}],
     "children": [{"name": "badge", "id": "badge"},
                  {"name": "Hide", "components": [{"type": "UICollectionTest", "id": "hider", "collectionKey": "infoUI", "uiName": "badge"},
                                                  {"type": "RectTransform"},
                                                  {"type": "Button", "onClick": [
                                                    {"target": "hider", "component": "UICollectionTest", "operation": "OnDisableUI"}]}]}]}
  ]})", LoadSceneMode::Additive, "scenes/panel.json");
  // A failed load stops the test here with the loader's message, since everything below needs the
  // objects from the scene.
  ASSERT_TRUE(scene.ok()) << scene.error();
  SceneObject* badge = UICollection::FindCollection("infoUI")->Find("badge");
  ASSERT_NE(badge, nullptr);
  FindObject("Info/Hide")->GetComponent<Button>()->Press();
  EXPECT_FALSE(badge->activeSelf());
}

}  // namespace
