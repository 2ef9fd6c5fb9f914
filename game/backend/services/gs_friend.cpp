/*
 * Keeps local copies of the player's friends, friend requests, blocked and recently played
 * players, and of their cards, and keeps them in step with the friend service. An edit goes to the
 * service first and reaches the cached list once the answer is in. New requests, withdrawn
 * requests and acceptances are also pushed to the other player, whose OnPushNotification makes the
 * matching change there. List reads answer from the cache until it expires. Initalize ties this
 * together at load: own card, expiry dates, received requests, friends, blocks, and then
 * notifications.
 */
#include "game/backend/services/gs_friend.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_account.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/core/gs_busy_call.h"
#include "game/backend/core/gs_experience.h"
#include "game/core/date_string.h"
#include "game/playerdata/actor_obj.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_items.h"

namespace {

using GsBusyCall::Arg;
using GsBusyCall::Items;
using GsBusyCall::Text;

std::int64_t Now() { return DateString::NowServerTime(); }

// FriendData's Add, Remove and UpdateList leave marking the list change to their caller, while
// ResetNew and ClearEmpty call this themselves.
void MarkGs2() {
  if (UserGs2* g = UserGs2::instance()) g->SetDirty();
}

// A missing list holds nobody, so without a UserGs2 record the membership questions all answer
// false.
bool ListHolds(const GsFriend::FriendData* list, const std::string& userId) { return list && list->Contains(userId); }

// The ids of a request list answer: the targets of sent requests, the senders of received ones.
std::vector<std::string> IdsOf(const GsJson& answer, const char* key) {
  std::vector<std::string> out;
  for (const auto& item : Items(answer)) out.push_back(Text(item, key));
  return out;
}

}  // namespace

// ---- FriendData -------------------------------------------------------------------------------

bool GsFriend::FriendData::IsExpired() const { return updateDate + expiredSeconds * 1000 < Now(); }
// Dates are in milliseconds and spans in seconds, hence the factor 1000 here and in the other
// expiry checks.
bool GsFriend::FriendData::IsReloadExpired() const { return updateDate + reloadExpiredSeconds * 1000 < Now(); }
// Counts down to the moment IsReloadExpired turns true. With a span of 60 and a list updated 15
// seconds ago it gives 45; once the span has passed it goes negative.
double GsFriend::FriendData::nextReloadSeconds() const {
  return static_cast<double>(updateDate - Now()) / 1000.0 + static_cast<double>(reloadExpiredSeconds);
}

std::vector<int> GsFriend::FriendData::idsHash() const {
  std::vector<int> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.push_back(UserGs2::GetTextHash(id.value()));
  return out;
}

bool GsFriend::FriendData::Contains(const std::string& userId) const {
  return std::any_of(ids.begin(), ids.end(), [&](const UserId& id) { return id.value() == userId; });
}

// Replaces the whole list, so newIds must be the complete answer and not one page of it. Blocked
// players are dropped when kickBlackUser is set.
void GsFriend::FriendData::UpdateList(const std::vector<std::string>& newIds, bool kickBlackUser) {
  std::vector<UserId> next;
  for (const auto& id : newIds) {
    if (kickBlackUser && IsBlackUser(id)) continue;
    // Contains still sees the old ids here, which is why the new list is built aside and moved in
    // after the loop. Going from {A, B} to {B, C} flags C as new and clears the flag of B.
    if (UserProfile* p = GetCashProfile(id)) p->isNew = !Contains(id);
    next.push_back(UserId{id});
  }
  ids = std::move(next);
  // Restarts the expiry spans, also when the answer was empty.
  updateDate = Now();
  onUpdateList.Invoke();
}

void GsFriend::FriendData::UpdateDate() { updateDate = Now(); }

// A duplicate changes nothing and raises no event. The update date stays as it was, so a local
// addition does not put off the next refresh from the service.
void GsFriend::FriendData::Add(const std::string& userId) {
  if (Contains(userId)) return;
  SetNewCash(userId, true);
  ids.push_back(UserId{userId});
  onUpdateList.Invoke();
}

