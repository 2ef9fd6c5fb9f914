/*
 * Shows a player's social lists as tabs: StartProcess clones one scroll page per list, BuildPage
 * gets the list's ids, and AddRows turns one slice of them into rows that UpdateItem fills from
 * the profile cache. Cards that are missing go through LoadCard, which shares two flags with the
 * dialog and action routines: isUpdated marks a read in flight, isUpdatePause holds waiting reads
 * back. A clicked row leads to OpenCard, then OnPlayerInfoButtonDown, usually a question, and
 * RunAction, which makes the change through GsFriend and updates the affected rows. The pages must
 * exist before ChangePage can show one.
 */
#include "game/screens/social/friend_menu.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/room_hub/room_checker.h"
#include "game/room_hub/team_making.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/ui_button.h"

ENGINE_REGISTER_COMPONENT(FriendMenu, "FriendMenu");

namespace {
using Pages = FriendMenu::Pages;
// The order must match the values of Pages, because StartProcess casts the index to a page:
// "receive" stands at 3, which is Pages::Recv.
const char* kToggleNames[] = {"played", "friend", "send", "receive", "block"};

// The player card in a profile read's answer; none when it cannot be read.
std::optional<GsFriend::PublicProfile> CardOf(const GsJson& answer) {
  auto it = answer.find("PublicProfile");
  // The field holds JSON text inside a string, so it is parsed a second time below; a missing or
  // non-string field gives no card, and LoadCard then shows "No Data".
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return GsFriend::PublicProfileJsonToObj(it->get<std::string>());
}

// Accepts a null collection and returns null when either the named object or its UICollection is
// missing, so callers need just one test.
UICollection* SubCollection(UICollection* ui, const char* name) {
  engine::SceneObject* o = ui ? ui->Find(name) : nullptr;
  return o ? o->GetComponent<UICollection>() : nullptr;
}
}  // namespace

// ---- pages ----------------------------------------------------------------------------------------

