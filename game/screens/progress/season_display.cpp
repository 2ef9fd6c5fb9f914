/*
 * Fills a season panel from a private copy of the player's season status and animates experience
 * being added to it. LoadSeason sets the name, drops the old copy and redraws through UpdateInfo,
 * which also starts the reward display. AddExp limits the amount and hands it to CountProcess,
 * which runs the bar level by level and stores the new level and total when it is done. Start
 * loads the last season by itself unless an owner has loaded one before the backend is ready.
 */
#include "game/screens/progress/season_display.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_mission.h"
#include "game/core/localization_string.h"
#include "game/playerdata/product_item_obj.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_progress_bar.h"

ENGINE_REGISTER_COMPONENT(SeasonDisplay, "SeasonDisplay");

namespace {
// Gives null for a missing schedule, an unknown name and an event outside its period alike, so
// callers can read null as "not running".
const GsSchedule::EventData* SeasonEvent(const std::string& name) {
  GsSchedule* s = GsSchedule::instance();
  const GsSchedule::EventData* e = s ? s->GetEvent(name) : nullptr;
  return e && e->InPeriod() ? e : nullptr;
}
GsMission::GroupInfo* SeasonGroup() { return GsMission::instance().GetSeasonGroup(); }
void SetIcon(UICollection* ui, const std::string& member, const Gs2Data::GiftModel* gift) {
  engine::SceneObject* o = ui ? ui->Find(member) : nullptr;
  auto* holder = o ? o->GetComponent<UICollection>() : nullptr;
  auto* icon = holder ? holder->Find<engine::Image>("icon") : nullptr;
  ProductItemObj* product = gift ? gift->GetProductObj() : nullptr;
  // Without a product the sprite is set to an empty one, so that the icon of an earlier gift does
  // not stay behind.
  if (icon) icon->sprite(product ? engine::Sprite(product->displaySprite()) : engine::Sprite());
}
}  // namespace

std::string SeasonDisplay::LevelText(int level) { return engine::text::Format("<size=40>Lv </size>{0}", level); }

std::string SeasonDisplay::ExpText(std::int64_t exp, std::int64_t span) {
  // A span of 0 or less means there is no further level to fill. With 30 of 120 the text reads "30
  // / 120 Exp", apart from the size tags.
  if (span <= 0) return "MAX<size=22> Exp</size>";
  return engine::text::Format("{0}<size=30> / </size>{1}<size=22> Exp</size>", exp, span);
}

void SeasonDisplay::Awake() {
  UICollection::Awake();
  for (const char* name : {"reward", "rewardNext", "ad"}) SetActive(name, false);
}

void SeasonDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine SeasonDisplay::StartProcess() {
  if (auto* next = Find<UIButton>("rewardNext")) {
    // onClickNextReward is read at the time of the click, so an owner may set or replace it after
    // Start.
    next->onClicked = [this] {
      if (onClickNextReward) onClickNextReward();
    };
  }
  engine::Until wait12{[] { return GsManager::IsReady(); }};
  co_await wait12;
  // A season loaded by an owner during the wait is kept; loading here would replace it with the
  // last season.
  if (!isLoaded) LoadCurrentSeasoin();
  isReady = true;
}

bool SeasonDisplay::InPeriod() const { return SeasonEvent(currentSeasonName) != nullptr; }

// Copies the status on first use and returns a pointer into _seasonPoint, which LoadSeason
// invalidates by resetting it. A missing status is not remembered, so the next call asks again.
const GsExperience::EzStatus* SeasonDisplay::seasonPoint() {
  if (!_seasonPoint)
    if (const GsExperience::EzStatus* s = GsExperience::instance().GetSeasonPoint(currentSeasonName)) _seasonPoint = s->Clone();
  return _seasonPoint ? &*_seasonPoint : nullptr;
}

void SeasonDisplay::LoadSeason(const std::string& seasonName) {
  currentSeasonName = seasonName;
  // Must come before UpdateInfo: seasonPoint() would otherwise return the copy made for the
  // previous season.
  _seasonPoint.reset();
  UpdateInfo();
  isLoaded = true;
}

void SeasonDisplay::LoadCurrentSeasoin() {
  GsSchedule* s = GsSchedule::instance();
  LoadSeason(s ? s->LastSeasonName() : std::string());
}