// The player's card stays in the cache; only the id leaves the list. An unknown id raises no
// event.
void GsFriend::FriendData::Remove(const std::string& userId) {
  auto it = std::find_if(ids.begin(), ids.end(), [&](const UserId& id) { return id.value() == userId; });
  if (it == ids.end()) return;
  ids.erase(it);
  onUpdateList.Invoke();
}

// Puts the latest lastDate first. The dates are copied out before sorting because GetCashProfile
// may add an entry and so move the cache, which would break pointers kept from earlier rounds. The
// stable sort keeps list order among equal dates.
std::vector<GsFriend::UserId> GsFriend::FriendData::GetSortedIds() const {
  std::vector<std::pair<std::int64_t, UserId>> dated;
  for (const auto& id : ids) {
    const UserProfile* p = GetCashProfile(id.value());
    dated.emplace_back(p ? p->profile.lastDate : 0, id);
  }
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<UserId> out;
  for (auto& d : dated) out.push_back(std::move(d.second));
  return out;
}

bool GsFriend::FriendData::IsNew() const {
  return std::any_of(ids.begin(), ids.end(), [](const UserId& id) {
    const UserProfile* p = GetCashProfile(id.value());
    return p && p->isNew;
  });
}

void GsFriend::FriendData::ResetNew() {
  bool any = false;
  for (const auto& id : ids)
    if (UserProfile* p = GetCashProfile(id.value()); p && p->isNew) {
      p->isNew = false;
      any = true;
    }
  // Without a flag to clear, the record stays unmarked and listeners are not called.
  if (!any) return;
  MarkGs2();
  onUpdateList.Invoke();
}

void GsFriend::FriendData::ClearEmpty() {
  const auto before = ids.size();
  std::erase_if(ids, [](const UserId& id) { return id.value().empty(); });
  if (ids.size() != before) MarkGs2();
}

// ---- cards ------------------------------------------------------------------------------------

std::chrono::milliseconds GsFriend::PublicProfile::lastSpan() const {
  // A lastDate ahead of the current server time gives 0 instead of a negative span.
  return std::chrono::milliseconds(std::max<std::int64_t>(0, Now() - lastDate));
}

std::string GsFriend::PublicProfile::skinIcon() const {
  if (skinId.empty()) return {};
  const ActorObj* skin = ActorObj::Find(skinId);
  return skin ? skin->icon : std::string();
}

ImageAsset* GsFriend::PublicProfile::flagIcon() const { return UserInfo::GetFlagIcon(flag); }

bool GsFriend::UserProfile::IsExpired() const { return updateDate + expiredSeconds * 1000 < Now(); }
// A separate span from IsExpired: this one decides which cards DeleteOldCashProfiles throws away
// at load.
bool GsFriend::UserProfile::IsExpiredDestroy() const { return updateDate + expiredDestroySeconds * 1000 < Now(); }
bool GsFriend::UserProfile::IsFriend() const { return ListHolds(friendList(), userId); }
bool GsFriend::UserProfile::IsSendRequested() const { return ListHolds(sendFriendList(), userId); }
bool GsFriend::UserProfile::IsRecvRequested() const { return ListHolds(recvFriendList(), userId); }
bool GsFriend::UserProfile::IsBlocked() const { return ListHolds(blackPlayers(), userId); }

// ---- the wrapper ------------------------------------------------------------------------------

GsFriend* GsFriend::instance() {
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? m->friend_.get() : nullptr;
}

// This and the four accessors below point into the UserGs2 record and give null without it. Fetch
// the pointer again after a co_await instead of keeping it, as the list reads do.
GsFriend::FriendData* GsFriend::friendList() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->friendListCash : nullptr;
}
GsFriend::FriendData* GsFriend::sendFriendList() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->sendFriendListCash : nullptr;
}
GsFriend::FriendData* GsFriend::recvFriendList() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->recvFriendListCash : nullptr;
}
GsFriend::FriendData* GsFriend::blackPlayers() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->blackPlayrs : nullptr;
}
GsFriend::FriendData* GsFriend::playedPlayers() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->playedPlayers : nullptr;
}