std::vector<GsFriend::UserId> FriendMenu::GetIdsRange(const std::vector<GsFriend::UserId>& ids, int page, int maxCount,
                                                      bool& isNext) {
  // With 65 ids and 30 per page, page 2 covers 60 to 65 and has no next page, since 90 is not
  // below 65. Page 1 covers 30 to 60 and has one, since 60 is below 65.
  const std::size_t from = static_cast<std::size_t>(std::max(0, page * maxCount));
  const std::size_t to = std::min(ids.size(), static_cast<std::size_t>((page + 1) * maxCount));
  isNext = static_cast<std::size_t>((page + 1) * maxCount) < ids.size();
  // A page past the end, or an empty list, gives no ids; isNext has already been set by then.
  if (from >= to) return {};
  return {ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Null until StartProcess has built the pages, and for an index without a page such as InputID.
// The pointer goes into pageList, so it must not be kept while pages are being added.
FriendMenu::ContentHolder* FriendMenu::currentPage() {
  if (currentPageIdx < 0 || currentPageIdx >= static_cast<int>(pageList.size())) return nullptr;
  return &pageList[static_cast<std::size_t>(currentPageIdx)];
}

std::string FriendMenu::currentPageTitle() const {
  if (currentPageIdx < 0 || currentPageIdx >= static_cast<int>(pageTitleKeys.size())) return {};
  return LocalizationString::GetUIText(pageTitleKeys[static_cast<std::size_t>(currentPageIdx)]);
}

// InputID has no list behind it and gives null, so callers test the result before using it.
GsFriend::FriendData* FriendMenu::ListOf(Pages page) const {
  switch (page) {
    case Pages::Played: return GsFriend::playedPlayers();
    case Pages::Friend: return GsFriend::friendList();
    case Pages::Send: return GsFriend::sendFriendList();
    case Pages::Recv: return GsFriend::recvFriendList();
    case Pages::Block: return GsFriend::blackPlayers();
    case Pages::InputID: break;
  }
  return nullptr;
}

void FriendMenu::Start() { StartRoutine(StartProcess()); }

engine::Routine FriendMenu::StartProcess() {
  // The fade lock is taken before the wait for the backend and released once the first page has
  // been chosen, so the screen is not uncovered half set up.
  screens::FadingLockHolder fading;
  UICollection* ui = systemUI.get();
  if (!ui) co_return;
  if (!toggles) toggles = SubCollection(ui, "toggles");
  // These controls have nothing to act on until a page exists; UpdatePageButtons and
  // UpdateReloadButton bring them back.
  for (const char* name : {"next", "prev", "reload", "count"}) ui->SetActive(name, false);
  if (UICollection* t = toggles.get())
    for (const char* name : {"friend", "receive"})
      if (UICollection* marks = SubCollection(t, name)) marks->SetActive("new", false);
  fading.Take();
  // The buttons and tabs are bound after this wait, so a press cannot start a list read before the
  // backend is ready.
  engine::Until wait3{[] { return GsManager::IsReady(); }};
  co_await wait3;

  screens::BindButton(ui, "back", [this] { OnBack(); });
  screens::BindButton(ui, "next", [this] { OnNext(); });
  screens::BindButton(ui, "prev", [this] { OnPrev(); });
  screens::BindButton(ui, "reload", [this] { OnReload(); });
  if (UICollection* t = toggles.get()) {
    // The listener captures the index by value, and the cast turns it into the page that the tab
    // opens.
    for (int i = 0; i < pageNumber; ++i) {
      if (auto* toggle = t->Find<engine::Toggle>(kToggleNames[i]))
        toggle->onValueChanged.Add(this, [this, i](bool on) { OnChangePage(on, static_cast<Pages>(i)); });
    }
    screens::BindButton(t, "input", [this] { OnInputId(); });
  }
  engine::SceneObject* tpl = ui->Find("Scroll View");
  if (tpl) {
    // The scene's scroll view serves as the template alone and stays hidden; ChangePage switches
    // its copies on and off.
    tpl->SetActive(false);
    for (int i = 0; i < pageNumber; ++i) {
      engine::SceneObject* page = engine::Instantiate(tpl, tpl->transform()->parent());
      page->name("page" + std::to_string(i));
      ContentHolder holder;
      holder.root = page;
      auto* pageUI = page->GetComponent<UICollection>();
      if (engine::SceneObject* content = pageUI ? pageUI->Find("content") : nullptr) holder.content = content->transform();
      holder.pageIdx = 0;
      pageList.push_back(std::move(holder));
    }
  }
  // This must come after the pages are built, or ChangePage would find none and return. A friend
  // tab that is already on would have no change to report, so its page is opened directly;
  // otherwise switching it on lets the listener do it.
  if (auto* friendToggle = toggles ? toggles->Find<engine::Toggle>("friend") : nullptr) {
    if (friendToggle->isOn()) ChangePage(Pages::Friend);
    else friendToggle->isOn(true);
  } else {
    ChangePage(Pages::Friend);
  }
  UpdateTabMarks();
  UpdateReloadButton();
  fading.Release();
}

// Changing tabs also reports the tab that goes off; only the one that goes on may change the page.
void FriendMenu::OnChangePage(bool isOn, Pages page) {
  if (isOn) ChangePage(page);
}

// The old page is hidden before the index moves, because currentPage() follows the index. Rows of
// a page built earlier are kept, since isCreated is left as it is, and BuildPage then adds just
// the ones that are absent.
void FriendMenu::ChangePage(Pages page) {
  if (ContentHolder* shown = currentPage(); shown && shown->root) shown->root->SetActive(false);
  currentPageIdx = static_cast<int>(page);
  ContentHolder* next = currentPage();
  if (!next) return;
  if (next->root) next->root->SetActive(true);
  UpdatePageButtons(true);
  // Reload stays disabled while the list is being built; UpdateReloadButton decides its state
  // again when BuildPage ends.
  screens::SetInteractable(systemUI.get(), "reload", false);
  StartRoutine(BuildPage(currentPageIdx));
}

// Moves within the current list. Clearing isCreated makes BuildPage destroy the old slice's rows
// and scroll back to the top; without it the new rows would be added among the old ones.
void FriendMenu::OnNext() {
  ContentHolder* page = currentPage();
  if (!page || !page->isNext) return;
  ++page->pageIdx;
  page->isCreated = false;
  StartRoutine(BuildPage(currentPageIdx));
}

void FriendMenu::OnPrev() {
  ContentHolder* page = currentPage();
  if (!page || page->pageIdx <= 0) return;
  --page->pageIdx;
  page->isCreated = false;
  StartRoutine(BuildPage(currentPageIdx));
}

// Zeroes the list's update date and drops the kept id order, so the rebuild does not reuse the old
// order. The played and blocked lists have no reload, which matches the button's visibility in
// UpdateReloadButton.
void FriendMenu::OnReload() {
  const Pages page = currentPageType();
  if (page != Pages::Friend && page != Pages::Send && page != Pages::Recv) return;
  if (GsFriend::FriendData* list = ListOf(page)) list->updateDate = 0;
  if (ContentHolder* holder = currentPage()) {
    holder->isCreated = false;
    holder->idsCash.clear();
  }
  StartRoutine(BuildPage(currentPageIdx));
}

void FriendMenu::OnInputId() {
  auto* dlg = systemUI ? systemUI->Find<MessageDialog>("inputID") : nullptr;
  if (dlg) dlg->Display();
}

// Here pageIdx is the tab, while ContentHolder::pageIdx is the slice shown within that tab. The
// routine waits several times and the player can change tabs meanwhile, so it works on its own
// argument and compares it with currentPageIdx before touching the shared buttons.
engine::Routine FriendMenu::BuildPage(int pageIdx) {
  if (pageIdx < 0 || pageIdx >= static_cast<int>(pageList.size())) co_return;
  UpdatePageButtons(true);
  {
    ContentHolder& page = pageList[static_cast<std::size_t>(pageIdx)];
    if (!page.isCreated) {
      for (auto& row : page.items)
        if (row) engine::Destroy(row->gameObject());
      page.items.clear();
      // The destroyed rows get a frame to go before the scroll position is reset. The holder is
      // then looked up again by index instead of keeping a reference across the wait.
      co_await engine::NextFrame{};
      if (auto* scroll = pageList[static_cast<std::size_t>(pageIdx)].root
                             ? pageList[static_cast<std::size_t>(pageIdx)].root->GetComponent<engine::ScrollRect>()
                             : nullptr)
        scroll->verticalNormalizedPosition(1.0f);
    }
  }
  GsFriend* friends = GsFriend::instance();
  if (!friends) co_return;
  const Pages type = static_cast<Pages>(pageIdx);
  std::vector<GsFriend::UserId> ids;
  bool showNew = false;
  switch (type) {
    case Pages::Played:
      if (auto* list = GsFriend::playedPlayers()) ids = list->ids;
      break;
    case Pages::Friend: {
      // The sorted ids are kept so that the order stays the same while the player turns pages.
      // Once the list has expired they are dropped before the read, and the empty copy is filled
      // again from the fresh list below.
      if (auto* cached = GsFriend::friendList(); cached && cached->IsExpired())
        pageList[static_cast<std::size_t>(pageIdx)].idsCash.clear();
      GsFriend::ListCallback none = [](GsFriend::FriendData&) {};
      co_await friends->ListFriends(none);
      if (GsManager::IsError()) co_return;
      ContentHolder& page = pageList[static_cast<std::size_t>(pageIdx)];
      if (page.idsCash.empty())
        if (auto* list = GsFriend::friendList()) page.idsCash = list->GetSortedIds();
      ids = page.idsCash;
      showNew = true;
      break;
    }
    case Pages::Send: {
      GsFriend::ListCallback none = [](GsFriend::FriendData&) {};
      co_await friends->ListSendRequests(none);
      if (GsManager::IsError()) co_return;
      // Reversed, so the id stored last comes first: stored ids a, b, c are shown as c, b, a. The
      // received and blocked lists do the same, while the played list keeps its stored order.
      if (auto* list = GsFriend::sendFriendList()) ids.assign(list->ids.rbegin(), list->ids.rend());
      break;
    }
    case Pages::Recv: {
      GsFriend::ListCallback none = [](GsFriend::FriendData&) {};
      co_await friends->ListReceiveRequests(none);
      if (GsManager::IsError()) co_return;
      if (auto* list = GsFriend::recvFriendList()) ids.assign(list->ids.rbegin(), list->ids.rend());
      showNew = true;
      break;
    }
    case Pages::Block:
      if (auto* list = GsFriend::blackPlayers()) ids.assign(list->ids.rbegin(), list->ids.rend());
      break;
    case Pages::InputID: co_return;
  }
  ContentHolder& page = pageList[static_cast<std::size_t>(pageIdx)];
  AddRows(page, ids, showNew);
  if (type == Pages::Friend || type == Pages::Recv) {
    UpdateTabMarks();
    // Building a list that has new entries only notes that they were seen. The marks themselves
    // are reset in LeaveProcess, so they stay visible for the rest of the visit.
    if (GsFriend::FriendData* list = ListOf(type); list && list->IsNew()) {
      if (type == Pages::Friend) isResetFriend = true;
      else isResetRecv = true;
    }
  }
  page.isCreated = true;
  // A build that ends after the player has moved to another tab must not set the buttons, which
  // belong to the tab now shown.
  if (pageIdx == currentPageIdx) {
    UpdatePageButtons(false);
    UpdateReloadButton();
  }
}

// Adds the rows of the current slice that are not there yet, and records isNext and pageCount for
// UpdatePageButtons. Rows already present are left alone, so running it again after a removal
// fills just the gap.
void FriendMenu::AddRows(ContentHolder& page, const std::vector<GsFriend::UserId>& ids, bool showNew) {
  bool isNext = false;
  const std::vector<GsFriend::UserId> shown = GetIdsRange(ids, page.pageIdx, friendDisplayCount, isNext);
  page.isNext = isNext;
  // Rounds up, and an empty list still counts as one page: 61 ids give 90 / 30 = 3 pages, 60 give
  // 89 / 30 = 2, and 0 give 0, raised to 1.
  page.pageCount = std::max(1, static_cast<int>((ids.size() + friendDisplayCount - 1) / friendDisplayCount));
  engine::SceneObject* tpl = systemUI ? systemUI->Find("userInfoItem") : nullptr;
  if (!tpl || !page.content) return;
  // Drops references whose row is gone, so that they do not count as rows when RemoveFromPage
  // checks for an empty page.
  page.items.erase(std::remove_if(page.items.begin(), page.items.end(), [](const auto& r) { return !r; }),
                   page.items.end());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::string& userId = shown[i].value();
    auto existing = std::find_if(page.items.begin(), page.items.end(),
                                 [&](const auto& r) { return r && r->gameObject()->name() == userId; });
    if (existing != page.items.end()) continue;
    engine::SceneObject* o = engine::Instantiate(tpl, page.content.get());
    // The object's name is the row's key: the duplicate check above, StartCardLoad, OnClickItem
    // and the refresh methods all read the user id from it. It must be set before UpdateItem,
    // which may start a load.
    o->name(userId);
    o->SetActive(true);
    o->transform()->SetSiblingIndex(static_cast<int>(i));
    auto* row = o->GetComponent<UICollection>();
    if (!row) continue;
    if (auto* button = o->GetComponent<UIButton>()) {
      // The handler holds a Ref rather than the bare pointer and tests it at the click, as the row
      // may have been destroyed by then.
      engine::Ref<UICollection> rowRef(row);
      button->onClicked = [this, rowRef] {
        if (rowRef) OnClickItem(rowRef.get());
      };
    }
    UpdateItem(row, userId, showNew, true);
    page.items.emplace_back(row);
  }
}

// ---- rows and cards -----------------------------------------------------------------------------

void FriendMenu::UpdateItem(UICollection* row, const std::string& userId, bool showNew, bool startLoad) {
  if (!row) return;
  const GsFriend::UserProfile* cached = GsFriend::GetCashProfile(userId);
  const bool valid = cached && cached->profile.IsValid();
  UICollection* state = SubCollection(row, "state");
  if (valid) {
    const GsFriend::PublicProfile& card = cached->profile;
    // Another player's name is shown as typed: no rich-text styling of the list.
    row->SetText("name", screens::PlayerText(card.playerName));
    const std::string icon = card.skinIcon();
    if (auto* image = row->Find<engine::Image>("icon")) image->sprite(engine::Sprite(icon));
    row->SetActive("iconFrame", !icon.empty());
    row->SetText("days", DateString::GetTimeSpanString(TimeSpan::FromMilliseconds(card.lastSpan().count())));
    row->SetText("lv", engine::text::Format("<size=30>Lv</size> {0}", card.level));
    ImageAsset* flagIcon = card.flagIcon();
    // A flag without an icon gets an empty sprite, so a card that is filled again for another
    // player does not keep the earlier flag.
    if (auto* flag = row->Find<engine::Image>("flag")) flag->sprite(flagIcon ? engine::Sprite(flagIcon->name) : engine::Sprite());
    row->SetActive("flag", !card.flag.empty());
    for (const char* name : {"name", "days", "lifeline", "lv"}) row->SetActive(name, true);
    row->SetActive("loading", false);
    row->SetActive("new", showNew && cached->isNew);
    if (state) {
      const bool isFriend = cached->IsFriend();
      state->SetActive("friend", isFriend);
      // Friend, received and sent exclude each other in that order: a player who has both sent and
      // been sent a request shows "recv" alone. "block" is independent and can appear beside any
      // of them.
      state->SetActive("recv", !isFriend && cached->IsRecvRequested());
      state->SetActive("send", !isFriend && !cached->IsRecvRequested() && cached->IsSendRequested());
      state->SetActive("block", cached->IsBlocked());
    }
    // An expired card is read again here for friends alone; for other players the refresh waits
    // until OpenCard.
    if (startLoad && cached->IsFriend() && cached->IsExpired()) StartCardLoad(row);
  } else {
    for (const char* name : {"iconFrame", "name", "days", "flag", "lifeline", "lv", "new"}) row->SetActive(name, false);
    row->SetActive("loading", true);
    // Clears the "No Data" text that an earlier failed read may have left.
    row->SetText("loading", "");
    if (state) state->SetActiveObjects(false);
    if (startLoad) StartCardLoad(row);
  }
  row->SetText("id", "#" + UserGs2::GetDisplayUserId(userId, 8));
  UpdatePartyMark(row, userId);
}

void FriendMenu::UpdatePartyMark(UICollection* row, const std::string& userId) {
  Project::Networking::TeamMaking* party = Project::Networking::TeamMaking::instance();
  if (row) row->SetActive("party", party && party->IsInvited(userId));
}

// Takes the id from the object's name, so it suits rows made by AddRows and not the card inside
// the dialog.
void FriendMenu::StartCardLoad(UICollection* row) {
  if (!row) return;
  StartRoutine(LoadCard(row->gameObject()->name(), engine::Ref<UICollection>(row)));
}

// Every waiting row runs its own copy of this routine, polling once a frame until no read is in
// flight, no pause is set and the tab it started on is shown. Loads of a hidden tab thus stay
// pending and go on when the player returns. A row that is destroyed ends its load.
engine::Routine FriendMenu::LoadCard(std::string userId, engine::Ref<UICollection> row) {
  const int startPage = currentPageIdx;
  while (isUpdated || isUpdatePause || currentPageIdx != startPage || !row) {
    // Only the load that set the in-flight mark clears it: a waiting load that gives up
    // leaves it to that one, so two reads never run at once.
    if (GsManager::IsError() || !row) co_return;
    co_await engine::NextFrame{};
  }
  // No wait stands between the loop's last test and this mark, so a second load cannot slip in.
  isUpdated = true;
  GsFriend* friends = GsFriend::instance();
  if (friends) {
    auto answer = std::make_shared<GsJson>();
    std::function<void(const GsJson&)> onResult = [answer](const GsJson& item) { *answer = item; };
    co_await friends->GetPublicProfile(onResult, userId);
    const std::optional<GsFriend::PublicProfile> card = CardOf(*answer);
    if (!GsManager::IsError() && row) {
      if (!card) {
        row->SetText("loading", "No Data");
      } else {
        // The cache must be written first, because UpdateItem reads the card from there and not
        // from the answer.
        GsFriend::SetCashProfile(userId, *card);
        UpdateItem(row.get(), userId, currentPageType() == Pages::Friend || currentPageType() == Pages::Recv, false);
      }
    }
  }
  // The mark stays set during this rest, which spaces the reads out: with 0.5 seconds between
  // them, the last of 30 missing cards starts at least 14.5 seconds after the first.
  co_await engine::Seconds{cardLoadRest};
  isUpdated = false;
}

void FriendMenu::OnClickItem(UICollection* row) {
  if (!row || leaving_) return;
  StartRoutine(OpenCard(row->gameObject()->name(), engine::Ref<UICollection>(row), currentPageIdx));
}

// Shows the card dialog with the buttons that fit the player's relation. A missing or expired
// profile is read first; an NPC's cached profile is used as it is, even when expired.
engine::Routine FriendMenu::OpenCard(std::string userId, engine::Ref<UICollection> row, int pageIdx) {
  auto* dlg = systemUI ? systemUI->Find<MessageDialog>("playerInfo") : nullptr;
  if (!dlg) co_return;
  GsFriend::UserProfile* cached = GsFriend::GetCashProfile(userId);
  if ((!cached || cached->IsExpired()) && !(cached && cached->IsNpc())) {
    GsManager* m = GsManager::instance();
    if (!m) co_return;
    m->busyCount(m->busyCount() + 1);
    // The pause keeps waiting row loads from starting, then the wait lets the one in flight
    // finish, including its rest. Without both, this read could overlap a row's read.
    isUpdatePause = true;
    engine::While wait4{[this] { return isUpdated; }};
    co_await wait4;
    auto answer = std::make_shared<GsJson>();
    std::function<void(const GsJson&)> onResult = [answer](const GsJson& item) { *answer = item; };
    co_await GsFriend::instance()->GetPublicProfile(onResult, userId);
    isUpdatePause = false;
    if (GsManager::IsError()) co_return;
    if (auto card = CardOf(*answer)) GsFriend::SetCashProfile(userId, *card);
    if (row) UpdateItem(row.get(), userId, false, false);
    if (GsManager* after = GsManager::instance()) after->busyCount(after->busyCount() - 1);
    // Fetched again, because the pointer from before the read may be null where an entry now
    // exists.
    cached = GsFriend::GetCashProfile(userId);
  }
  UICollection* card = SubCollection(dlg, "userInfoItem");
  // No load is started from here: the dialog's card is not named after the user, so StartCardLoad
  // would read the wrong id.
  UpdateItem(card, userId, false, false);

  const bool npc = cached && cached->IsNpc();
  const bool isFriend = cached && cached->IsFriend();
  const bool sent = cached && cached->IsSendRequested();
  const bool recv = cached && cached->IsRecvRequested();
  const bool blocked = cached && cached->IsBlocked();
  Pages page = static_cast<Pages>(pageIdx);
  // A friend gets the friend buttons whichever list the row came from, so a friend opened from the
  // played list can be invited but not sent a request.
  if (isFriend) page = Pages::Friend;
  std::vector<std::string> buttons;
  std::vector<std::string> enabled;
  switch (page) {
    case Pages::Played:
      buttons = {"request", "block", "delete"};
      if (!npc && !sent && !recv && !isFriend && !blocked) enabled.push_back("request");
      if (!npc && !blocked && !isFriend && !sent) enabled.push_back("block");
      enabled.push_back("delete");
      break;
    case Pages::Friend: {
      buttons = {"invite", "delete", "back"};
      enabled = {"delete", "back"};
      Project::Networking::TeamMaking* party = Project::Networking::TeamMaking::instance();
      const bool invited = party && party->IsInvited(userId);
      Project::Networking::LobbyMainConnect* hub = party ? party->lobby() : nullptr;
      const bool entered = inRoom() && hub && hub->IsEntry(userId);
      // With the party full, the button still works for a player already invited, because there it
      // cancels the invitation. A player who has already entered the room can be neither invited
      // nor cancelled.
      if (party && (invited || !party->IsMaxInvite()) && !entered) enabled.push_back("invite");
      dlg->SetButtonTextKey("invite", invited ? "cancel" : "inviteParty");
      break;
    }
    case Pages::Recv:
      buttons = {"accept", "reject", "block"};
      enabled = buttons;
      break;
    default:
      buttons = {"delete", "back"};
      enabled = buttons;
      break;
  }
  dlg->SetActiveButtons(buttons);
  // Buttons that do not apply stay visible but cannot be pressed: for an NPC in the played list,
  // "delete" is the one left enabled.
  for (const auto& b : buttons)
    if (engine::Button* button = dlg->GetButton(b))
      button->interactable(std::find(enabled.begin(), enabled.end(), b) != enabled.end());
  const int actionPage = static_cast<int>(page);
  dlg->Display([this, userId, actionPage, pageIdx](const std::string& button) {
    (void)pageIdx;
    OnPlayerInfoButtonDown(button, userId, actionPage);
  });
}

// Runs onYes for "yes" alone; "no" does nothing more. Without a message dialog the action is not
// run at all.
void FriendMenu::Confirm(const std::string& text, std::function<void()> onYes) {
  if (!messageDlg) return;
  messageDlg->message(text);
  messageDlg->SetActiveButtons({"yes", "no"});
  messageDlg->Display([onYes](const std::string& button) {
    if (button == "yes" && onYes) onYes();
  });
}

void FriendMenu::Notice(const std::string& text) {
  if (!messageDlg) return;
  messageDlg->message(text);
  messageDlg->SetActiveButtons({"ok"});
  messageDlg->Display();
}

// Checks the caps before asking, so the player is not asked to confirm something that cannot be
// done. "back" matches no branch and starts nothing.
void FriendMenu::OnPlayerInfoButtonDown(const std::string& button, const std::string& userId, int pageIdx) {
  auto start = [this, button, userId, pageIdx] { StartRoutine(RunAction(button, userId, pageIdx)); };
  if (button == "request") {
    if (GsFriend::IsFriendCap()) return Notice(LocalizationString::GetUIText("friendCapOverMsg"));
    Confirm(LocalizationString::GetUIText("sendReqMsg"), start);
  } else if (button == "accept") {
    if (GsFriend::IsFriendCap()) return Notice(LocalizationString::GetUIText("friendCapOverMsg"));
    Confirm(LocalizationString::GetUIText("acceptMsg"), start);
  } else if (button == "reject") {
    Confirm(LocalizationString::GetUIText("rejectMsg"), start);
  } else if (button == "block") {
    if (GsFriend::IsBlackCap()) return Notice(LocalizationString::GetUIText("friendCapOverMsg"));
    Confirm(LocalizationString::GetUIText("blockMsg"), start);
  } else if (button == "delete") {
    Confirm(engine::text::Format(LocalizationString::GetUIText("deleteListMsg"), currentPageTitle()), start);
  } else if (button == "invite") {
    Project::Networking::TeamMaking* party = Project::Networking::TeamMaking::instance();
    // Cancelling an invitation starts without a question; sending one asks first.
    if (party && party->IsInvited(userId)) return start();
    Confirm(LocalizationString::GetUIText("invitePartyMsg"), start);
  }
}

// Carries out a confirmed action in three stages: hold the card reads back, make the change
// through GsFriend, then bring the rows, marks and kept ids in line. The rows are changed only
// when the backend reports no error.
engine::Routine FriendMenu::RunAction(std::string button, std::string userId, int pageIdx) {
  GsManager* m = GsManager::instance();
  GsFriend* friends = GsFriend::instance();
  if (!m || !friends) co_return;
  m->busyCount(m->busyCount() + 1);
  isUpdatePause = true;
  engine::While wait5{[this] { return isUpdated; }};
  co_await wait5;
  auto result = std::make_shared<std::string>();
  GsFriend::TextCallback onResult = [result](const std::string& r) { *result = r; };
  const Pages page = static_cast<Pages>(pageIdx);
  if (button == "request") {
    co_await friends->SendRequest(onResult, userId);
  } else if (button == "accept") {
    // If the player has also sent a request to this user, that one is withdrawn before the other's
    // is accepted; an error there stops the accept.
    if (const GsFriend::UserProfile* c = GsFriend::GetCashProfile(userId); c && c->IsSendRequested())
      co_await friends->DeleteRequest(userId);
    if (!GsManager::IsError()) co_await friends->Accept(onResult, userId);
  } else if (button == "reject") {
    co_await friends->Reject(userId);
  } else if (button == "block") {
    // A pending request from this user is rejected before the user is blocked, and a failed
    // rejection stops the block.
    if (const GsFriend::UserProfile* c = GsFriend::GetCashProfile(userId); c && c->IsRecvRequested())
      co_await friends->Reject(userId);
    if (!GsManager::IsError()) co_await friends->RegisterBlackList(userId);
  } else if (button == "delete") {
    // What is deleted depends on the tab shown, not on the dialog's buttons: a friend opened from
    // the played list is removed from the played list and stays a friend. The question names the
    // same list, through currentPageTitle().
    switch (static_cast<Pages>(currentPageIdx)) {
      case Pages::Played: friends->DeletePlayedPlayer(userId); break;
      case Pages::Friend: co_await friends->DeleteFriend(userId); break;
      case Pages::Send: co_await friends->DeleteRequest(userId); break;
      case Pages::Block: co_await friends->UnregisterBlackList(userId); break;
      default: break;
    }
  } else if (button == "invite") {
    co_await InviteOrCancel(userId);
  }
  isUpdatePause = false;
  // The party mark tells the truth whatever the invitation's outcome.
  if (button == "invite") RefreshPartyMarks(userId);
  if (GsManager::IsError()) co_return;
  if (button == "request") {
    RefreshPlayedRow(userId);
  } else if (button == "accept") {
    if (*result == "success") {
      // Clearing the kept ids makes the next build of the friend page take the sorted list again,
      // with the new friend in it.
      pageList[static_cast<std::size_t>(Pages::Friend)].idsCash.clear();
      RemoveFromPage(Pages::Send, userId);
      RemoveFromPage(Pages::Recv, userId);
    } else if (*result == "notFound") {
      RemoveFromPage(Pages::Recv, userId);
      Notice(LocalizationString::GetUIText("fiendNotFound"));
    }
    RefreshPlayedRow(userId);
    UpdateTabMarks();
  } else if (button == "reject" || button == "block") {
    RemoveFromPage(Pages::Recv, userId);
    RefreshPlayedRow(userId);
  } else if (button == "delete") {
    // This must come before RemoveFromPage, whose rebuild would otherwise find the deleted id
    // among the kept ones and add its row again.
    if (static_cast<Pages>(currentPageIdx) == Pages::Friend) pageList[static_cast<std::size_t>(Pages::Friend)].idsCash.clear();
    RefreshPlayedRow(userId);
    RemoveFromPage(static_cast<Pages>(currentPageIdx), userId);
  }
  (void)page;
  if (GsManager* after = GsManager::instance()) after->busyCount(after->busyCount() - 1);
  co_await engine::NextFrame{};
}

// Works as a switch: a player already invited has the invitation cancelled, any other is invited.
// Room checking is stopped first, and the invitation waits until the checker reports that it has
// stopped.
engine::Routine FriendMenu::InviteOrCancel(std::string userId) {
  using Project::Networking::TeamMaking;
  TeamMaking* party = TeamMaking::instance();
  if (!party) {
    engine::Log::Warning("FriendMenu.InviteOrCancel > no party on this screen");
    co_return;
  }
  if (party->IsInvited(userId)) {
    co_await party->CancelInvite(userId);
    co_return;
  }
  if (auto* checker = Project::Networking::RoomChecker::instance()) {
    auto stopped = std::make_shared<bool>(false);
    checker->StopChecking([stopped] { *stopped = true; });
    while (!*stopped) co_await engine::NextFrame{};
  }
  // The invitation lasts as long as the party still waits for its friends.
  const auto seconds = static_cast<std::int64_t>(party->currentMatchingTimer());
  // The server time is in milliseconds and the timer in seconds, hence the factor: with 90 seconds
  // left, the invitation ends 90000 after now.
  co_await party->InviteParty(userId, DateString::NowServerTime() + seconds * 1000);
}

// One player can have a row on several pages, so all of them are searched, and the dialog's card
// is updated too.
void FriendMenu::RefreshPartyMarks(const std::string& userId) {
  for (auto& holder : pageList)
    for (auto& row : holder.items)
      if (row && row->gameObject()->name() == userId) UpdatePartyMark(row.get(), userId);
  if (auto* dlg = systemUI ? systemUI->Find<MessageDialog>("playerInfo") : nullptr)
    UpdatePartyMark(SubCollection(dlg, "userInfoItem"), userId);
}

// The played list can hold the same player as the list just changed, so its row needs the new
// relation even when another tab is shown. No load is started; the row is redrawn from the cache.
void FriendMenu::RefreshPlayedRow(const std::string& userId) {
  if (pageList.empty()) return;
  for (auto& row : pageList[static_cast<std::size_t>(Pages::Played)].items)
    if (row && row->gameObject()->name() == userId) UpdateItem(row.get(), userId, false, false);
}

// Takes the row away and then rebuilds the shown tab. The rows that stay are kept, and AddRows
// fills the free place with the id that has moved up into the slice.
void FriendMenu::RemoveFromPage(Pages page, const std::string& userId) {
  const auto index = static_cast<std::size_t>(page);
  if (index >= pageList.size()) return;
  ContentHolder& holder = pageList[index];
  for (auto it = holder.items.begin(); it != holder.items.end(); ++it) {
    if (*it && (*it)->gameObject()->name() == userId) {
      engine::Destroy((*it)->gameObject());
      holder.items.erase(it);
      // The erase invalidates the iterator, so the loop has to end here.
      break;
    }
  }
  // When the last row of a later page goes, the list steps back one page: removing the single row
  // of page 3 shows page 2, with its rows built anew.
  if (holder.items.empty() && holder.pageIdx > 0) {
    --holder.pageIdx;
    holder.isCreated = false;
  }
  StartRoutine(BuildPage(currentPageIdx));
}

// ---- buttons, marks and leaving -----------------------------------------------------------------

void FriendMenu::UpdatePageButtons(bool building) {
  UICollection* ui = systemUI.get();
  ContentHolder* page = currentPage();
  if (!ui || !page) return;
  ui->SetActive("next", true);
  ui->SetActive("prev", true);
  ui->SetActive("count", true);
  screens::SetInteractable(ui, "next", !building && page->isNext);
  screens::SetInteractable(ui, "prev", !building && page->pageIdx > 0);
  ui->SetText("count", engine::text::Format("{0}/{1}", page->pageIdx + 1, page->pageCount));
}

void FriendMenu::UpdateTabMarks() {
  if (UICollection* t = toggles.get()) {
    if (UICollection* marks = SubCollection(t, "friend"))
      marks->SetActive("new", GsFriend::friendList() && GsFriend::friendList()->IsNew());
    if (UICollection* marks = SubCollection(t, "receive"))
      marks->SetActive("new", GsFriend::recvFriendList() && GsFriend::recvFriendList()->IsNew());
  }
}

// Offers reload for the three lists that OnReload handles. While the list is still too fresh the
// button is disabled and one timer is started; the check for a running timer keeps repeated calls
// from stacking more.
void FriendMenu::UpdateReloadButton() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  const Pages page = currentPageType();
  const bool shown = page == Pages::Friend || page == Pages::Send || page == Pages::Recv;
  ui->SetActive("reload", shown);
  if (!shown) return;
  GsFriend::FriendData* list = ListOf(page);
  const bool ready = !list || list->IsReloadExpired();
  screens::SetInteractable(ui, "reload", ready);
  if (!ready && !reloadRoutine_.running()) reloadRoutine_ = StartRoutine(ReloadButtonProcess());
}

