/*
 * Shows rankings as one page per mode, each cloned from a hidden template and filled when it is
 * opened. StartUp waits for the backend, wires the tabs and clones the pages, then ChangeMode
 * swaps the visible page and starts CreatePage if that page is not built yet. CreatePage fetches
 * the own score and then the top list, merges them and instantiates the rows. A season change just
 * marks the pages as not built, so a hidden page is rebuilt when it is next opened. The fetches
 * suspend, so builds of one page can overlap, and buildGeneration_ decides which of them may go
 * on.
 */
#include "game/screens/progress/ranking_menu.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_version.h"
#include "game/core/localization_string.h"
#include "game/core/rect_transform_extensions.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/screens/progress/season_select.h"

ENGINE_REGISTER_COMPONENT(RankingMenu, "RankingMenu")

namespace {
using engine::text::Format;
// Indexed by the value of Modes, so the order must match the enum. The same strings name the
// toggles under "modes" and the cloned pages.
constexpr const char* kModeToggles[] = {"point", "challenge", "event"};
constexpr int kTopCount = 100;

void SetSprite(UICollection* row, std::string_view name, const engine::Sprite& sprite) {
  if (auto* image = row->Find<engine::Image>(name)) image->sprite(sprite);
}

// An empty country code hides the flag object. A code without an icon leaves the flag visible with
// the sprite it already has.
void SetFlag(UICollection* row, const std::string& countryCode) {
  engine::SceneObject* flag = row->Find("flag");
  if (!flag) return;
  flag->SetActive(!countryCode.empty());
  if (countryCode.empty()) return;
  if (ImageAsset* icon = UserInfo::GetFlagIcon(countryCode))
    if (auto* image = flag->GetComponent<engine::Image>()) image->sprite(engine::Sprite(icon->name));
}

void SetSkinIcon(UICollection* row, const std::string& skinId) {
  auto* skin = CollectionData::instance().actorCollection.Find(skinId);
  if (skin) SetSprite(row, "icon", engine::Sprite(skin->displaySprite()));
}
}  // namespace

// ---- the merge ----

std::vector<GsRanking::Ranking> RankingMenu::MergeSelf(std::vector<GsRanking::Ranking> list,
                                                       const GsRanking::Ranking& self) {
  // The player's entry is removed first, whatever score it carries, so that inserting self below
  // cannot list the player twice.
  std::erase_if(list, [&](const GsRanking::Ranking& r) { return r.UserId == self.UserId; });
  // Relies on the list being sorted by falling score: reaching the last score means that self
  // belongs inside the list, and the search below is then sure to find a place. An empty list
  // takes the other branch, so self becomes its sole entry.
  if (!list.empty() && self.Score >= list.back().Score) {
    // Among equal scores the player comes first; ranks are then dense from 1.
    auto at = std::find_if(list.begin(), list.end(), [&](const GsRanking::Ranking& r) { return r.Score <= self.Score; });
    list.insert(at, self);
    // Equal scores share a rank and the next lower score gets the next number. With 90, 80, 50 and
    // an own score of 80, the list becomes 90, 80 (self), 80, 50 with ranks 1, 2, 2, 3.
    std::int64_t rank = 1;
    std::int64_t lowest = list.front().Score;
    for (GsRanking::Ranking& r : list) {
      if (r.Score < lowest) {
        ++rank;
        lowest = r.Score;
      }
      r.Rank = rank;
    }
  } else {
    list.push_back(self);  // below the top list: the backend's own rank stays
  }
  return list;
}

// ---- start-up ----

void RankingMenu::Start() { StartRoutine(StartUp()); }

