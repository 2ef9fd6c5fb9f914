/*
 * Builds the level course in two steps and then reacts to paging, level taps and reward taps.
 * Awake takes the templates and creates the pages with their toggles; Start waits for the backend,
 * fills the pages with levels and moves to the page of the last played level. Centring a page
 * updates the arrows and the stage rewards, and a first visit marks the page as read and sets
 * isGsDirty. Both ways out, playing a level and going back, pass through SaveGs, which sends those
 * marks before the scene changes. Pages count from 0, while stages, levels and object names count
 * from 1.
 */
#include "game/screens/single/single_select_menu.h"

#include <algorithm>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/backend/core/gs_formation.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/ui_progress_bar.h"
#include "game/screens/collection/snap_carousel.h"
#include "game/screens/single/star_display.h"

ENGINE_REGISTER_COMPONENT(SingleSelectMenu, "SingleSelectMenu")

namespace {
SingleLevelData* Progress() { return GsFormation::singleClearData(); }

// Out of every lookup at once (names are reused by the rebuild in the same frame); gone at the
// end of the frame.
void Discard(engine::SceneObject* o) {
  // Deactivating and renaming take effect at once, while the destruction comes later. Without the
  // new name, a search for "page1" right after a rebuild could still meet the old object.
  o->SetActive(false);
  o->name(o->name() + "(discarded)");
  engine::Destroy(o);
}

void DiscardChildren(engine::SceneObject* parent) {
  if (!parent) return;
  const std::vector<engine::Transform*> children = parent->transform()->children();  // a copy: destroying edits the list
  for (engine::Transform* child : children) Discard(child->gameObject());
}
}  // namespace

int SingleSelectMenu::maxLevel() { return SingleLevelData::maxLevel; }
int SingleSelectMenu::pageCount() { return SingleLevelData::maxLevelPage; }
int SingleSelectMenu::pageLevelCount() { return SingleLevelData::maxStageLevelCount; }

// ---- building ----

void SingleSelectMenu::Awake() {
  if (!systemUI) {
    engine::Log::Error("SingleSelectMenu.Awake > no systemUI");
    return;
  }
  if (engine::SceneObject* page = systemUI->Find("levelListItem")) {
    page->SetActive(false);
    pageTemplate_ = engine::Ref<engine::SceneObject>(page);
  }
  if (engine::SceneObject* toggle = systemUI->Find("pageToggle")) {
    toggle->SetActive(false);
    // Taken out of its parent because CreateLevelPages discards the children of "pagination",
    // which would destroy a template still lying there.
    toggle->transform()->SetParent(nullptr, false);
    toggleTemplate_ = engine::Ref<engine::SceneObject>(toggle);
  }
  if (engine::SceneObject* level = systemUI->Find("levelItem")) levelTemplate_ = engine::Ref<engine::SceneObject>(level);
  if (!levelDlg) levelDlg = engine::Ref<PlayLevelDlg>(systemUI->Find<PlayLevelDlg>("levelDlg"));
  // Subscribed only when systemUI exists, which OnPanelSelected relies on: it uses systemUI
  // without a test of its own.
  if (SnapCarousel* scroller = Scroller())
    scroller->onPanelCentered.Add(this, [this](int page, int previous) { OnPanelSelected(page, previous); });
  CreateLevelPages();
}

SnapCarousel* SingleSelectMenu::Scroller() const { return systemUI ? systemUI->Find<SnapCarousel>("levelRoot") : nullptr; }

engine::SceneObject* SingleSelectMenu::Page(int page) const {
  SnapCarousel* scroller = Scroller();
  engine::RectTransform* content = scroller ? scroller->content.get() : nullptr;
  if (!content) return nullptr;
  // The name is the one CreateLevelPages gave the panel, counted from 1: page 0 is found as
  // "page1". Null is returned when there is no carousel, no content or no such child.
  const std::string name = engine::text::Format("page{0}", page + 1);
  for (engine::Transform* child : content->children())
    if (child->gameObject()->name() == name) return child->gameObject();
  return nullptr;
}