bool GsFriend::IsBlackUser(const std::string& userId) { return ListHolds(blackPlayers(), userId); }

// Sent requests count along with friends, since each of them can still turn into one. The cap
// itself already answers true: if it were 50, then 30 friends and 20 open requests give 50 > 49,
// while 49 together would still leave room for one more.
bool GsFriend::IsFriendCap() {
  const FriendData* f = friendList();
  const FriendData* s = sendFriendList();
  const std::size_t n = (f ? f->ids.size() : 0) + (s ? s->ids.size() : 0);
  return n > static_cast<std::size_t>(friendMaxCap - 1);
}

// Also true from the cap itself on; without a list there is no cap to reach.
bool GsFriend::IsBlackCap() {
  const FriendData* b = blackPlayers();
  return b && b->ids.size() > static_cast<std::size_t>(blackMapCap - 1);
}

// Keeps the played list with the latest player first. This list is purely local: no service call
// is made, and onUpdateList is not raised.
void GsFriend::AddPlayedPlayer(const std::string& userId, const std::optional<PublicProfile>& card) {
  FriendData* played = playedPlayers();
  if (!played) return;
  if (card) {
    PublicProfile dated = *card;
    // The card is dated with this meeting, whatever date it carried, so GetSortedIds ranks the
    // player by it.
    dated.lastDate = Now();
    SetCashProfile(userId, dated);
  }
  // Taking the id out first moves a player met again to the front instead of listing them twice.
  // At most one id is added per call, so one pop_back is enough to hold the limit.
  std::erase_if(played->ids, [&](const UserId& id) { return id.value() == userId; });
  played->ids.insert(played->ids.begin(), UserId{userId});
  if (played->ids.size() > static_cast<std::size_t>(maxPlayedPlayerCount)) played->ids.pop_back();
  MarkGs2();
}

void GsFriend::DeletePlayedPlayer(const std::string& userId) {
  FriendData* played = playedPlayers();
  if (!played) return;
  played->Remove(userId);
  MarkGs2();
}

// Builds a starter and sends nothing yet; the call begins when the starter is invoked with its
// options. The arguments are copied into it, but the operation name is kept as a bare pointer, so
// pass a string literal.
GsBase::Starter GsFriend::FriendCall(const char* operation, GsJson args) {
  args["namespaceName"] = GsSetting::commonNamespaceName;
  return [operation, args](svc::backend::CallOptions o) { return gs2()->friends().Invoke(operation, args, std::move(o)); };
}

// ---- requests, friends and blocks --------------------------------------------------------------

engine::Routine GsFriend::SendRequest(TextCallback onResult, std::string targetUserId) {
  // The handlers report through this shared string, which lives as long as they do. If it is still
  // empty after the call, there was neither an item nor a known error, and onResult is not called.
  auto outcome = std::make_shared<std::string>();
  std::function<void(const GsJson&)> onSent = [outcome, targetUserId](const GsJson& answer) {
    auto item = answer.find("Item");
    if (item == answer.end() || !item->is_object()) {
      engine::Log::Warning("no reply. " + targetUserId);
      return;
    }
    if (FriendData* s = sendFriendList()) s->Add(targetUserId);
    MarkGs2();
    *outcome = "success";
  };
  // Returning true claims the error as an expected outcome, so the caller hears "duplicate"
  // through onResult. Any other error is left to the isError check below.
  std::function<bool(const GsError&)> onFailure = [outcome](const GsError& e) {
    if (!IsErrorWith(e, "duplicate")) return false;
    *outcome = "duplicate";
    return true;
  };
  co_await GsBusyCall::Send(FriendCall("sendRequest", Arg("targetUserId", targetUserId)), onSent, onFailure);
  if (isError() || outcome->empty()) co_return;
  // A duplicate is not pushed again, since the other player was not sent anything new.
  if (*outcome == "success") co_await SendNotification(targetUserId, subjectSendRequest);
  if (isError()) co_return;
  if (onResult) onResult(*outcome);
}