// Runs once from Start. The fade stays locked while the backend gets ready and the pages are
// cloned, and is released just before the first page opens.
engine::Routine RankingMenu::StartUp() {
  SceneLoadingManager* fader = SceneLoadingManager::hasInstance() ? SceneLoadingManager::instance() : nullptr;
  // The wait below can outlast the loading manager, so the unlock goes through a Ref that can be
  // tested again.
  engine::Ref<SceneLoadingManager> faderRef(fader);
  if (fader) fader->FadingLock();
  co_await engine::Until{[] { return GsManager::IsReady(); }};
  if (!systemUI) {
    engine::Log::Error("RankingMenu.Start > no systemUI");
    co_return;
  }
  if (auto* back = systemUI->Find<engine::Button>("back")) back->onClick.Add(this, [this] { OnBack(); });
  systemUI->SetText("updateDate", "---");
  pageTemplate_ = engine::Ref<engine::SceneObject>(systemUI->Find("Scroll View"));
  // Both templates are objects of the scene itself. They are hidden here, and their clones are
  // switched on one by one.
  rowTemplate_ = engine::Ref<engine::SceneObject>(systemUI->Find("rankNameItem"));
  if (pageTemplate_) pageTemplate_->SetActive(false);
  if (rowTemplate_) rowTemplate_->SetActive(false);

  if (GsSchedule* schedule = GsSchedule::instance()) currentEventName = schedule->CurrentSeasonName();
  if (auto* select = systemUI->Find<SeasonSelect>("seasonSelect")) {
    seasonSelect_ = engine::Ref<SeasonSelect>(select);
    for (const std::string& key : GsVersion::displays().rankingMenu) select->AddSeason(key);
    // The key that the selector returns replaces the schedule's season, so the ranking names
    // follow the selected tab. The handler is added afterwards, which keeps this first selection
    // from reaching SeasonSelect_onChanged.
    currentEventName = select->SelectKey(currentEventName);
    select->onChanged.Add(this, &RankingMenu::SeasonSelect_onChanged);
  }

  // Both vectors get a slot for each mode, even when the event ranking is not offered, so that a
  // mode's value can serve directly as the index.
  pageList.assign(static_cast<size_t>(Modes::Count), ContentHolder{});
  buildGeneration_.assign(static_cast<size_t>(Modes::Count), 0);
  UICollection* modes = systemUI->Find<UICollection>("modes");
  for (int i = 0; i < static_cast<int>(Modes::Count); ++i) {
    const Modes mode = static_cast<Modes>(i);
    auto* toggle = modes ? modes->Find<engine::Toggle>(kModeToggles[i]) : nullptr;
    // Without a configured event ranking the tab is hidden and its slot stays without root and
    // content. ChangeMode and CreatePage test those refs before using them.
    if (mode == Modes::Event && setting().rankingEventRankName.empty()) {
      if (toggle) toggle->gameObject()->SetActive(false);
      continue;
    }
    if (toggle) {
      // The first tab is marked without a notification because the first page is opened explicitly
      // at the end of this routine.
      toggle->SetIsOnWithoutNotify(mode == Modes::SeasonPoint);
      toggle->onValueChanged.Add(this, [this, mode](bool on) { OnChangeMode(on, mode); });
    }
    if (!pageTemplate_) continue;
    engine::SceneObject* page = engine::Instantiate(pageTemplate_.get(), pageTemplate_->transform()->parent());
    page->name(kModeToggles[i]);
    page->SetActive(false);
    ContentHolder& holder = pageList[static_cast<size_t>(i)];
    holder.root = engine::Ref<engine::SceneObject>(page);
    auto* scroll = page->GetComponent<engine::ScrollRect>();
    if (scroll && scroll->content) holder.content = engine::Ref<engine::SceneObject>(scroll->content->gameObject());
  }

  if (faderRef) faderRef->FadingUnlock();
  // With -1, currentPage() returns null, so the first ChangeMode has no earlier page to hide. The
  // field's own default of 0 would name a real page.
  currentModeIdx = -1;
  ChangeMode(Modes::SeasonPoint, false);
}

// ---- modes and seasons ----

RankingMenu::ContentHolder* RankingMenu::currentPage() {
  if (currentModeIdx < 0 || currentModeIdx >= static_cast<int>(pageList.size())) return nullptr;
  return &pageList[static_cast<size_t>(currentModeIdx)];
}

// Hides the page shown so far before showing the new one, so calling it for the current mode is
// harmless: the page goes off and on again. A mode outside pageList is ignored, which also covers
// calls made before StartUp has filled the list.
void RankingMenu::ChangeMode(Modes mode, bool isForce) {
  const int idx = static_cast<int>(mode);
  if (idx < 0 || idx >= static_cast<int>(pageList.size())) return;
  if (ContentHolder* shown = currentPage())
    if (shown->root) shown->root->SetActive(false);
  currentModeIdx = idx;
  ContentHolder& page = pageList[static_cast<size_t>(idx)];
  if (page.root) page.root->SetActive(true);
  // isCreated is set at the very end of a build. Returning to a page that is still loading
  // therefore starts a second build, which overtakes the first.
  if (isForce || !page.isCreated) StartRoutine(CreatePage(idx));
}