engine::SceneObject* SingleSelectMenu::PageToggle(int page) const {
  engine::SceneObject* pagination = systemUI ? systemUI->Find("pagination") : nullptr;
  if (!pagination) return nullptr;
  const std::string name = engine::text::Format("page{0}", page + 1);
  for (engine::Transform* child : pagination->transform()->children())
    if (child->gameObject()->name() == name) return child->gameObject();
  return nullptr;
}

// Can be run again: old panels and toggles are removed before new ones are made. A panel and its
// toggle get the same name, which is how Page and PageToggle find them later.
void SingleSelectMenu::CreateLevelPages() {
  SnapCarousel* scroller = Scroller();
  if (!scroller || !pageTemplate_) return;
  while (scroller->PanelCount() > 0) scroller->RemoveLastPanel();
  DiscardChildren(systemUI->Find("pagination"));
  const SingleLevelData* data = Progress();
  for (int p = 0; p < pageCount(); ++p) {
    const std::string name = engine::text::Format("page{0}", p + 1);
    if (engine::SceneObject* panel = scroller->AddPanel(pageTemplate_.get())) panel->name(name);
    engine::SceneObject* pagination = systemUI->Find("pagination");
    if (!pagination || !toggleTemplate_) continue;
    engine::SceneObject* toggle = engine::Instantiate(toggleTemplate_.get(), pagination->transform());
    toggle->name(name);
    toggle->SetActive(true);
    if (auto* marks = toggle->GetComponent<UICollection>()) {
      marks->SetText("num", levelDlg ? levelDlg->GetStageName(p + 1) : std::to_string(p + 1));
      // Without clear data the page counts as unread, so the mark is shown.
      marks->SetActive("new", !(data && data->IsReadPage(p)));
    }
  }
}

// Fills the existing pages, so CreateLevelPages must have run. It is used at the start and again
// after a debug lock change, and therefore empties each list before filling it.
void SingleSelectMenu::CreateLevelItems() {
  // One count runs on through the pages: a page takes up to pageLevelCount() levels, the next one
  // goes on from there, and maxLevel() ends it even in the middle of a page.
  int level = 1;
  for (int p = 0; p < pageCount(); ++p) {
    engine::SceneObject* page = Page(p);
    auto* pageUI = page ? page->GetComponent<UICollection>() : nullptr;
    engine::SceneObject* list = pageUI ? pageUI->Find("levelList") : nullptr;
    if (!list) continue;
    DiscardChildren(list);
    for (int i = 0; i < pageLevelCount() && level <= maxLevel(); ++i) CreateLevel(level++, list);
  }
  const UserPlayStatus* status = UserPlayStatus::instance();
  const int lastLevel = status ? status->singlePlayData.level : 0;
  // With no last level the quotient is 0, the first page. The clamp keeps a quotient beyond the
  // last page on the last page.
  const int page = std::clamp(lastLevel / pageLevelCount(), 0, pageCount() - 1);
  SnapCarousel* scroller = Scroller();
  if (!scroller) return;
  // When the carousel already stands on the page there is no move to wait for, so the selection is
  // handled directly; otherwise the carousel's centring event leads to OnPanelSelected.
  if (scroller->CurrentPanel() == page) {
    OnPanelSelected(page, page);
  } else {
    scroller->GoToPanel(page);
  }
}