engine::Routine GsFriend::DeleteRequest(std::string targetUserId) {
  // Stays false when the service answers "notFound", so no push goes out for a request that was
  // already gone.
  auto deleted = std::make_shared<bool>(false);
  std::function<void(const GsJson&)> onDone = [deleted, targetUserId](const GsJson&) {
    if (FriendData* s = sendFriendList()) s->Remove(targetUserId);
    MarkGs2();
    *deleted = true;
  };
  std::function<bool(const GsError&)> onFailure = [](const GsError& e) { return IsErrorWith(e, "notFound"); };
  co_await GsBusyCall::Send(FriendCall("deleteRequest", Arg("targetUserId", targetUserId)), onDone, onFailure);
  if (isError() || !*deleted) co_return;
  co_await SendNotification(targetUserId, subjectDeleteRequest);
}

engine::Routine GsFriend::Accept(TextCallback onResult, std::string targetUserId) {
  auto outcome = std::make_shared<std::string>();
  // Moves the player from the received requests to the friends; Add also flags their card as new.
  std::function<void(const GsJson&)> onDone = [outcome, targetUserId](const GsJson&) {
    if (FriendData* r = recvFriendList()) r->Remove(targetUserId);
    if (FriendData* f = friendList()) f->Add(targetUserId);
    MarkGs2();
    *outcome = "success";
  };
  // Both known errors end as outcomes that onResult hears, just like "success". Other errors
  // return false and the routine stops before the callback.
  std::function<bool(const GsError&)> onFailure = [outcome, targetUserId](const GsError& e) {
    if (IsErrorWith(e, "duplicate")) {
      *outcome = "duplicate";
      return true;
    }
    if (!IsErrorWith(e, "notFound")) return false;
    // The request is gone on the service (cancelled, or accepted elsewhere): forget it here.
    if (FriendData* r = recvFriendList()) r->Remove(targetUserId);
    MarkGs2();
    *outcome = "notFound";
    return true;
  };
  co_await GsBusyCall::Send(FriendCall("accept", Arg("fromUserId", targetUserId)), onDone, onFailure);
  if (isError() || outcome->empty()) co_return;
  // Only a real acceptance is pushed; it makes the other side add this player as a friend.
  if (*outcome == "success") co_await SendNotification(targetUserId, subjectAccept);
  if (isError()) co_return;
  if (onResult) onResult(*outcome);
}

namespace {

// Calls whose "duplicate" and "notFound" answers (as far as `handled` says) mean the same as
// success: the list change is made once the manager has no error.
engine::Routine ChangeList(GsBase::Starter start, std::function<void()> change,
                           std::function<bool(const GsError&)> handled) {
  // Left empty on purpose: a handled error must lead to the same change as a success, so the
  // change waits until after the call instead of sitting in the answer handler.
  std::function<void(const GsJson&)> onDone = [](const GsJson&) {};
  co_await GsBusyCall::Send(std::move(start), onDone, std::move(handled));
  if (GsBase::isError()) co_return;
  change();
  MarkGs2();
}

bool DuplicateOrNotFound(const GsError& e) {
  return GsBase::IsErrorWith(e, "duplicate") || GsBase::IsErrorWith(e, "notFound");
}

}  // namespace

// The sender is not notified of the rejection.
engine::Routine GsFriend::Reject(std::string targetUserId) {
  std::function<void()> change = [targetUserId] {
    if (FriendData* r = recvFriendList()) r->Remove(targetUserId);
  };
  co_await ChangeList(FriendCall("reject", Arg("fromUserId", targetUserId)), change, DuplicateOrNotFound);
}

