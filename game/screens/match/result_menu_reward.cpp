/*
 * Raises a reward counter to a requested total and reports back when done. AddReward starts
 * AddRewardProcess, which shows the counter and then either lets CreateItems launch one FlyItem
 * per missing unit or counts up frame by frame. Both routes end in ShowCount, which stores the
 * number, redraws it and plays the rise sound. The routines share rewardList, whose entries
 * GetReward creates on demand, so a reference into it must not be held across a wait.
 */
#include "game/screens/match/result_menu_reward.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/object_api.h"
#include "engine/math/random.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_schedule.h"
#include "game/presentation/audio_manager.h"

ENGINE_REGISTER_COMPONENT(ResultMenuReward, "ResultMenuReward");
ENGINE_REGISTER_OPERATION(ResultMenuReward, "OnAddTest", &ResultMenuReward::OnAddTest)

namespace {

constexpr float kRiseSoundGap = 0.05f;

// Returns p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the tangents, so t must stay within 0
// to 1 for this segment.
engine::Vector3 CatmullRom(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, engine::Vector3 p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 + (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
         0.5f;
}

// A path through start, middle and end (the end points doubled as their own neighbours).
engine::Vector3 PathPoint(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c, float t) {
  // Each half of t covers one segment: 0.25 is halfway from a to b, and 0.5 falls to the second
  // call at its t = 0, exactly b. Both segments have the same tangent there, so the path has no
  // kink.
  if (t < 0.5f) return CatmullRom(a, a, b, c, t * 2.0f);
  return CatmullRom(a, b, c, c, (t - 0.5f) * 2.0f);
}

engine::Vector3 Scatter(engine::Vector3 around, float radius) {
  const float angle = engine::Random::Range(0.0f, 6.2831853f);
  // The radius is drawn evenly, not the area, so points gather towards the centre. z is kept.
  const float r = engine::Random::Range(0.0f, radius);
  return around + engine::Vector3(std::cos(angle) * r, std::sin(angle) * r, 0.0f);
}

}  // namespace

bool ResultMenuReward::IsAdRewardEvent() const {
  GsSchedule* schedule = GsSchedule::instance();
  return schedule && schedule->IsEvent(adRewardEventName);
}

void ResultMenuReward::Start() {
  if (ui) ui->SetActiveObjects(false);
}

void ResultMenuReward::Update() {
  // Runs down the gap that ShowCount sets after a sound; at zero or below the next change may
  // sound again.
  if (delayTime > 0.0f) delayTime -= engine::Time::deltaTime();
}

// Finds or creates: an unknown name gets an entry with current 0, and its counter is looked up
// only at that moment. The push_back may move the whole vector, which makes references returned
// earlier invalid.
ResultMenuReward::RewardData& ResultMenuReward::GetReward(const std::string& rewardName) {
  for (auto& r : rewardList)
    if (r.rewardName == rewardName) return r;
  RewardData made;
  made.rewardName = rewardName;
  if (ui) made.ui = ui->Find<UICollection>(rewardName);
  rewardList.push_back(made);
  return rewardList.back();
}

void ResultMenuReward::AddReward(const std::string& rewardName, int count, std::function<void()> onDone) {
  StartRoutine(AddRewardProcess(rewardName, count, std::move(onDone)));
}

void ResultMenuReward::OnAddTest() {
  RewardData& r = GetReward(adRewardItemName);
  // AddReward takes the total to reach, not an increment: with 30 shown, this asks for 130.
  AddReward(adRewardItemName, r.current + 100, {});
}

void ResultMenuReward::ShowCount(RewardData& reward, int count) {
  const bool changed = count != reward.current;
  reward.current = count;
  if (UICollection* counter = reward.ui.get())
    counter->SetText("count", engine::text::Format("<sprite=\"icons\" name=\"{0}\">+{1}", reward.rewardName, count));
  // Redrawing an unchanged number is silent, and steps closer together than the gap share one
  // sound. The number itself is updated in either case.
  if (changed && delayTime <= 0.0f && !seRewardAdd.empty()) {
    if (AudioManager* audio = AudioManager::instance()) audio->PlaySFXSound(seRewardAdd);
    delayTime = kRiseSoundGap;
  }
}

engine::Routine ResultMenuReward::AddRewardProcess(std::string rewardName, int count, std::function<void()> onDone) {
  {
    // The block ends the reference's life before the first wait, during which another reward could
    // be added and the list reallocated.
    RewardData& r = GetReward(rewardName);
    if (ui && r.ui) ui->SetActive(r.ui->gameObject()->name(), true);
    ShowCount(r, r.current);
  }
  const int from = GetReward(rewardName).current;
  // Pictures can only add, one unit each, so a total at or below the current one takes the
  // counting branch even when a template exists.
  if (ui && ui->HasKey(rewardName + "_item") && count > from) {
    auto landed = std::make_shared<int>(0);
    co_await CreateItems(rewardName, count - from, landed);
  } else {
    // Counted up over displayTime, each step shown.
    float t = 0.0f;
    while (t < displayTime && count != from) {
      co_await engine::NextFrame{};
      t += engine::Time::deltaTime();
      const float k = std::min(1.0f, t / std::max(displayTime, 0.0001f));
      // Works from the fixed start value, so rounding errors don't add up. From 10 to 20 at k =
      // 0.25 the step is 2.5, rounded to 3, and 13 is shown. A lower target counts down the same
      // way.
      ShowCount(GetReward(rewardName), from + static_cast<int>(std::lround(static_cast<float>(count - from) * k)));
    }
    // Sets the exact total even if the loop was skipped because displayTime is zero.
    ShowCount(GetReward(rewardName), count);
  }
  if (onDone) onDone();
}

engine::Routine ResultMenuReward::CreateItems(std::string rewardName, int count, std::shared_ptr<int> landed) {
  engine::SceneObject* picture = ui ? ui->Find(rewardName + "_item") : nullptr;
  RewardData& r = GetReward(rewardName);
  engine::SceneObject* iconPoint = r.ui ? r.ui->Find("iconPoint") : nullptr;
  if (!picture || !itemCreatePoint) co_return;
  const engine::Vector3 start = itemCreatePoint->position();
  const engine::Vector3 target = iconPoint ? iconPoint->transform()->position() : start;
  for (int i = 0; i < count; ++i) {
    engine::SceneObject* copy = engine::Instantiate(picture, start, engine::Quaternion::identity(),
                                                    picture->transform()->parent());
    copy->SetActive(true);
    StartRoutine(FlyItem(engine::Ref<engine::SceneObject>(copy), Scatter(start, 50.0f), Scatter(target, 3.0f), rewardName,
                         landed));
    co_await engine::Seconds{createDelayTime};
  }
  // The last picture still has to fly, so this wait keeps onDone from running early. Five items at
  // 0.2 s apart and 1 s of flight take about 2 s in all.
  co_await engine::Seconds{displayTime};
}

engine::Routine ResultMenuReward::FlyItem(engine::Ref<engine::SceneObject> picture, engine::Vector3 middle,
                                          engine::Vector3 end, std::string rewardName, std::shared_ptr<int> landed) {
  if (!picture) co_return;
  const engine::Vector3 start = picture->transform()->position();
  float t = 0.0f;
  while (t < displayTime) {
    co_await engine::NextFrame{};
    // The picture can be destroyed during the wait, so it is tested again before each move.
    if (!picture) co_return;
    t += engine::Time::deltaTime();
    const float k = std::min(1.0f, t / std::max(displayTime, 0.0001f));
    // PathPoint passes the middle at 0.5, which this curve reaches after about 16% of the time; at
    // k = 0.5 it is already 0.9375. The picture bursts out quickly and then glides into the
    // counter.
    const float eased = 1.0f - std::pow(1.0f - k, 4.0f);  // quartic ease-out
    picture->transform()->position(PathPoint(start, middle, end, eased));
  }
  const engine::Vector3 at = picture->transform()->position();
  picture->SetActive(false);
  engine::Destroy(picture.get());
  if (engine::SceneObject* effect = ui ? ui->Find("getGemEfc") : nullptr) {
    engine::SceneObject* burst = engine::Instantiate(effect, at - engine::Vector3(0.0f, 0.0f, 10.0f),
                                                     engine::Quaternion::identity(), effect->transform()->parent());
    burst->SetActive(true);
  }
  ++*landed;
  RewardData& r = GetReward(rewardName);
  // Adds one to whatever is shown now, so overlapping flights may land in any order. The entry is
  // fetched anew because the flight has waited since launch.
  ShowCount(r, r.current + 1);
}

void ResultMenuReward::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("adRewardEventName", adRewardEventName)("adRewardItemName", adRewardItemName)("adRewardDlgText", adRewardDlgText);
  v("ui", ui)("itemCreatePoint", itemCreatePoint)("seRewardAdd", seRewardAdd)("displayTime", displayTime);
  v("createDelayTime", createDelayTime)("isAddTest", isAddTest);
}