void SingleSelectMenu::CreateLevel(int level, engine::SceneObject* parent) {
  if (!levelTemplate_ || !parent) return;
  engine::SceneObject* obj = engine::Instantiate(levelTemplate_.get(), parent->transform());
  obj->name(engine::text::Format("level{0}", level));
  obj->SetActive(true);
  obj->transform()->localPosition(engine::Vector3());
  auto* row = obj->GetComponent<UICollection>();
  if (!row) return;
  const SingleLevelData* data = Progress();
  const Gs2Data::ClearData* record = data ? data->GetClearData(level) : nullptr;
  // A level opens when the one before it has a record; its stars and time do not matter. With
  // records for levels 1 and 2, level 3 is open and level 4 is locked. Level 1 has no predecessor
  // and is open even without data.
  const bool isOpen = level == 1 || (data && data->GetClearData(level - 1));
  row->SetText("name", SingleLevelData::GetStageLevelFormLevel(level));
  if (auto* button = obj->GetComponent<engine::Button>()) {
    // The level is captured by value, so each button keeps its own number.
    button->onClick.Add(this, [this, level] { OnLevelClick(level); });
    button->interactable(isOpen);
  }
  row->SetActive("lock", !isOpen);
  // Not new, so the stored stars appear at once without their tween.
  if (auto* stars = row->Find<StarDisplay>("stars")) stars->SetStars(PlayLevelDlg::GetStarFlag(level), false, 0.0f);
  row->SetActive("time", record != nullptr);
  if (record) row->SetText("time", record->ClearTimeString(15));
  if (const StageObj* stage = PlayLevelDlg::GetStage(level))
    if (auto* image = row->Find<engine::Image>("image")) image->sprite(engine::Sprite(stage->displaySprite()));
}

// ---- pages and stage rewards ----

void SingleSelectMenu::OnPanelSelected(int page, int /*previousPage*/) {
  // The arrow buttons step from this value, so it must follow the carousel on each selection.
  currentPage_ = page;
  if (auto* next = systemUI->Find<engine::Button>("next")) next->interactable(page < pageCount() - 1);
  if (auto* prev = systemUI->Find<engine::Button>("prev")) prev->interactable(page > 0);
  UpdateStage(page + 1);
  SingleLevelData* data = Progress();
  // Done once per page: after ReadPage the later visits skip this block, and the backend gets the
  // mark with the next SaveGs, not here.
  if (data && !data->IsReadPage(page)) {
    data->ReadPage(page);
    if (engine::SceneObject* toggle = PageToggle(page))
      if (auto* marks = toggle->GetComponent<UICollection>()) marks->SetActive("new", false);
    isGsDirty = true;
  }
}

void SingleSelectMenu::UpdateStage(int stage) {
  systemUI->SetText("title", levelDlg ? levelDlg->GetStageName(stage) : std::to_string(stage));
  UpdateReward(stage);
}

void SingleSelectMenu::UpdateReward(int stage) {
  UICollection* rewards = systemUI ? systemUI->Find<UICollection>("stageRewards") : nullptr;
  if (!rewards) return;
  for (int target : rewardTargets) DisplayReward(stage, target, rewards);
  // The task with the highest target also feeds the bar and the counter, since its count runs over
  // the whole stage. A count of 20 shows "20/45"; without the task the text is "0/45" and the bar
  // is empty.
  const GsMission::TaskInfo* all = PlayLevelDlg::GetStageTask(stage, maxStageStars);
  if (auto* bar = rewards->Find<UIProgressBar>("parcentage")) bar->SetValue(all ? all->progress() : 0.0f, false);
  rewards->SetText("starCount", engine::text::Format("{0}/{1}", all ? all->count() : 0, maxStageStars));
}

