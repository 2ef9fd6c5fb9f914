// The wheel half of RouletteMenu: the eight prize panels, the spin to the won panel, the ring
// lights and their patterns, the play button's light and the reacting character.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "engine/tween/tweens.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/ui_localization.h"
#include "game/playerdata/item_obj.h"
#include "game/presentation/audio_manager.h"
#include "game/screens/roulette/roulette_menu.h"

namespace {
// Wheel steps are reduced modulo this count, and it is also the length of a lap in LightRound.
constexpr int kPanels = 8;
}  // namespace

// Accepts a running step as well as a plain index, so callers need not reduce it first. Step 43
// gives 3 and finds "panel4"; for -1 the remainder is -1, and adding 8 before the second modulo
// gives 7, which is "panel8".
UICollection* RouletteMenu::GetPanel(int index) const {
  if (!panelRoot) return nullptr;
  const int n = ((index % kPanels) + kPanels) % kPanels;
  return panelRoot->Find<UICollection>(engine::text::Format("panel{0}", n + 1));
}

// The early returns come before currentLottery and the panels are touched, so a failed read leaves
// the previous wheel as it was.
engine::Routine RouletteMenu::CreateRouletteItems() {
  const std::string lotteryName = GetRouletteName(rouletteType);
  GsLottery::LotteryData* data = GsLottery::lotteryData();
  if (!data) co_return;
  std::optional<GsLottery::LotteryData::ProbabilityData> read;
  std::function<void(const GsLottery::LotteryData::ProbabilityData&)> onRead =
      [&read](const GsLottery::LotteryData::ProbabilityData& p) { read = p; };
  co_await data->ListProbabilities(onRead, lotteryName);
  if (GsManager::IsError()) co_return;
  // If the read raised no error but delivered nothing, an empty lottery takes its place. The marks
  // are then still cleared below, and no panel is filled.
  currentLottery = read ? *read : GsLottery::LotteryData::ProbabilityData{lotteryName, {}};
  const GsLottery::LotteryModelData* model = GsLottery::LotteryData::GetLotteryModel(lotteryName);
  const std::vector<std::string> pickups = model ? model->pickupPrizes : std::vector<std::string>{};
  if (currentLottery.items.size() > kPanels)
    engine::Log::Warning(engine::text::Format("RouletteMenu.CreateRouletteItems > {0} prizes for {1} panels",
                                              currentLottery.items.size(), kPanels));

  // Every panel's marks are cleared on every build, those without a prize too: a panel reused
  // for another roulette must not keep the last one's jackpot sound or losing face.
  for (int i = 0; i < kPanels; ++i) {
    if (UICollection* panel = GetPanel(i)) {
      panel->SetValue("pickup", false);
      panel->SetValue("lose", false);
    }
  }
  // Prize i goes to panel i, so an index into currentLottery.items is also a panel index. Prizes
  // after the eighth get no panel.
  for (size_t i = 0; i < currentLottery.items.size() && i < kPanels; ++i) {
    const auto& prize = currentLottery.items[i];
    UICollection* panel = GetPanel(static_cast<int>(i));
    if (!panel) continue;
    const bool isPickup = std::find(pickups.begin(), pickups.end(), prize.prizeId) != pickups.end();
    bool isLose = false;
    if (!prize.gifts.empty()) {
      // Only the first gift of a prize decides the panel's face, however many gifts it has.
      const Gs2Data::GiftModel& gift = prize.gifts.front();
      ProductItemObj* product = gift.GetProductObj();
      auto* icon = panel->Find<engine::Image>("icon");
      if (auto* item = dynamic_cast<ItemObj*>(product)) {
        if (icon) icon->sprite(engine::Sprite(item->displaySprite()));
        // The number shown is the total: an item of quantity 10 given 5 times reads 50.
        panel->SetText("name", item->Quantity() * gift.count);
        // The losing mark compares the gift count alone, not the total shown: a Tip gift of 100
        // loses, one of 101 does not.
        isLose = item->itemType == ItemObj::ItemType::Tip && gift.count <= 100;
      } else if (product && (gift.type == Gs2Data::GiftType::Skin || gift.type == Gs2Data::GiftType::Acce)) {
        if (icon) icon->sprite(engine::Sprite(product->displaySprite()));
        panel->SetText("name", product->displayName());
      }
    }
    if (auto* plate = panel->Find<UICollection>("plate")) {
      // N and R alternate around the wheel by index, while SR comes on top of either one for a
      // pickup prize.
      plate->SetActive("N", i % 2 == 0);
      plate->SetActive("R", i % 2 == 1);
      plate->SetActive("SR", isPickup);
    }
    // Switched off first, so a marker left on by the last build is activated afresh instead of
    // simply staying on.
    panel->SetActive("pickup", false);
    panel->SetActive("pickup", isPickup);
    panel->SetValue("pickup", isPickup);
    panel->SetValue("lose", isLose);
  }
}