engine::Routine GsFriend::DeleteFriend(std::string targetUserId) {
  std::function<void()> change = [targetUserId] {
    if (FriendData* f = friendList()) f->Remove(targetUserId);
  };
  co_await ChangeList(FriendCall("deleteFriend", Arg("targetUserId", targetUserId)), change, DuplicateOrNotFound);
}

// Only the block list changes here. Friend and request lists drop the player at their next
// refresh, when UpdateList filters out blocked ids.
engine::Routine GsFriend::RegisterBlackList(std::string targetUserId) {
  std::function<void(const GsJson&)> onDone = [targetUserId](const GsJson&) {
    if (FriendData* b = blackPlayers()) b->Add(targetUserId);
    MarkGs2();
  };
  co_await GsBusyCall::Send(FriendCall("registerBlackList", Arg("targetUserId", targetUserId)), onDone,
                            DuplicateOrNotFound);
}

engine::Routine GsFriend::UnregisterBlackList(std::string targetUserId) {
  std::function<void()> change = [targetUserId] {
    if (FriendData* b = blackPlayers()) b->Remove(targetUserId);
  };
  // Being absent from the service's block list is the state wanted here, so "notFound" still
  // removes the local entry.
  std::function<bool(const GsError&)> notFound = [](const GsError& e) { return IsErrorWith(e, "notFound"); };
  co_await ChangeList(FriendCall("unregisterBlackList", Arg("targetUserId", targetUserId)), change, notFound);
}

// ---- list reads --------------------------------------------------------------------------------

engine::Routine GsFriend::ListFriends(ListCallback onResult) {
  FriendData* cached = friendList();
  if (!cached) co_return;
  // A list that is still fresh is answered from the cache without a service call.
  if (!cached->IsExpired()) {
    if (onResult) onResult(*cached);
    co_return;
  }
  // Ids of all pages are gathered before the single UpdateList, because that call replaces the
  // list: pages of 1000 and 200 friends become one update with 1200 ids. An error on a later page
  // leaves the old list as it was.
  auto ids = std::make_shared<std::vector<std::string>>();
  auto pageToken = std::make_shared<std::string>();
  while (true) {
    GsJson args = {{"withProfile", true}, {"limit", 1000}};
    // The first request goes without a token; later ones pass on the token of the page before, and
    // an empty token ends the loop.
    if (!pageToken->empty()) args["pageToken"] = *pageToken;
    std::function<void(const GsJson&)> onPage = [ids, pageToken](const GsJson& answer) {
      for (const auto& item : Items(answer)) {
        const std::string id = Text(item, "UserId");
        ids->push_back(id);
        // A friend whose card is empty or unreadable still enters the list, just without a
        // refreshed card.
        if (auto card = PublicProfileJsonToObj(Text(item, "PublicProfile"))) SetCashProfile(id, *card);
      }
      *pageToken = Text(answer, "NextPageToken");
    };
    co_await GsBusyCall::Send(FriendCall("describeFriends", std::move(args)), onPage);
    if (isError()) co_return;
    if (pageToken->empty()) break;
    // Lets a frame pass between two pages.
    co_await engine::NextFrame{};
  }
  // Looked up again because the record may have changed while the pages were awaited.
  cached = friendList();
  if (!cached) co_return;
  cached->UpdateList(*ids, true);
  MarkGs2();
  if (!isError() && onResult) onResult(*cached);
}

namespace {

// Shared by the sent and received request lists. The list comes as an accessor function and not as
// a pointer, so the handler and the final callback each look it up afresh after the wait. The
// operation and key are kept as bare pointers and must be literals.
engine::Routine ListRequests(GsFriend::FriendData* (*list)(), const char* operation, const char* idKey,
                             GsFriend::ListCallback onResult) {
  GsFriend::FriendData* cached = list();
  if (!cached) co_return;
  if (cached->IsExpired()) {
    std::function<void(const GsJson&)> onList = [list, idKey](const GsJson& answer) {
      if (GsFriend::FriendData* l = list()) l->UpdateList(IdsOf(answer, idKey), true);
      MarkGs2();
    };
    GsJson args = {{"namespaceName", GsSetting::commonNamespaceName}};
    GsBase::Starter start = [operation, args](svc::backend::CallOptions o) {
      return GsBase::gs2()->friends().Invoke(operation, args, std::move(o));
    };
    co_await GsBusyCall::Send(start, onList);
  }
  // A fresh list arrives here directly, without a call, and is handed to onResult in the same way
  // as a fetched one.
  if (GsBase::isError()) co_return;
  if (GsFriend::FriendData* l = list(); l && onResult) onResult(*l);
}

}  // namespace