void SingleSelectMenu::DisplayReward(int stage, int target, UICollection* rewards) {
  GsMission::TaskInfo* task = PlayLevelDlg::GetStageTask(stage, target);
  // A missing task counts as neither complete nor received, so the reward appears locked and
  // dimmed. A complete one loses the lock and shows the effect until it is received, then "done".
  const bool complete = task && task->IsComplated();
  const bool received = task && task->isReceived;
  if (auto* star = rewards->Find<UICollection>(engine::text::Format("star{0}", target))) {
    star->SetActive("on", complete);
    star->SetActive("off", !complete);
  }
  auto* reward = rewards->Find<UICollection>(engine::text::Format("reward{0}", target));
  if (!reward) return;
  reward->SetActive("done", received);
  reward->SetActive("lock", !complete);
  reward->SetActive("effect", complete && !received);
  if (auto* icon = reward->Find<UICollection>("icon")) {
    PlayLevelDlg::SetIcon(icon, task);
    const engine::Color tint = complete ? engine::Color::white() : engine::Color{0.6f, 0.6f, 0.6f, 1.0f};
    for (engine::Image* image : icon->gameObject()->GetComponentsInChildren<engine::Image>(true)) image->color(tint);
  }
  if (auto* button = reward->gameObject()->GetComponent<engine::Button>()) {
    // Stays clickable while the target is not reached, because that click opens the help message
    // in OnRewardClick.
    button->interactable(!received);
    // The same button serves every stage and is set up again on each page change. Without the
    // removal the handlers would pile up, and one click would also ask for the rewards of stages
    // seen earlier.
    button->onClick.RemoveAll(this);
    // The handler keeps the task's name and looks the task up at the click, so no TaskInfo pointer
    // is held between drawing and clicking. Without a task the name is formed from stage and
    // target.
    const std::string taskName = task ? task->taskName() : SingleLevelData::GetStageTaskName(stage, target);
    button->onClick.Add(this, [this, taskName, stage, target] {
      OnRewardClick(GsMission::instanceSingle().GetTask(GsSetting::instance().missionSingleGroupName, taskName), stage, target);
    });
  }
}

void SingleSelectMenu::OnRewardClick(GsMission::TaskInfo* task, int stage, int targetStarCount) {
  if (task && task->IsComplated()) {
    if (!task->isReceived) StartRoutine(RecieveReward(task->taskName(), stage));
    return;
  }
  if (!messageDlg) return;
  messageDlg->message(engine::text::Format(LocalizationString::GetUIText("singleRewardHelp"), targetStarCount));
  messageDlg->SetActiveButtons({"ok"});
  messageDlg->Display();
}

// The name is taken by value because the routine outlives the call that started it, and a
// reference could dangle after the first suspension.
engine::Routine SingleSelectMenu::RecieveReward(std::string taskName, int stage) {
  GsMission::TaskInfo* task = GsMission::instanceSingle().GetTask(GsSetting::instance().missionSingleGroupName, taskName);
  if (!task) co_return;
  co_await task->RecieveReward();
  if (GsManager::IsError()) co_return;
  if (purchaseSe) purchaseSe->Play();
  UpdateReward(stage);
  // Looked up afresh, since the pointer from before the wait is not relied on afterwards.
  task = GsMission::instanceSingle().GetTask(GsSetting::instance().missionSingleGroupName, taskName);
  if (!task) co_return;
  // A copy, because the loop suspends at each gift dialog and must not depend on the task's own
  // list staying unchanged meanwhile. The gifts are shown one after another.
  const std::vector<Gs2Data::GiftModel> gifts = task->rewards;
  for (const Gs2Data::GiftModel& gift : gifts) co_await GiftDlg::DisplayAndWait(giftDlg, gift);
}

// ---- start, levels, leaving ----

void SingleSelectMenu::Start() { StartRoutine(StartProcess()); }

