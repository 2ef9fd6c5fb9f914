// The continue offer after a failed challenge round: the count in whole seconds, the finish
// call exactly once when time runs out, and the continue button stopping the countdown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_driver.h"
#include "game/ingame/ingame_panels.h"
#include "game/presentation/ui_collection.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;

class ContinuePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    panel = uitest::MakeRect("roundFailContinue", canvas, {}, {1280, 720});
    panel->SetActive(false);
    auto* texts = panel->AddComponent<UICollection>();
    texts->objects.emplace_back(uitest::MakeButton("continue", panel)->gameObject());
    SceneObject* count = uitest::MakeRect("count", panel, {0, 200});
    count->AddComponent<engine::Text>();
    texts->objects.emplace_back(count);
    offer = panel->AddComponent<IngameContinueUI>();
    offer->ui = texts;
    offer->onFinish = [this] { ++finished; };
    offer->onContinue = [this] { ++continued; };
    ui = std::make_unique<engine::UiDriver>(rt);
  }
  std::string Count() { return offer->ui->GetText("count"); }

  engine::Runtime rt;
  SceneObject* panel = nullptr;
  IngameContinueUI* offer = nullptr;
  std::unique_ptr<engine::UiDriver> ui;
  int finished = 0;
  int continued = 0;
};

TEST_F(ContinuePanel, CountsWholeSecondsDownAndFinishesOnce) {
  panel->SetActive(true);
  std::vector<std::string> shown{Count()};
  for (int i = 0; i < 400; ++i) {
    rt.RunFrames(1);
    if (Count() != shown.back()) shown.push_back(Count());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(continued, 0);
}

TEST_F(ContinuePanel, TheContinueButtonStopsTheCountdown) {
  panel->SetActive(true);
  rt.RunFor(2.0);
  ASSERT_TRUE(ui->IsActive("Canvas/roundFailContinue/continue"));
  ASSERT_TRUE(ui->Click("Canvas/roundFailContinue/continue").ok());
  EXPECT_EQ(continued, 1);
  EXPECT_FALSE(panel->activeSelf());
  rt.RunFor(5.0);
  EXPECT_EQ(finished, 0);
}

}  // namespace