engine::Routine GsFriend::ListSendRequests(ListCallback onResult) {
  co_await ListRequests(&GsFriend::sendFriendList, "describeSendRequests", "TargetUserId", std::move(onResult));
}

engine::Routine GsFriend::ListReceiveRequests(ListCallback onResult) {
  co_await ListRequests(&GsFriend::recvFriendList, "describeReceiveRequests", "UserId", std::move(onResult));
}

// Unlike the other lists, this one has no expiry: it is fetched while its date is 0, and
// UpdateList then sets the date. After that, blocking and unblocking keep it current.
engine::Routine GsFriend::GetBlackList() {
  FriendData* cached = blackPlayers();
  if (!cached || cached->updateDate != 0) co_return;
  std::function<void(const GsJson&)> onList = [](const GsJson& answer) {
    std::vector<std::string> ids;
    for (const auto& id : Items(answer))
      if (id.is_string()) ids.push_back(id.get<std::string>());
    // Must be false: the filter would drop each id that is already blocked, and so empty the block
    // list of the very players it holds.
    if (FriendData* b = blackPlayers()) b->UpdateList(ids, false);
    MarkGs2();
  };
  co_await Send(FriendCall("getBlackList", GsJson::object()), true, onList);
}

// ---- pushes ------------------------------------------------------------------------------------

engine::Routine GsFriend::SendNotification(std::string targetUserId, std::string subject) {
  GsManager* m = manager();
  if (!m) co_return;
  // The payload names this player, and the receiver compares that id with the issuer before using
  // it.
  const std::string payload = GsJson{{"userId", userId()}}.dump();
  co_await m->account.SendNotification({}, targetUserId, subject, payload, std::string(), false);
}

void GsFriend::OnPushNotification(const svc::backend::PushMessage& message) {
  if (!isNotification || !message.issuer.starts_with("user")) return;
  // An unreadable payload, or one without a userId, leaves the id empty and the message is
  // dropped.
  auto payload = GsUtility::JsonToObject(message.payload);
  const std::string id = payload ? Text(*payload, "userId") : std::string();
  if (id.empty()) return;
  // Only the issuer, which the service stamps with the real sender, says who sent it: a payload
  // naming someone else is refused.
  if (message.issuer != "user:" + id) {
    engine::Log::Warning("GsFriend push refused: the payload's user is not its sender");
    return;
  }
  // The lists change from the receiver's side: a request sent there is a received one here, a
  // withdrawn one leaves the received list, and an acceptance makes the sender a friend. Subjects
  // are matched by their beginning, so they may carry a suffix.
  if (message.subject.starts_with(subjectSendRequest)) {
    engine::Log::Info("Add Recv Request:" + id);
    if (FriendData* r = recvFriendList()) r->Add(id);
  } else if (message.subject.starts_with(subjectDeleteRequest)) {
    engine::Log::Info("Delete Recv Request:" + id);
    if (FriendData* r = recvFriendList()) r->Remove(id);
  } else if (message.subject.starts_with(subjectAccept)) {
    engine::Log::Info("Add Friend:" + id);
    if (FriendData* f = friendList()) f->Add(id);
  } else {
    // An unknown subject changed nothing, so the record is not marked.
    return;
  }
  MarkGs2();
}

// ---- the load ----------------------------------------------------------------------------------