// A currentIdx of -1 lights no panel. The lit panel becomes the last sibling so that its
// neighbours are not drawn over it.
void RouletteMenu::UpdatePanelColor() {
  for (size_t p = 0; p < currentLottery.items.size() && p < kPanels; ++p) {
    UICollection* panel = GetPanel(static_cast<int>(p));
    if (!panel) continue;
    const bool lit = currentIdx >= 0 && currentIdx % kPanels == static_cast<int>(p);
    panel->SetActive("light", lit);
    if (lit) panel->transform()->SetAsLastSibling();
  }
}

// The spin calls this every frame with a rounded value, so the early return gives one sound per
// step and one landing per spin. The landing step is targetIdx + numberOfTurns: with target 3 and
// 40 turns it is 43, and 43 % 8 is panel 3 again. numberOfTurns counts panels, not laps, and must
// stay a multiple of 8 or the wheel stops on another panel than the target.
void RouletteMenu::SetCurrentIdx(int step) {
  if (step == currentIdx) return;
  currentIdx = step;
  UpdatePanelColor();
  if (step < 0) return;
  if (step != targetIdx + numberOfTurns) {
    PlayWheelSound(lotterySelect);
    return;
  }
  UICollection* panel = GetPanel(step);
  const bool pickup = panel && panel->GetValue<bool>("pickup");
  const bool lose = panel && panel->GetValue<bool>("lose");
  PlayWheelSound(pickup ? lotteryJackpot : lotteryHit);
  StartLight(LightDefault(0.1f));
  PlayLight(2.0f);
  PlayCharacter(lose ? "anim2" : "anim3");
}

void RouletteMenu::PlayWheelSound(const std::string& name) {
  playedSound = name;
  if (AudioManager* audio = AudioManager::instance(); audio && !name.empty()) audio->PlayUISound(name);
}

// targetIdx must be set before this starts, since the last step is worked out once. isSkip is only
// read here; left true from an earlier spin, it would end this one at once.
engine::Routine RouletteMenu::StartRotate() {
  PlayWheelSound(lotterySe);
  StartLight(LightRound(0.05f));
  // Without this reset, a spin ending on the same step as the previous one could find currentIdx
  // already there and lose its landing.
  SetCurrentIdx(-1);
  const int last = targetIdx + numberOfTurns;
  engine::Ref<RouletteMenu> self(this);
  spin_ = engine::Tweens::Virtual(-1.0f, static_cast<float>(last), turnTime, [self](float v) {
    if (self) self->SetCurrentIdx(static_cast<int>(std::lround(v)));
  });
  spin_->SetEase(turnEaseType);
  while (spin_->IsActive() && !spin_->IsComplete()) {
    if (isSkip) {
      // After a skip the last step is set directly, so the landing sound, lights and character
      // still come, and only the steps between are passed over.
      spin_->Kill(false);
      SetCurrentIdx(last);
      break;
    }
    co_await engine::NextFrame{};
  }
  // Holds the result on screen for a second before the awaiting routine goes on, after a skip too.
  co_await engine::Seconds{1.0f};
}

// The play button doubles as the skip button. Turning skip off also leaves that button not
// interactable, so it has to be enabled separately for the next play.
void RouletteMenu::EnableSkip(bool on) {
  UICollection* buttons = rouletteUI ? rouletteUI->Find<UICollection>("buttons") : nullptr;
  if (auto* play = buttons ? buttons->Find<engine::Selectable>("play") : nullptr) play->interactable(on);
  if (!rouletteUI) return;
  if (auto* label = rouletteUI->Find<UILocalization>("playText")) label->Key(on ? "skip" : "play");
  rouletteUI->SetActive("playText", on);
}