void RankingMenu::OnChangeMode(bool isOn, Modes mode) {
  // A tab change also reports the toggle that goes off. Reacting to the one that goes on is
  // enough, since ChangeMode hides the old page itself.
  if (isOn) ChangeMode(mode, false);
}

void RankingMenu::SeasonSelect_onChanged(std::string key) {
  currentEventName = std::move(key);
  // The visible page is rebuilt at once by the ChangeMode below, the others when their tab is
  // opened. The event page is included although its ranking name does not depend on the season.
  for (ContentHolder& page : pageList) page.isCreated = false;
  ChangeMode(currentModeType(), false);
}

void RankingMenu::OnBack() {
  if (UserManager* user = UserManager::instance()) user->Save();
  if (unloader) unloader->UnloadScenes();
}

GsSetting& RankingMenu::setting() const { return GsSetting::instance(); }

std::string RankingMenu::selfUserId() const {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? gs2->userId() : std::string();
}

std::string RankingMenu::RankNameOf(Modes mode) const {
  switch (mode) {
    // The two base names are format patterns that take the season name. The event ranking's name
    // is used as it stands.
    case Modes::SeasonPoint: return Format(setting().rankingSeasonPointBaseName, currentEventName);
    case Modes::Challenge: return Format(setting().rankingChallengeBaseName, currentEventName);
    case Modes::Event: return setting().rankingEventRankName;
    default: return {};
  }
}

std::string RankingMenu::currentRankName() const { return RankNameOf(currentModeType()); }

// ---- building a page ----

engine::Routine RankingMenu::CreatePage(int modeIdx) {
  // Each build takes a new number and compares it after every fetch. If build 1 is waiting when
  // build 2 starts, the counter reads 2, so build 1 wakes, sees the difference and returns before
  // adding rows.
  const int generation = ++buildGeneration_[static_cast<size_t>(modeIdx)];
  auto overtaken = [this, modeIdx, generation] { return buildGeneration_[static_cast<size_t>(modeIdx)] != generation; };
  const Modes mode = static_cast<Modes>(modeIdx);
  const std::string rankName = RankNameOf(mode);
  {
    // The reference is confined to this block and looked up again after the fetches, so none is
    // held across a suspension.
    ContentHolder& page = pageList[static_cast<size_t>(modeIdx)];
    for (CreatedUser& u : page.createdUsers)
      if (u.ui) engine::Destroy(u.ui->gameObject());
    page.createdUsers.clear();
  }
  systemUI->SetText("updateDate", "---");

  // Stays empty if the callback delivers nothing, which is how the merge below tells a missing own
  // score. The callbacks write to locals of this coroutine, which live on while it is suspended.
  std::optional<GsRanking::SelfRankData> self;
  std::function<void(GsRanking::SelfRankData*)> onSelf = [&self](GsRanking::SelfRankData* s) {
    if (s) self = *s;
  };
  co_await GsRanking::instance().GetSelfScore(onSelf, rankName);
  if (overtaken()) co_return;
  if (self) selfRank = *self;

  // A copy of the wrapper's cached list: the cache is shared with other screens and must keep
  // the backend's entries and ranks.
  std::vector<GsRanking::Ranking> list;
  std::string updateDate;
  std::function<void(GsRanking::RankingData*)> onList = [&list, &updateDate](GsRanking::RankingData* data) {
    if (!data) return;
    list = data->rankList;
    updateDate = data->updateDateString();
  };
  // A list the wrapper cannot return (the error dialog has it) leaves the own entry alone.
  co_await GsRanking::instance().GetRanking(onList, rankName, kTopCount);
  if (overtaken()) co_return;
  if (!updateDate.empty()) systemUI->SetText("updateDate", updateDate);

  const std::string me = selfUserId();
  // Without an own score there is nothing to merge, and an entry of the player in the top list is
  // taken out too, so the page then has no own row. With a score but no list, the page holds just
  // the own entry.
  if (self && self->rankData) {
    list = MergeSelf(std::move(list), *self->rankData);
  } else {
    std::erase_if(list, [&](const GsRanking::Ranking& r) { return r.UserId == me; });
  }

  ContentHolder& page = pageList[static_cast<size_t>(modeIdx)];
  engine::Ref<engine::SceneObject> ownRow;
  if (rowTemplate_ && page.content) {
    for (const GsRanking::Ranking& entry : list) {
      // An entry without metadata gets no row, but the others keep the ranks given before, so the
      // numbers shown may skip one.
      if (entry.Metadata.empty()) continue;
      engine::SceneObject* obj = engine::Instantiate(rowTemplate_.get(), page.content->transform());
      obj->name(entry.UserId);
      obj->SetActive(true);
      auto* row = obj->GetComponent<UICollection>();
      if (!row) continue;
      const bool isSelf = entry.UserId == me;
      UpdateItem(row, entry, isSelf, mode);
      page.createdUsers.push_back({entry.UserId, engine::Ref<UICollection>(row)});
      if (isSelf) ownRow = engine::Ref<engine::SceneObject>(obj);
    }
  }
  if (ownRow) StartRoutine(ScrollToSelf(page.root, ownRow));
  // Set last, after the final suspension, so an overtaken build cannot mark the page as finished.
  page.isCreated = true;
}