engine::Routine GsFriend::Initalize() {
  // Each step below ends the load on an error, so the later ones can count on the earlier ones
  // having gone through.
  DeleteOldCashProfiles();
  // A new user skips the card read unless a takeover is under way.
  if (!isNewUser() || isTakeover()) {
    engine::Log::Info("GsFriend プロフィール取得");
    co_await LoadMyProfile();
    if (isError()) co_return;
  }
  if (isDataDirty()) {
    if (FriendData* p = playedPlayers()) p->ClearEmpty();
    // A date of 0 makes the lists count as expired, so the reads below go to the service. For a
    // new user the current time makes them count as fresh, and no list is fetched.
    const std::int64_t date = isNewUser() ? Now() : 0;
    for (FriendData* list : {friendList(), sendFriendList(), recvFriendList(), blackPlayers()})
      if (list) list->updateDate = date;
  }
  co_await ListReceiveRequests({});
  if (isError()) co_return;
  co_await ListFriends({});
  if (isError()) co_return;
  co_await GetBlackList();
  if (isError()) co_return;
  SetNotification(true);
}

// ---- the player's card -------------------------------------------------------------------------

GsFriend::PublicProfile GsFriend::CreateSelfProfile() {
  // Records that are missing leave their part of the card at its defaults.
  PublicProfile card;
  // OnMyProfileLoaded compares this id to tell whether the stored card was written by the same
  // installation.
  if (UserGs2* g = UserGs2::instance()) card.identifyID = g->identifyID;
  if (UserInfo* info = UserInfo::instance()) {
    card.playerName = info->playerName;
    card.flag = info->nationalFlag;
  }
  // The level shown to others is the rank reached last season, not the running one.
  if (const GsExperience::EzStatus* s = GsExperience::instance().GetLastSeasonPoint()) card.level = s->RankValue;
  card.lastDate = Now();
  if (UserItems* items = UserItems::instance()) {
    card.skinId = items->currentSkinId;
    card.acces = items->equipAccesList();
    card.emotes = items->equipEmoteList();
  }
  return card;
}

std::string GsFriend::PublicProfileToJson(const PublicProfile& card) { return RecordJson::ToText(card); }

// Empty text quietly means no card, while text that cannot be read is logged. A card whose fields
// fail to load is dropped whole instead of being returned half filled.
std::optional<GsFriend::PublicProfile> GsFriend::PublicProfileJsonToObj(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto json = GsUtility::JsonToObject(text);
  if (!json || !json->is_object()) {
    engine::Log::Warning("GsFriend: unreadable player card");
    return std::nullopt;
  }
  PublicProfile card;
  if (!RecordJson::Overwrite(card, *json).ok) {
    engine::Log::Warning("GsFriend: unreadable player card");
    return std::nullopt;
  }
  return card;
}

bool GsFriend::IsMyProfileExpired() const { return myProfileSendDate + myProfileExpiredSeconds * 1000 < Now(); }

engine::Routine GsFriend::UpdateMyProfile() {
  // Limits how often the card is sent: calls within the span since the last successful send do
  // nothing.
  if (!IsMyProfileExpired()) co_return;
  busyCount(busyCount() + 1);
  engine::Log::Info("GsFriend プロフィール送信");
  co_await Send(FriendCall("updateProfile", Arg("publicProfile", PublicProfileToJson(CreateSelfProfile()))), true,
                kIgnoreResult);
  if (isError()) co_return;
  // Set after the error check, so a failed send does not start a new span and the next call tries
  // again.
  myProfileSendDate = Now();
  busyCount(busyCount() - 1);
}

// onResult is called only with a readable card. Without one, LoadMyProfile leaves the local player
// data as it stands.
engine::Routine GsFriend::GetMyProfile(std::function<void(const PublicProfile&)> onResult) {
  std::function<void(const GsJson&)> onProfile = [onResult](const GsJson& answer) {
    auto item = answer.find("Item");
    if (item == answer.end()) return;
    auto card = PublicProfileJsonToObj(Text(*item, "PublicProfile"));
    if (card && onResult) onResult(*card);
  };
  co_await Send(FriendCall("getProfile", GsJson::object()), true, onProfile);
}