engine::Routine SingleSelectMenu::StartProcess() {
  engine::Ref<SceneLoadingManager> loading(SceneLoadingManager::instance());
  // Keeps the loading fade locked until the levels are built, so that the half-filled screen is
  // not revealed.
  if (loading) loading->FadingLock();
  // Locks, stars and times are read from the clear data, so the levels are created after this wait
  // and not in Awake.
  co_await engine::Until{[] { return GsManager::IsReady(); }};
  if (!systemUI) co_return;
  if (auto* back = systemUI->Find<engine::Button>("back")) back->onClick.Add(this, [this] { OnBack(); });
  if (auto* lock = systemUI->Find<engine::Button>("lock")) lock->onClick.Add(this, [this] { OnLock(); });
  if (auto* unlock = systemUI->Find<engine::Button>("unlock")) unlock->onClick.Add(this, [this] { OnUnlock(); });
  if (auto* next = systemUI->Find<engine::Button>("next"))
    next->onClick.Add(this, [this] {
      if (SnapCarousel* s = Scroller()) s->GoToPanel(currentPage_ + 1);
    });
  if (auto* prev = systemUI->Find<engine::Button>("prev"))
    prev->onClick.Add(this, [this] {
      if (SnapCarousel* s = Scroller()) s->GoToPanel(currentPage_ - 1);
    });
  if (levelDlg) {
    levelDlg->onPlay = [this](int level) { OnLevelPlay(level); };
    levelDlg->onBack = [this] { OnLevelBack(); };
  }
  CreateLevelItems();
  if (loading) loading->FadingUnlock();
  if (trackBgm) trackBgm->Play();
}

void SingleSelectMenu::OnLevelClick(int level) {
  if (!levelDlg) return;
  levelDlg->gameObject()->SetActive(true);
  levelDlg->Display(level, PlayLevelDlg::FrameMode::Select);
}

void SingleSelectMenu::OnLevelBack() {
  if (levelDlg) levelDlg->gameObject()->SetActive(false);
}

void SingleSelectMenu::OnLevelPlay(int level) { StartRoutine(OnNextSceneProcess(level)); }

engine::Routine SingleSelectMenu::OnNextSceneProcess(int level) {
  // Saving comes first because PlayLevel leads away from this screen. On an error the level is not
  // started and the music goes on.
  co_await SaveGs({});
  if (GsManager::IsError() || !levelDlg) co_return;
  engine::Ref<TrackSoundPlayer> music = trackBgm;
  // The callback holds the music's Ref and not this menu, so it can still run if the menu has
  // gone.
  levelDlg->PlayLevel(level, [music] {
    if (music) music->Stop();
  });
}

// Calls onDone at once when nothing is dirty, and not at all after a backend error. The callers
// here pass no callback and test GsManager::IsError() after the wait instead.
engine::Routine SingleSelectMenu::SaveGs(std::function<void()> onDone) {
  if (isGsDirty) {
    GsBase::busyCount(GsBase::busyCount() + 1);
    // Cleared before the send, so a page first read while the send is under way sets it again and
    // is not lost to the next save.
    isGsDirty = false;
    if (UserManager* users = UserManager::instance()) users->Save();
    if (GsFormation* formation = GsFormation::instance()) co_await formation->SendSingleClearData();
    if (GsManager::IsError()) co_return;
    GsBase::busyCount(GsBase::busyCount() - 1);
  }
  if (onDone) onDone();
}

void SingleSelectMenu::OnBack() { StartRoutine(BackProcess()); }

engine::Routine SingleSelectMenu::BackProcess() {
  co_await SaveGs({});
  if (GsManager::IsError()) co_return;
  if (trackBgm) trackBgm->Stop();
  SceneLoader::LoadScene(SceneNames::_home);
}

void SingleSelectMenu::OnLock() { DebugSetLock(true); }
void SingleSelectMenu::OnUnlock() { DebugSetLock(false); }

void SingleSelectMenu::DebugSetLock(bool isLock) {
  if (!DebugObject::IsDebug()) {
    engine::Log::Warning("SingleSelectMenu.DebugSetLock > a development aid; refused outside debug builds");
    return;
  }
  SingleLevelData* data = Progress();
  if (!data) return;
  for (int level = 1; level <= maxLevel(); ++level) data->DebugSetLock(level, isLock);
  // Rebuilds the rows, since their lock, stars and time are set only on creation.
  CreateLevelItems();
}

void SingleSelectMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("systemUI", systemUI)("trackBgm", trackBgm)("messageDlg", messageDlg)("giftDlg", giftDlg)("purchaseSe", purchaseSe)(
      "levelDlg", levelDlg)("isGsDirty", isGsDirty);
}
