/*
 * Drives the home screen's notice marks and a few small widgets that depend on backend state. The
 * mission, mail, friend and flag displays share one pattern: a routine subscribes to change
 * events, the callbacks merely set isDirty, and Update redraws the mark once the backend is ready.
 * Their OnDestroy removes the subscriptions, because the callbacks capture the display itself. The
 * showcase, game mode and gem button displays subscribe to nothing: they wait for the backend, set
 * themselves up once and are done.
 */
#include "game/screens/home/notice_displays.h"

#include "engine/core/component_registry.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/services/gs_inbox.h"
#include "game/backend/core/gs_mission.h"
#include "game/backend/services/gs_showcase.h"
#include "game/network/ingame_mode.h"
#include "game/presentation/ui_button.h"

ENGINE_REGISTER_COMPONENT(MissionNoticeDisplay, "MissionNoticeDisplay");
ENGINE_REGISTER_COMPONENT(MailNoticeDisplay, "MailNoticeDisplay");
ENGINE_REGISTER_COMPONENT(FriendNoticeDisplay, "FriendNoticeDisplay");
ENGINE_REGISTER_COMPONENT(FlagNoticeDisplay, "FlagNoticeDisplay");
ENGINE_REGISTER_COMPONENT(ShowcaseNoticeDisplay, "ShowcaseNoticeDisplay");
ENGINE_REGISTER_COMPONENT(GameModeDisplay, "GameModeDisplay");
ENGINE_REGISTER_COMPONENT(GemButtonDisplay, "GemButtonDisplay");

namespace {
// Marks are optional in the scene, so an unlinked one is skipped.
void Show(const engine::Ref<engine::SceneObject>& mark, bool show) {
  if (mark) mark->SetActive(show);
}
engine::Until Ready() {
  return engine::Until{[] { return GsManager::IsReady(); }};
}
}  // namespace

// ---- MissionNoticeDisplay -------------------------------------------------------------------------

bool MissionNoticeDisplay::IsNotice() {
  // The first group with a count above zero settles the answer, and a group that isn't found adds
  // nothing. With counts of 0 and 2 in the first two groups, the third isn't looked at.
  GsMission& missions = GsMission::instance();
  for (const char* group : {GsSetting::missionGroupName_Achievements, GsSetting::missionGroupName_DailyMission,
                            GsSetting::missionGroupName_DailyActivity})
    if (const GsMission::GroupInfo* g = missions.GetGroup(group); g && g->GetComplatedCount() > 0) return true;
  return false;
}

void MissionNoticeDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine MissionNoticeDisplay::StartProcess() {
  // Waits one frame at most, not until the backend is ready. The first drawing still comes at the
  // right time, because isDirty stays set until Update finds the backend ready.
  if (!GsManager::IsReady()) co_await engine::NextFrame{};
  GsMission& missions = GsMission::instance();
  missions.onTaskComplated.Add(this, [this](GsMission::TaskInfo&) { isDirty = true; });
  // Receiving a reward can change the completed count just as finishing a task can, so both events
  // ask for a redraw.
  missions.onTaskReceiveRewards.Add(this, [this](GsMission::TaskInfo&) { isDirty = true; });
  subscribed = true;
  isDirty = true;
}

void MissionNoticeDisplay::Update() {
  if (!isDirty || !GsManager::IsReady()) return;
  // Cleared before the redraw, so a change reported during it is kept for the next frame. Several
  // events within one frame cost a single redraw.
  isDirty = false;
  Show(noticeImage, IsNotice());
}

void MissionNoticeDisplay::OnDestroy() {
  // A display destroyed before its routine subscribed has nothing to remove, and without a manager
  // the mission service isn't touched.
  if (!subscribed || !GsManager::instance()) return;
  GsMission& missions = GsMission::instance();
  missions.onTaskComplated.RemoveAll(this);
  missions.onTaskReceiveRewards.RemoveAll(this);
}

void MissionNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("noticeImage", noticeImage);
}

// ---- MailNoticeDisplay ----------------------------------------------------------------------------

bool MailNoticeDisplay::IsNotice() const {
  const GsInbox::GlobalMailData* global = GsInbox::globalMail();
  const GsInbox::PersonalMailData* personal = GsInbox::personalMail();
  // Mail data that isn't there counts as nothing new. If just the personal mail is new, a Global
  // display stays dark while Personal and All light up.
  const bool globalNew = global && global->IsNew();
  const bool personalNew = personal && personal->IsNew();
  switch (mailType) {
    case MailType::Global: return globalNew;
    case MailType::Personal: return personalNew;
    case MailType::All: break;
  }
  return globalNew || personalNew;
}

void MailNoticeDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine MailNoticeDisplay::StartProcess() {
  engine::Until ready1 = Ready();
  co_await ready1;
  // The inbox can be absent even now. The mark is then still drawn once below, but no event will
  // refresh it.
  if (GsInbox* inbox = GsInbox::instance()) {
    inbox->onMailReaded.Add(this, [this] { isDirty = true; });
    subscribed = true;
  }
  Show(image, IsNotice());
}

void MailNoticeDisplay::Update() {
  if (!isDirty || !GsManager::IsReady()) return;
  isDirty = false;
  Show(image, IsNotice());
}

void MailNoticeDisplay::OnDestroy() {
  if (subscribed)
    if (GsInbox* inbox = GsInbox::instance()) inbox->onMailReaded.RemoveAll(this);
}

void MailNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("image", image);
  v("mailType", mailType);
}

// ---- FriendNoticeDisplay --------------------------------------------------------------------------

bool FriendNoticeDisplay::IsNotice() {
  const GsFriend::FriendData* recv = GsFriend::recvFriendList();
  const GsFriend::FriendData* friends = GsFriend::friendList();
  // Either list is enough to light the mark: the received one or the friend list itself.
  return (recv && recv->IsNew()) || (friends && friends->IsNew());
}

void FriendNoticeDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine FriendNoticeDisplay::StartProcess() {
  engine::Until ready2 = Ready();
  co_await ready2;
  // Both lists get the same callback under this display as owner, so one RemoveAll per list undoes
  // it.
  for (GsFriend::FriendData* list : {GsFriend::recvFriendList(), GsFriend::friendList()})
    if (list) list->onUpdateList.Add(this, [this] { isDirty = true; });
  subscribed = true;
  Show(image, IsNotice());
}

void FriendNoticeDisplay::Update() {
  if (!isDirty || !GsManager::IsReady()) return;
  isDirty = false;
  Show(image, IsNotice());
}

void FriendNoticeDisplay::OnDestroy() {
  if (!subscribed || !GsManager::instance()) return;
  for (GsFriend::FriendData* list : {GsFriend::recvFriendList(), GsFriend::friendList()})
    if (list) list->onUpdateList.RemoveAll(this);
}

void FriendNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("image", image);
}

// ---- FlagNoticeDisplay ----------------------------------------------------------------------------

void FlagNoticeDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine FlagNoticeDisplay::StartProcess() {
  if (!GsManager::IsReady()) co_await engine::NextFrame{};
  if (flag) flag->onComplated.Add(this, [this] { isDirty = true; });
  isDirty = true;
}

void FlagNoticeDisplay::Update() {
  // Without a linked flag the mark keeps the state the scene gave it.
  if (!isDirty || !GsManager::IsReady() || !flag) return;
  isDirty = false;
  // Inverted on purpose: the mark shows while the flag is still open and goes out once it is
  // completed.
  Show(noticeImage, !flag->IsComplated());
}

void FlagNoticeDisplay::OnDestroy() {
  if (flag) flag->onComplated.RemoveAll(this);
}

void FlagNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("flag", flag);
  v("noticeImage", noticeImage);
}

// ---- ShowcaseNoticeDisplay, GameModeDisplay, GemButtonDisplay ------------------------------------

void ShowcaseNoticeDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine ShowcaseNoticeDisplay::StartProcess() {
  engine::Until ready3 = Ready();
  co_await ready3;
  GsShowcase* showcase = GsManager::instance() ? GsManager::instance()->showcase : nullptr;
  // Checked a single time, so later showcase changes don't reach this mark. A missing manager or
  // showcase hides it.
  Show(image, showcase && showcase->IsNewShowcases(showcaseType));
}

void ShowcaseNoticeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("showcaseType", showcaseType);
  v("image", image);
}

void GameModeDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine GameModeDisplay::StartProcess() {
  engine::Until ready4 = Ready();
  co_await ready4;
  // Passes a text key rather than finished text, for the mode that is set when the backend becomes
  // ready. A later mode change isn't followed here.
  if (ui) ui->SetTextKey("name", IngameConfig::GetGameModeNameKey(IngameConfig::gameMode));
}

void GameModeDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui);
}

void GemButtonDisplay::Start() { StartRoutine(StartProcess()); }

engine::Routine GemButtonDisplay::StartProcess() {
  engine::Until ready5 = Ready();
  co_await ready5;
  auto* button = GetComponent<UIButton>();
  if (!button) co_return;
  if (!gemMenuLoader) {
    // With no menu to open, the button is disabled instead of being left to do nothing when
    // clicked.
    button->enabled(false);
    co_return;
  }
  // The handler holds its own copy of the reference, so it doesn't depend on this display, and it
  // tests the loader again at each click.
  engine::Ref<SceneLoader> loader = gemMenuLoader;
  button->onClicked = [loader] {
    if (loader) loader->LoadScenes();
  };
}

void GemButtonDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("gemMenuLoader", gemMenuLoader);
}