void SeasonDisplay::SetBar(float value, bool animate) {
  if (auto* bar = Find<UIProgressBar>("progressValue")) bar->SetValue(value, animate);
}

void SeasonDisplay::UpdateInfo() {
  SetText("seasonName", GsSchedule::LocalizedSeasonName(currentSeasonName));
  const GsExperience::EzStatus* status = seasonPoint();
  _currentExp = status ? static_cast<int>(status->ExperienceValue) : 0;
  _currentRank = status ? static_cast<int>(status->RankValue) : 0;
  std::int64_t exp = 0, span = 0;
  // Turns level and total into the progress within the level (exp) and the width of that level
  // (span). Both start at 0, and a span of 0 is drawn as a full bar.
  GsExperience::instance().GetExp(status, _currentRank, _currentExp, exp, span);
  SetText("seasonLv", LevelText(_currentRank));
  SetText("seasonPt", ExpText(exp, span));
  // 30 of 120 gives 0.25. The min keeps the bar at 1.0 when exp exceeds the span.
  SetBar(span > 0 ? static_cast<float>(std::min(exp, span)) / static_cast<float>(span) : 1.0f, false);

  SetActive("message", false);
  // Three outcomes: no running event shows the end message, up to 100 days shows the number of
  // days, and from 101 days the message stays hidden.
  const GsSchedule::EventData* e = SeasonEvent(currentSeasonName);
  if (!e) {
    SetText("message", "<color=red>" + LocalizationString::GetUIText("eventEnd"));
    SetActive("message", true);
  } else if (e->TotalDays() <= daysShown) {
    SetText("message", engine::text::Format(LocalizationString::GetUIText("eventLeft"), e->TotalDays()));
    SetActive("message", true);
  }
  if (displayReward) StartRewardProcess();
}

void SeasonDisplay::StartRewardProcess() {
  // A panel that is not active leaves the flag set and starts nothing; OnEnable calls this again,
  // which clears the flag and starts the routine.
  rewardPending_ = !isActiveAndEnabled();
  if (!rewardPending_) StartRoutine(RewardProcess());
}

void SeasonDisplay::OnEnable() {
  UICollection::OnEnable();
  if (rewardPending_) StartRewardProcess();
}

// Waits for a running scene change to end before choosing, so the reward count is read at that
// moment and not when the panel was loaded.
engine::Routine SeasonDisplay::RewardProcess() {
  engine::While switching{[] { return SceneLoadingManager::isLoading(); }};
  co_await switching;
  if (IsReward()) DisplayReward();
  else DisplayNextReward();
}

int SeasonDisplay::GetRewardComplatedCount() const {
  const GsMission::GroupInfo* group = SeasonGroup();
  return group ? group->GetComplatedCount() : 0;
}

void SeasonDisplay::DisplayReward() {
  const bool show = IsReward();
  if (IsActive("reward") != show) SetActive("reward", show);
  GsMission::GroupInfo* group = SeasonGroup();
  GsMission::TaskInfo* next = group ? group->GetNextRewardTask() : nullptr;
  SetIcon(this, "reward", next ? next->reward() : nullptr);
}

void SeasonDisplay::DisplayNextReward() {
  GsMission::GroupInfo* group = SeasonGroup();
  GsMission::TaskInfo* next = group ? group->GetNextRewardTask() : nullptr;
  SetActive("rewardNext", next != nullptr);
  // With no reward left the block has just been hidden, and its icon and text need no update.
  if (!next) return;
  SetIcon(this, "rewardNext", next->reward());
  if (engine::SceneObject* o = Find("rewardNext"))
    if (auto* holder = o->GetComponent<UICollection>())
      holder->SetText("nextLv", engine::text::Format(LocalizationString::GetUIText("nextRewardLv"), next->targetCount()));
}

void SeasonDisplay::HideReward() {
  SetActive("reward", false);
  SetActive("rewardNext", false);
}

void SeasonDisplay::DisplayResult() {
  SetActive("ad", false);
  SetActive("exp", false);
}

void SeasonDisplay::ActiveAdButton(std::function<void()> onAdClick) {
  SetActive("ad", true);
  // An empty callback shows the button but leaves the handler it already has.
  if (onAdClick)
    if (auto* ad = Find<UIButton>("ad")) ad->onClicked = std::move(onAdClick);
}