// ---- ring lights ----

int RouletteMenu::RoundTripStep(int k) {
  // Both ends are 0, so frames 8 and 9 both give 0. k must not be negative, as its remainder would
  // index before the table.
  static constexpr int kSteps[] = {0, 1, 2, 3, 4, 3, 2, 1, 0};
  return kSteps[k % 9];
}

void RouletteMenu::SetLight(const std::function<bool(int)>& predicate) {
  if (!lightsRoot) return;
  int i = 0;
  for (const engine::Ref<engine::SceneObject>& light : lightsRoot->objects) {
    if (light) {
      if (auto* ui = light->GetComponent<UICollection>()) ui->SetActive("on", predicate(i));
    }
    // Empty slots are counted too, so the remaining lights keep their positions in the patterns.
    ++i;
  }
}

// The patterns loop forever, so the running one has to be stopped first or two would write the
// same lights.
void RouletteMenu::StartLight(engine::Routine pattern) {
  if (currentLight_) StopRoutine(currentLight_);
  currentLight_ = StartRoutine(std::move(pattern));
}

engine::Routine RouletteMenu::LightDefault(float waitTime) {
  for (;;) {
    SetLight([](int i) { return i % 2 == 0; });
    co_await engine::Seconds{waitTime};
    SetLight([](int i) { return i % 2 == 1; });
    co_await engine::Seconds{waitTime};
  }
}

// One light is on at a time; with a wait of 0.05 seconds a lap takes about 0.4 seconds.
engine::Routine RouletteMenu::LightRound(float waitTime) {
  for (int r = 0;; r = (r + 1) % kPanels) {
    SetLight([r](int i) { return i == r; });
    co_await engine::Seconds{waitTime};
  }
}

// Step 1 lights 1 and 7, step 3 lights 3 and 5, and at step 4 the pair meets on light 4.
engine::Routine RouletteMenu::LightRoundTrip(float waitTime) {
  for (int k = 0;; k = (k + 1) % 9) {
    const int r = RoundTripStep(k);
    SetLight([r](int i) { return RoundTripLit(i, r); });
    co_await engine::Seconds{waitTime};
  }
}

// ---- the play button's light and the character ----

void RouletteMenu::PlayLight(float rate) {
  // A rate of zero or below ends the effect and turns the light off; a positive one starts the hue
  // over.
  if (currentPlayLight_) StopRoutine(currentPlayLight_);
  currentPlayLight_ = {};
  if (rate > 0.0f) {
    currentPlayLight_ = StartRoutine(PlayLightRoutine(rate));
    return;
  }
  UICollection* buttons = rouletteUI ? rouletteUI->Find<UICollection>("buttons") : nullptr;
  if (auto* play = buttons ? buttons->Find<UICollection>("play") : nullptr) play->SetActive("light", false);
}

engine::Routine RouletteMenu::PlayLightRoutine(float rate) {
  UICollection* buttons = rouletteUI ? rouletteUI->Find<UICollection>("buttons") : nullptr;
  engine::Ref<UICollection> play(buttons ? buttons->Find<UICollection>("play") : nullptr);
  if (!play) co_return;
  play->SetActive("light", true);
  float value = 0.0f;
  for (;;) {
    // Scaled by frame time, so the speed does not depend on the frame rate: a playLightSpeed of
    // 0.5 at rate 2 runs one full hue cycle a second.
    value += playLightSpeed * engine::Time::deltaTime() * rate;
    // The hue effect's shift, in -0.5..0.5.
    play->SetValue("hue", std::fmod(value, 1.0f) - 0.5f);
    co_await engine::NextFrame{};
    if (!play) co_return;
  }
}

// The character has one object per animation, and showing one hides the others. A name that
// matches none hides them all.
void RouletteMenu::PlayCharacter(const std::string& name) {
  UICollection* character = rouletteUI ? rouletteUI->Find<UICollection>("character") : nullptr;
  if (!character) return;
  for (const engine::Ref<engine::SceneObject>& o : character->objects)
    if (o) o->SetActive(o->name() == name);
}