engine::Routine GsFriend::LoadMyProfile() { co_await GetMyProfile(&GsFriend::OnMyProfileLoaded); }

void GsFriend::OnMyProfileLoaded(const PublicProfile& card) {
  UserGs2* g = UserGs2::instance();
  if (!g) return;
  if (card.identifyID != g->identifyID) {
    // Written by another installation: this one re-reads the player's data during the load.
    g->isTakeover = true;
    g->userDataVersion = 0;
    g->SetDirty();
  }
  // The flag may already have been set before this call, so the card is applied even when the ids
  // match.
  if (!g->isTakeover) return;
  engine::Log::Info("引き継ぎ処理開始...");
  if (UserInfo* info = UserInfo::instance()) {
    info->playerName = card.playerName;
    info->nationalFlag = card.flag;
    info->SetDirty();
  }
  if (UserItems* items = UserItems::instance()) {
    items->currentSkinId = card.skinId;
    // The number of slots stays fixed. With four slots and two emotes on the card, the first two
    // are filled and the others cleared; surplus emotes are ignored.
    for (std::size_t i = 0; i < items->equipEmotes.size(); ++i)
      items->equipEmotes[i] = i < card.emotes.size() ? card.emotes[i] : std::string();
    items->SetDirty();
  }
  if (reloadUserSkins) reloadUserSkins();
}

// An answer without an item still reaches onResult, as an empty object, so the receiver has to
// check for the fields it needs.
engine::Routine GsFriend::GetPublicProfile(std::function<void(const GsJson&)> onResult, std::string targetUserId) {
  std::function<void(const GsJson&)> onProfile = [onResult](const GsJson& answer) {
    auto item = answer.find("Item");
    if (onResult) onResult(item != answer.end() ? *item : GsJson::object());
  };
  co_await Send(FriendCall("getPublicProfile", Arg("userId", targetUserId)), false, onProfile);
}

// ---- other players' cards ----------------------------------------------------------------------

std::vector<GsFriend::UserProfile>* GsFriend::cashedProfile() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->cashedUserProfile : nullptr;
}

// Finds the player's entry or adds a blank one, so even a plain question such as IsNew can grow
// the cache and mark the record. The result is null only without a UserGs2 record. It points into
// a vector: a call for another player may add an entry and leave it dangling, so use it at once.
GsFriend::UserProfile* GsFriend::GetCashProfile(const std::string& userId) {
  auto* cache = cashedProfile();
  if (!cache) return nullptr;
  for (auto& p : *cache)
    if (p.userId == userId) return &p;
  UserProfile entry;
  entry.userId = userId;
  cache->push_back(std::move(entry));
  MarkGs2();
  return &cache->back();
}

void GsFriend::SetCashProfile(const std::string& userId, const PublicProfile& card) {
  UserProfile* p = GetCashProfile(userId);
  if (!p) return;
  // Only the card and its date are replaced; the isNew flag keeps its value.
  p->profile = card;
  p->updateDate = Now();
  MarkGs2();
}

void GsFriend::DeleteCashProfile(const std::string& userId) {
  auto* cache = cashedProfile();
  if (cache && std::erase_if(*cache, [&](const UserProfile& p) { return p.userId == userId; }) > 0) MarkGs2();
}

void GsFriend::SetNewCash(const std::string& userId, bool isNew) {
  if (UserProfile* p = GetCashProfile(userId)) {
    p->isNew = isNew;
    MarkGs2();
  }
}

// Removes cards but no list ids. A listed player whose card was dropped gets a blank entry the
// next time GetCashProfile is asked for them.
void GsFriend::DeleteOldCashProfiles() {
  auto* cache = cashedProfile();
  if (cache && std::erase_if(*cache, [](const UserProfile& p) { return p.IsExpiredDestroy(); }) > 0) MarkGs2();
}