void SeasonDisplay::DisableAd() { SetActive("ad", false); }

// Limits the amount to what the season's maximum and then the GsJob::MaxExp total still allow.
// With 950 of 1000 reached, adding 80 counts 50; if just 20 are left of the job total, it counts
// 20. Without a current season nothing is added.
void SeasonDisplay::AddExp(int addExp, std::function<void()> onComplated) {
  GsSchedule* schedule = GsSchedule::instance();
  int amount = schedule && !schedule->CurrentSeasonName().empty() ? addExp : 0;
  const GsExperience::EzStatus* status = seasonPoint();
  const auto seasonMax = static_cast<int>(GsExperience::instance().GetMaxExp(status));
  amount = std::max(0, std::min(amount, seasonMax - _currentExp));
  amount = std::max(0, std::min(amount, GsJob::MaxExp - _totalAddExp));
  // With nothing to count the callback runs at once, inside this call, so a caller waiting for it
  // is not left hanging.
  if (amount <= 0) {
    if (onComplated) onComplated();
    return;
  }
  if (engine::SceneObject* tpl = Find("add")) {
    engine::SceneObject* copy = engine::Instantiate(tpl, transform());
    copy->SetActive(true);
    if (auto* text = copy->GetComponent<engine::TextGraphic>())
      text->text(engine::text::Format("+{0}<size=22> Exp</size>", amount));
  }
  const int before = _totalAddExp;
  _totalAddExp += amount;
  // The first addition is plain; from the second on, when earlier experience is already in the
  // total, the text turns yellow.
  SetText("exp", engine::text::Format("{0}+{1}<size=22> Exp</size>", before >= 1 ? "<color=yellow>" : "", _totalAddExp));
  SetActive("exp", true);
  StartRoutine(CountProcess(amount, std::move(onComplated)));
}

// Plays the tick about every 0.1 seconds until the shared flag is cleared. The shared pointer
// keeps the flag alive for this routine after CountProcess has moved on to a new one.
engine::Routine SeasonDisplay::CountSound(std::shared_ptr<bool> running) {
  while (*running) {
    addExpSe.Play();
    co_await engine::Seconds{0.1f};
  }
}

engine::Routine SeasonDisplay::CountProcess(int amount, std::function<void()> onComplated) {
  int level = _currentRank;
  const int final = _currentExp + amount;
  const GsExperience::EzStatus* status = seasonPoint();
  auto* bar = Find<UIProgressBar>("progressValue");
  // One pass per level, with the same final total and a rising level. If GetExp yields 130 with a
  // span of 100, the bar runs to full, the level goes up, the bar restarts at 0 and the next pass
  // asks for the rest.
  while (true) {
    std::int64_t exp = 0, span = 0;
    GsExperience::instance().GetExp(status, level, final, exp, span);
    auto running = std::make_shared<bool>(true);
    StartRoutine(CountSound(running));
    SetBar(span > 0 ? static_cast<float>(std::min(exp, span)) / static_cast<float>(span) : 1.0f, true);
    engine::Ref<UIProgressBar> barRef(bar);
    while (barRef && barRef->IsAnimate()) {
      // The number follows the moving bar: a value of 0.25 with a span of 200 shows 50. The exact
      // figure is written once the bar stands still.
      SetText("seasonPt", ExpText(static_cast<std::int64_t>(barRef->currentValue() * static_cast<float>(span)), span));
      co_await engine::NextFrame{};
    }
    *running = false;
    SetText("seasonPt", ExpText(exp, span));
    // Reaching the span exactly counts as a level gained. The test for a positive span ends the
    // loop at the last level, where exp >= span would hold for good.
    if (exp >= span && span > 0) {
      ++level;
      rankUpSe.Play();
      SetText("seasonLv", LevelText(level));
      SetBar(0.0f, false);
      continue;
    }
    break;
  }
  // Stored after the count has ended. Until then AddExp still measures its limit from the old
  // total, so a further addition belongs in onComplated or later.
  _currentRank = level;
  _currentExp = final;
  co_await engine::Seconds{1.0f};
  if (onComplated) onComplated();
}

void SeasonDisplay::VisitFields(engine::FieldVisitor& v) {
  UICollection::VisitFields(v);
  v("rankUpSe", rankUpSe);
  v("addExpSe", addExpSe);
  v("displayReward", displayReward);
}