// Takes refs by value because a rebuild may destroy the row during the frame of waiting.
engine::Routine RankingMenu::ScrollToSelf(engine::Ref<engine::SceneObject> page, engine::Ref<engine::SceneObject> row) {
  co_await engine::NextFrame{};  // the rows are laid out by then
  if (!page || !row) co_return;
  if (auto* scroll = page->GetComponent<engine::ScrollRect>()) ScrollRectExtension::ScrollToBeCenter(scroll, row.get());
}

void RankingMenu::UpdateItem(UICollection* row, const GsRanking::Ranking& entry, bool isSelf, Modes mode) const {
  SetSprite(row, "frame", isSelf ? myFrame : defaultFrame);
  const std::optional<GsRanking::RankingScoreMetadata> meta = GsRanking::GetMetadata(entry.Metadata);
  // The own row takes name, flag and skin from the local player data, so it shows the present
  // choice and not what was stored with the score.
  if (isSelf) {
    UserInfo* info = UserInfo::instance();
    UserItems* items = UserItems::instance();
    row->SetText("name", info ? info->displayedPlayerName() : std::string());
    SetFlag(row, info ? info->nationalFlag : std::string());
    if (items) SetSkinIcon(row, items->currentSkinId);
  } else {
    row->SetText("name", meta ? meta->displayedPlayerName() : std::string());
    SetFlag(row, meta ? meta->flag : std::string());
    if (meta) SetSkinIcon(row, meta->skinId);
  }
  row->SetText("id", "#" + UserGs2::GetDisplayUserId(entry.UserId, 8));
  // Ranks start at 1; a lower value stands for no rank and is shown as dashes.
  row->SetText("rank", entry.Rank < 1 ? std::string("---") : GsRanking::GetRankString(entry.Rank, "{0}<size=60%>{1}</size>"));
  switch (mode) {
    case Modes::SeasonPoint:
      row->SetText("point", Format("{0}<size=30> pt</size>", entry.Score));
      row->SetText("count", meta ? meta->firstCount : 0);
      break;
    case Modes::Challenge: row->SetText("point", Format("{0}<size=75%> m</size>", entry.Score)); break;
    case Modes::Event:
      row->SetText("point", Format(LocalizationString::GetText(LocalizeKey::Mission, "event_rankingValue"), entry.Score));
      break;
    default: break;
  }
  // Set for both outcomes, so the row does not depend on how the template was left.
  row->SetActive("victory", mode == Modes::SeasonPoint);
}

void RankingMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  // Pages, templates and build counters are left out because StartUp creates them afresh.
  v("systemUI", systemUI)("unloader", unloader)("defaultFrame", defaultFrame)("myFrame", myFrame)(
      "currentModeIdx", currentModeIdx)("currentEventName", currentEventName);
}