engine::Routine FriendMenu::ReloadButtonProcess() {
  GsFriend::FriendData* list = ListOf(currentPageType());
  // The floor of 0.1 seconds keeps a remaining time of zero or less from restarting the timer
  // without a pause.
  const double wait = std::max(0.1, list ? list->nextReloadSeconds() : 0.1);
  co_await engine::Seconds{static_cast<float>(wait)};
  // The handle is cleared first, so that UpdateReloadButton can start another wait if the tab
  // shown by now is not ready either.
  reloadRoutine_ = {};
  UpdateReloadButton();
}

// leaving_ makes a second press do nothing and also stops OnClickItem from opening cards. The
// pause is not lifted again, so no waiting card load starts during the exit.
void FriendMenu::OnBack() {
  if (leaving_) return;
  leaving_ = true;
  isUpdatePause = true;
  StartRoutine(LeaveProcess());
}

// Waits for the card read in flight before the scene is unloaded, then resets the new marks of
// just those lists that were built while they had some.
engine::Routine FriendMenu::LeaveProcess() {
  engine::While wait6{[this] { return isUpdated; }};
  co_await wait6;
  if (isResetFriend)
    if (auto* list = GsFriend::friendList()) list->ResetNew();
  if (isResetRecv)
    if (auto* list = GsFriend::recvFriendList()) list->ResetNew();
  if (UserManager* m = UserManager::instance()) m->Save();
  if (unloader) unloader->UnloadScenes();
}

// Visits the base class's fields and the four scene references; the page state is built at run
// time by StartProcess and is not visited.
void FriendMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("systemUI", systemUI);
  v("unloader", unloader);
  v("messageDlg", messageDlg);
  v("toggles", toggles);
}
