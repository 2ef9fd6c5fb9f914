// The season tabs as a player uses them: the starting tab is chosen quietly, a switch reports
// its key once, an unknown key changes nothing, and locked tabs ignore the finger.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/screen.h"
#include "engine/ui/ui.h"
#include "game/screens/progress/dropdown_select.h"
#include "game/screens/progress/season_select.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

// Runs the tabs in a bare engine runtime, with no backend or player. Each test starts with three
// tabs, and the order of the Add calls fixes their indexes: all is 0, sale is 1 and Season2 is 2.
class SeasonSelectTest : public ::testing::Test {
 protected:
  // The scene check is an EXPECT because a constructor cannot use the ASSERT macros, which return
  // from the function.
  SeasonSelectTest() : ui(rt) {
    Screen::SetResolution(1920, 1080);
    auto scene = SceneManager::LoadSceneFromText("tabs", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
       "children": [{"template": "ui/SeasonSelect"}]}]})");
    EXPECT_TRUE(scene.ok()) << scene.error();
    rt.Step();
    select = ui.Find("Canvas/seasonSelect")->GetComponent<SeasonSelect>();
    select->AddAll();
    select->AddSale();
    select->AddSeason("Season2");
    rt.Step();
  }
  // Must stay declared before ui, since members are constructed in that order and ui is built from
  // it.
  Runtime rt;
  UiDriver ui;
  SeasonSelect* select = nullptr;
};

TEST_F(SeasonSelectTest, TheStartingTabIsQuietAndASwitchReportsOnce) {
  EXPECT_FALSE(ui.IsActive("Canvas/seasonSelect/tabs/tab"));  // the template stays hidden
  EXPECT_EQ(ui.ReadPlain("Canvas/seasonSelect/tabs/all/name"), "All");
  EXPECT_EQ(ui.ReadPlain("Canvas/seasonSelect/tabs/Season2/name"), "Season 2");
  Strings heard;
  // An empty key falls back to the "all" tab, and the return value tells which key is now
  // selected. The listener joins afterwards, so heard holds just what the clicks report.
  EXPECT_EQ(select->SelectKey(""), "all");
  select->onChanged.Add([&](std::string key) { heard.push_back(key); });
  EXPECT_EQ(ui.IsOn("Canvas/seasonSelect/tabs/all"), true);

  ASSERT_TRUE(ui.Click("Canvas/seasonSelect/tabs/sale").ok());
  EXPECT_EQ(heard, Strings{"sale"});
  EXPECT_EQ(ui.IsOn("Canvas/seasonSelect/tabs/all"), false);
  ASSERT_TRUE(ui.Click("Canvas/seasonSelect/tabs/sale").ok());  // already on: nothing new
  EXPECT_EQ(heard, Strings{"sale"});
  EXPECT_EQ(select->currentKey, "sale");
}

// For an unknown key SelectKey returns the key that stays selected. Lookups that miss, by key or
// by an index past the last tab, give null.
TEST_F(SeasonSelectTest, AKeyNoTabHasChangesNothing) {
  EXPECT_EQ(select->SelectKey("Season2"), "Season2");
  EXPECT_EQ(select->SelectKey("Season9"), "Season2");
  EXPECT_EQ(ui.IsOn("Canvas/seasonSelect/tabs/Season2"), true);
  EXPECT_EQ(select->FindItem("Season9"), nullptr);
  ASSERT_NE(select->GetItem(1), nullptr);
  EXPECT_EQ(select->GetItem(1)->key, "sale");
  EXPECT_EQ(select->GetItem(3), nullptr);
}

TEST_F(SeasonSelectTest, LockedTabsIgnoreTheFinger) {
  // Puts the selection on "all", so a click that slipped through to Season2 would show in both the
  // toggle and the list.
  select->SelectKey("");
  Strings heard;
  select->onChanged.Add([&](std::string key) { heard.push_back(key); });
  select->SetInteractable(false);
  for (const char* key : {"all", "sale", "Season2"})
    EXPECT_FALSE(ui.IsInteractable(std::string("Canvas/seasonSelect/tabs/") + key)) << key;
  (void)ui.Click("Canvas/seasonSelect/tabs/Season2");
  // The result of the click on the locked tab is dropped on purpose. What counts is that nothing
  // was reported and the selection stayed.
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(ui.IsOn("Canvas/seasonSelect/tabs/all"), true);
  select->SetInteractable(true);
  ASSERT_TRUE(ui.Click("Canvas/seasonSelect/tabs/Season2").ok());
  // One entry shows that the click made while locked was not kept and delivered after unlocking.
  EXPECT_EQ(heard, Strings{"Season2"});
}

// The dropdown variant takes the same keys as the tabs, but the player picks by the text shown.
TEST(DropdownSelectTest, ThePickedOptionReportsItsKey) {
  Runtime rt;
  UiDriver ui(rt);
  Screen::SetResolution(1920, 1080);
  auto scene = SceneManager::LoadSceneFromText("dropdown", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
     "children": [{"name": "choice", "components": [
       {"type": "RectTransform", "sizeDelta": [300, 60]}, {"type": "Image"},
       {"type": "Dropdown", "id": "dd", "options": [{"text": "designer placeholder"}]},
       {"type": "DropdownSelect", "dropdown": "dd"}]}]}]})");
  ASSERT_TRUE(scene.ok()) << scene.error();
  rt.Step();
  auto* select = ui.Find("Canvas/choice")->GetComponent<DropdownSelect>();
  select->AddAll();
  select->AddSeason("Season1");
  select->AddSeason("Season2");
  Strings heard;
  select->onChanged.Add([&](std::string key) { heard.push_back(key); });
  select->SelectKey("Season1");
  // Index 1 means that the designer's placeholder option was replaced. Had it stayed in front of
  // "all", Season1 would be at 2.
  EXPECT_EQ(ui.DropdownValue("Canvas/choice"), 1);
  ASSERT_TRUE(ui.SelectDropdown("Canvas/choice", "Season 2").ok());
  // The listener was added before SelectKey, so the selection by code is heard as well as the
  // pick, which is reported as the key "Season2" and not as the text "Season 2".
  EXPECT_EQ(heard, (Strings{"Season1", "Season2"}));
}

}  // namespace
