/*
 * Keeps the global and personal mail lists in step with the mail service, grants the rewards of a
 * mail when it is read, and carries party invitations over the same service. At load, Initalize
 * drives the order: global mail, then personal mail, then waiting invitations. Mail pages go from
 * List through ReadMail into the mailbox's AddList, which merges, prunes and sorts them. The
 * mailboxes live inside UserGs2, while invitations are held only in currentInviteList. Failures
 * are not returned but kept as the shared error state, so callers test isError after a wait before
 * using its result.
 */
#include "game/backend/services/gs_inbox.h"

#include <algorithm>

#include "engine/core/log.h"
#include "game/backend/core/custom_client.h"
#include "game/backend/core/gs_account.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/core/gs_busy_call.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

using GsBusyCall::Arg;
using GsBusyCall::Items;
using GsBusyCall::Text;

// Server time in milliseconds, the unit of updateDate; comparing it with the device clock would
// break the daily expiry.
std::int64_t Now() { return DateString::NowServerTime(); }

void MarkGs2() {
  if (UserGs2* g = UserGs2::instance()) g->SetDirty();
}

// The record is marked dirty before Save is called, so that the change just made counts as one to
// be saved. Code that only calls MarkGs2 leaves the writing to a later save.
void SaveNow() {
  MarkGs2();
  if (UserManager* m = UserManager::instance()) m->Save();
}

// The namespace is added to the arguments here, so callers pass only what their operation needs.
// The starter owns a copy of the arguments but holds the operation as a bare pointer, so that name
// must be a string literal or otherwise outlive the call.
GsBase::Starter InboxCall(const char* operation, std::string namespaceName, GsJson args) {
  args["namespaceName"] = std::move(namespaceName);
  return [operation, args](svc::backend::CallOptions o) {
    return GsBase::gs2()->inbox().Invoke(operation, args, std::move(o));
  };
}

// Items that do not read as messages are left out, so the result can be shorter than the service's
// page, or empty although the page was not.
std::vector<GsInbox::Message> MessagesOf(const GsJson& answer) {
  std::vector<GsInbox::Message> out;
  for (const auto& item : Items(answer))
    if (auto m = GsInbox::Message::FromJson(item)) out.push_back(std::move(*m));
  return out;
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------

std::string GsInbox::MailContentData::Localized::text() const {
  // With one language missing the other is shown whatever the player's setting; with both missing
  // the result is empty.
  if (jp.empty()) return en;
  if (en.empty()) return jp;
  return LocalizationString::isLanguageJp() ? jp : en;
}

std::optional<GsInbox::Message> GsInbox::Message::FromJson(const GsJson& json) {
  Message m;
  if (!json.is_object() || !RecordJson::Overwrite(m, json).ok) {
    engine::Log::Warning("GsInbox: a message that does not read as one was skipped");
    return std::nullopt;
  }
  return m;
}

// Parsed on first use and then kept. The holder is created before parsing, so bad metadata is
// tried once and not on each call. Copies of a message made after that share the same content, and
// a change through one of them shows in the others.
GsInbox::MailContentData& GsInbox::MessageData::content() const {
  if (!content_) {
    content_ = std::make_shared<MailContentData>();
    // An unreadable description shows as empty texts, no picture and no news.
    if (auto json = GsUtility::JsonToObject(message.Metadata); json && json->is_object()) {
      // Parsed into a separate object so that a description failing halfway leaves the defaults
      // untouched.
      MailContentData parsed;
      if (RecordJson::Overwrite(parsed, *json).ok) *content_ = std::move(parsed);
    }
  }
  return *content_;
}

// Built once, like content(). Acquire actions that map to no gift are dropped, so a message can
// have actions and still count as having no gifts.
const std::vector<Gs2Data::GiftModel>& GsInbox::MessageData::gifts() const {
  if (!gifts_) {
    gifts_ = std::make_shared<std::vector<Gs2Data::GiftModel>>();
    for (const auto& a : message.ReadAcquireActions)
      if (auto gift = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request)) gifts_->push_back(*gift);
  }
  return *gifts_;
}

// Gives the first gift of the type, or null. The pointer leads into the cached gift list and is
// good only while a copy of this message holds that list.
const Gs2Data::GiftModel* GsInbox::MessageData::GetGift(Gs2Data::GiftType type) const {
  for (const auto& g : gifts())
    if (g.type == type) return &g;
  return nullptr;
}

bool GsInbox::MessageData::IsExpired() const { return DateString::IsExpired(message.ExpiresAt); }

// Saves only on a real change, so calling it each time a mail is opened costs nothing after the
// first.
void GsInbox::MessageData::ResetNew() {
  MailContentData& c = content();
  if (!c.isNew) return;
  c.isNew = false;
  SaveNow();
}

// The service is asked first, and only after it succeeds are the cached record marked as read, the
// rewards added locally and the data saved. A failed call leaves the mail unread here. After the
// first wait the code uses only its local copies, because this record may no longer be at the same
// address.
engine::Routine GsInbox::MessageData::Read(std::function<void()> onResult) {
  if (message.IsRead) co_return;
  GsInbox* inbox = GsInbox::instance();
  if (!inbox) co_return;
  // Copies: the record may move inside its list while the routine waits.
  const std::string ns = namespaceName;
  const std::string name = message.Name;
  const std::vector<Gs2Data::GiftModel> rewards = gifts();
  // Stays false unless the reward sheet ran without error in this call, which is what separates a
  // fresh read from a repeated one.
  auto granted = std::make_shared<bool>(false);
  std::function<void(bool)> onGranted = [granted](bool g) { *granted = g; };
  co_await inbox->Read(ns, name, true, onGranted);
  if (isError()) co_return;
  // Found again: the list may have changed (and this record moved) while the routine waited.
  GlobalMailData* global = globalMail();
  // Any namespace other than the global one is taken as the personal mailbox, the same rule as in
  // GetMailbox.
  MailboxData* box = global && ns == global->namespaceName() ? static_cast<MailboxData*>(global) : personalMail();
  if (MessageData* cached = box ? box->Find(name) : nullptr) cached->message.IsRead = true;
  // A message read already on the service (from another device) grants nothing now; the local
  // records must not gain what the service did not give.
  if (!rewards.empty() && !*granted)
    engine::Log::Warning("GsInbox: " + name + " was read before; its rewards are not added again");
  else
    for (const auto& gift : rewards) {
      gift.AcquireItem("mailGift");
      co_await gift.AcquireItemUpdate();
    }
  // One save after the loop stores the read mark and all the rewards together.
  SaveNow();
  if (onResult) onResult();
  if (GsInbox* i = GsInbox::instance()) i->OnMailReaded();
}

engine::Routine GsInbox::MessageData::Delete() {
  if (GsInbox* inbox = GsInbox::instance()) co_await inbox->Delete(namespaceName, message.Name);
}

GsInbox::MailboxData* GsInbox::MessageData::GetMailbox() const {
  GlobalMailData* global = globalMail();
  if (global && namespaceName == global->namespaceName()) return global;
  return personalMail();
}

std::string GsInbox::GlobalMailData::namespaceName() const { return GsSetting::commonNamespaceName; }

// The limit is in seconds and the dates in milliseconds: 86400 * 1000 = 86,400,000 ms. A box
// updated at time T is still fresh at exactly T + 86,400,000 and expires one millisecond later. A
// box never updated has date 0 and so is expired.
bool GsInbox::MailboxData::IsExpired() const { return updateDate + expiredSeconds * 1000 < Now(); }
void GsInbox::MailboxData::UpdateDate() { updateDate = Now(); }

// Expired mail stays in the list until the next RemoveExpireds, so it is excluded here to keep it
// from lighting the new mark.
bool GsInbox::MailboxData::IsNew() const {
  return std::any_of(messageList.begin(), messageList.end(),
                     [](const MessageData& m) { return !m.IsExpired() && m.IsNew(); });
}

// The pointer leads into messageList and is invalid once the list grows, shrinks or is sorted;
// look it up again after a wait.
GsInbox::MessageData* GsInbox::MailboxData::Find(const std::string& messageName) {
  for (auto& m : messageList)
    if (m.Name() == messageName) return &m;
  return nullptr;
}

bool GsInbox::MailboxData::RemoveExpireds() {
  return std::erase_if(messageList, [](const MessageData& m) { return m.IsExpired(); }) > 0;
}

// Merges one page in three stages: sort out each arrival, delete the refused ones on the service,
// then sort and report. goOn turns false for an empty page or once a known message turns up, but
// the rest of that page is still merged.
engine::Routine GsInbox::MailboxData::AddList(std::function<void(bool, bool)> onResult, std::vector<Message> messages,
                                              bool reset) {
  bool goOn = !messages.empty();
  bool changed = false;
  std::vector<MessageData> toDelete;
  if (reset) {
    messageList.clear();
    changed = true;
  }
  if (RemoveExpireds()) changed = true;
  const std::string ns = namespaceName();
  for (auto& m : messages) {
    MessageData data(ns, std::move(m));
    // A name already cached with the same or a later receive time is skipped: cached at 500, an
    // arrival at 500 is known, one at 600 is not.
    if (const MessageData* known = Find(data.Name()); known && known->ReceivedAt() >= data.ReceivedAt()) {
      // The reading has reached mail it already knows.
      goOn = false;
      continue;
    }
    const std::string& tag = data.content().tag;
    // Mails sharing a tag replace one another by date. With a cached mail dated 100, an arrival
    // dated 90 is refused and deleted on the service, while one dated 110, or also 100, takes the
    // cached one's place. An empty tag groups nothing.
    if (!tag.empty()) {
      const bool newerCached = std::any_of(messageList.begin(), messageList.end(), [&](const MessageData& c) {
        return c.content().tag == tag && c.Date() > data.Date();
      });
      if (newerCached) {
        toDelete.push_back(std::move(data));
        continue;
      }
      std::erase_if(messageList, [&](const MessageData& c) { return c.content().tag == tag; });
    }
    if (data.IsExpired()) {
      toDelete.push_back(std::move(data));
      continue;
    }
    messageList.push_back(std::move(data));
    changed = true;
  }
  // The deletions wait until the loop is done, so no search or reference into messageList is held
  // across a suspension.
  GsInbox* inbox = GsInbox::instance();
  for (const auto& d : toDelete) {
    if (inbox) co_await inbox->Delete(d.namespaceName, d.Name());
    if (isError()) co_return;
  }
  if (!toDelete.empty() || changed) {
    // Newest first by the date in the description, not by receive time. The sort is stable, so
    // mails with equal dates keep their order and do not jump about between merges.
    std::stable_sort(messageList.begin(), messageList.end(),
                     [](const MessageData& a, const MessageData& b) { return a.Date() > b.Date(); });
    MarkGs2();
    if (onResult) onResult(true, goOn);
  } else if (onResult) {
    onResult(false, goOn);
  }
}

// Only cached mail can be deleted this way; an unknown name does nothing. The local record goes
// after the service call succeeds, and is searched for again by name because the earlier pointer
// may be stale by then.
engine::Routine GsInbox::MailboxData::Delete(std::string messageName) {
  MessageData* cached = Find(messageName);
  if (!cached) co_return;
  co_await cached->Delete();
  if (isError()) co_return;
  std::erase_if(messageList, [&](const MessageData& m) { return m.Name() == messageName; });
  SaveNow();
}

bool GsInbox::InvaiteMailData::IsExpired() const { return DateString::IsExpired(expiresAt); }

std::optional<GsInbox::InvaiteMailData> GsInbox::InvaiteMailData::FromJsonText(const std::string& text) {
  auto json = GsUtility::JsonToObject(text);
  InvaiteMailData record;
  if (!json || !json->is_object() || !RecordJson::Overwrite(record, *json).ok) {
    engine::Log::Warning("GsInbox: an invitation that does not read as one was ignored");
    return std::nullopt;
  }
  return record;
}

// ---- the wrapper ------------------------------------------------------------------------------

GsInbox* GsInbox::instance() {
  // hasInstance is asked first so that a lookup made before start or during shutdown gives null
  // and does not go through instance().
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? m->inbox.get() : nullptr;
}

GsInbox::GlobalMailData* GsInbox::globalMail() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->globalMail : nullptr;
}

GsInbox::PersonalMailData* GsInbox::personalMail() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->personalMail : nullptr;
}

// One page of messages requested with isRead false. An empty token asks for the first page and is
// left out of the request; an empty token handed to onResult means there is no further page.
engine::Routine GsInbox::List(MessagesCallback onResult, std::string namespaceName, std::string pageToken, int limit) {
  GsJson args = {{"isRead", false}, {"limit", limit}};
  if (!pageToken.empty()) args["pageToken"] = pageToken;
  std::function<void(const GsJson&)> onList = [onResult](const GsJson& answer) {
    if (onResult) onResult(MessagesOf(answer), Text(answer, "NextPageToken"));
  };
  co_await GsBusyCall::Send(InboxCall("describeMessages", std::move(namespaceName), std::move(args)), onList);
}

// Reading and granting are two steps: readMessage answers with a stamp sheet, and running that
// sheet gives the rewards. onGranted is called only when a sheet was run here without error, so it
// stays silent for a message without a sheet or with runStampSheet off.
engine::Routine GsInbox::Read(std::string namespaceName, std::string messageName, bool runStampSheet,
                              std::function<void(bool)> onGranted) {
  auto sheet = std::make_shared<std::string>();
  std::function<void(const GsJson&)> onRead = [sheet](const GsJson& answer) {
    // The flag may be missing or of another type; only a real true means the service runs the
    // sheet itself, in which case it must not be run again here.
    const auto autoRun = answer.find("AutoRunStampSheet");
    const bool ranByService = autoRun != answer.end() && autoRun->is_boolean() && autoRun->get<bool>();
    if (!ranByService) *sheet = Text(answer, "StampSheet");
  };
  co_await GsBusyCall::Send(InboxCall("readMessage", std::move(namespaceName), Arg("messageName", messageName)),
                            onRead);
  if (isError() || !runStampSheet || sheet->empty()) co_return;
  GsUtility* utility = GsUtility::instance();
  if (!utility) co_return;
  co_await utility->ExecuteStampSheet(*sheet, true, {});
  if (!isError() && onGranted) onGranted(true);
}

engine::Routine GsInbox::Delete(std::string namespaceName, std::string messageName) {
  // A message already gone is the wanted outcome, so notFound is accepted here and other errors
  // are left to the usual handling.
  std::function<bool(const GsError&)> notFound = [](const GsError& e) { return IsErrorWith(e, "notFound"); };
  co_await GsBusyCall::Send(InboxCall("deleteMessage", std::move(namespaceName), Arg("messageName", messageName)),
                            kIgnoreResult, notFound);
}

engine::Routine GsInbox::ReceiveGlobalMessage(
    std::function<void(const std::optional<std::vector<Message>>&)> onResult) {
  std::function<void(const GsJson&)> onReceived = [onResult](const GsJson& answer) {
    if (onResult) onResult(MessagesOf(answer));
  };
  // notFound is the service's way of saying there is nothing to receive, so it becomes an empty
  // optional. Other errors return false and stay errors.
  std::function<bool(const GsError&)> notFound = [onResult](const GsError& e) {
    if (!IsErrorWith(e, "notFound")) return false;
    if (onResult) onResult(std::nullopt);
    return true;
  };
  co_await GsBusyCall::Send(InboxCall("receiveGlobalMessage", GsSetting::commonNamespaceName, GsJson::object()),
                            onReceived, notFound);
}

engine::Routine GsInbox::Send(std::string namespaceName, std::string userId, std::string metadata,
                              std::int64_t expiresAt) {
  // No expiry (a cancellation) leaves the message's lifetime to the service.
  std::optional<std::int64_t> expiry;
  if (expiresAt != 0) expiry = expiresAt;
  Starter start = [namespaceName, userId, metadata, expiry](svc::backend::CallOptions o) {
    return gs2Custom()->Inbox.Send(std::move(o), namespaceName, userId, metadata, GsJson::array(), expiry);
  };
  co_await GsBusyCall::Send(start, kIgnoreResult);
}

// ---- mailboxes ---------------------------------------------------------------------------------

engine::Routine GsInbox::ReadMail(std::function<void(bool)> onResult, MailboxData* mailbox, bool reset, int pageSize) {
  if (!mailbox) co_return;
  auto pageToken = std::make_shared<std::string>();
  auto page = std::make_shared<std::vector<Message>>();
  auto more = std::make_shared<bool>(true);
  bool updated = false;
  while (*more) {
    MessagesCallback onList = [page, pageToken, more](const std::vector<Message>& messages, const std::string& next) {
      *page = messages;
      *pageToken = next;
      if (next.empty()) *more = false;
    };
    co_await List(onList, mailbox->namespaceName(), *pageToken, pageSize);
    if (isError()) co_return;
    auto changed = std::make_shared<bool>(false);
    std::function<void(bool, bool)> onMerged = [changed, more](bool c, bool goOn) {
      *changed = c;
      if (!goOn) *more = false;
    };
    co_await mailbox->AddList(onMerged, std::move(*page), reset);
    if (isError()) co_return;
    updated = updated || *changed;
    // The first page is kept small because a regular check mostly needs just the latest mail; once
    // more is needed, large pages save round trips.
    pageSize = 1000;
  }
  if (onResult) onResult(updated);
}

// Does nothing while the box is fresh, unless forced. The date is also renewed when nothing was
// received, so the next unforced check is a day away; after an error it stays old and the next
// call tries again.
engine::Routine GsInbox::CheckGlobalMail(bool force) {
  GlobalMailData* box = globalMail();
  if (!box || (!box->IsExpired() && !force)) co_return;
  engine::Log::Info("GsInbox Global Mail取得");
  auto received = std::make_shared<std::vector<Message>>();
  std::function<void(const std::optional<std::vector<Message>>&)> onReceived =
      [received](const std::optional<std::vector<Message>>& messages) {
        if (messages) *received = *messages;
      };
  co_await ReceiveGlobalMessage(onReceived);
  if (isError()) co_return;
  if (!received->empty()) {
    std::string names;
    for (const auto& m : *received) names += (names.empty() ? "" : ",") + m.Name;
    engine::Log::Info("New Global Mails > " + names);
    // The mailbox is fetched again after each wait, since the user record it lives in may have
    // been replaced meanwhile.
    if (GlobalMailData* b = globalMail()) co_await b->AddList({}, std::move(*received), false);
    if (isError()) co_return;
  }
  MarkGs2();
  if (GlobalMailData* b = globalMail()) b->UpdateDate();
}

engine::Routine GsInbox::CheckPersonalMail(bool force, bool reset) {
  PersonalMailData* box = personalMail();
  if (!box) co_return;
  // A new user has no personal mail to fetch, so the box is only stamped as checked.
  if (isNewUser()) {
    box->UpdateDate();
    co_return;
  }
  if (!box->IsExpired() && !force) co_return;
  engine::Log::Info("GsInbox Personal Mail取得");
  // A reset rebuilds the whole list and asks for 1000 at once; a regular check begins with 30.
  co_await ReadMail({}, box, reset, reset ? 1000 : 30);
  if (isError()) co_return;
  MarkGs2();
  if (PersonalMailData* b = personalMail()) b->UpdateDate();
}

engine::Routine GsInbox::Initalize() {
  const bool dataDirty = isDataDirty();
  // With the local data dirty the cached global list cannot be relied on, and receiveGlobalMessage
  // brings only new messages, so the whole box is read again first.
  if (dataDirty && !isNewUser()) {
    engine::Log::Info("GsInbox Global Mail再取得");
    co_await ReadMail({}, globalMail(), true, 1000);
    if (isError()) co_return;
  }
  UserGs2* g = UserGs2::instance();
  co_await CheckGlobalMail(isMasterDirty() || (g && g->isInboxDirty()));
  if (isError()) co_return;
  if (isNewUser()) {
    SetInviteNotification(true);
    co_return;
  }
  co_await CheckPersonalMail(true, dataDirty);
  if (isError()) co_return;
  co_await RecvInviteMail();
  // Turned on last, because RecvInviteMail replaces currentInviteList with what it listed and
  // would discard an invitation pushed in before that.
  if (!isError()) SetInviteNotification(true);
}

bool GsInbox::IsAcquireAction(const std::vector<Gs2Data::ActionRecord>& actions, const std::string& actionName) {
  return std::any_of(actions.begin(), actions.end(), [&](const Gs2Data::ActionRecord& a) { return a.Action == actionName; });
}

// ---- party invitations -------------------------------------------------------------------------

const GsInbox::InvaiteMailData* GsInbox::recvInviteMail() const {
  for (const auto& i : currentInviteList)
    if (i.invited) return &i;
  return nullptr;
}

bool GsInbox::IsRecvInviteMail() const {
  const InvaiteMailData* i = recvInviteMail();
  return i && !i->IsExpired();
}

// The same JSON goes out twice: as a mail, which RecvInviteMail finds at the next load, and as a
// push for a player who is online now. A cancellation takes the same path with invited off.
engine::Routine GsInbox::SendInviteMail(std::string targetUserId, bool invited, std::string password,
                                        std::int64_t expiresAt) {
  busyCount(busyCount() + 1);
  InvaiteMailData record;
  // Must be the sender's own id, since the receiver compares it with the push's issuer and refuses
  // a mismatch.
  record.userId = userId();
  if (UserInfo* info = UserInfo::instance()) {
    record.playerName = info->playerName;
    record.ap = info->accessPoint;
  }
  record.invited = invited;
  record.password = std::move(password);
  record.expiresAt = expiresAt;
  const std::string json = RecordJson::ToText(record);
  co_await Send(setting().inboxMatchingNamespaceName, targetUserId, json, expiresAt);
  if (isError()) co_return;
  if (GsManager* m = manager()) co_await m->account.SendNotification({}, targetUserId, subjectInvite, json, {}, false);
  if (isError()) co_return;
  busyCount(busyCount() - 1);
}

engine::Routine GsInbox::RecvInviteMail() {
  auto listed = std::make_shared<std::vector<Message>>();
  MessagesCallback onList = [listed](const std::vector<Message>& messages, const std::string&) { *listed = messages; };
  co_await List(onList, setting().inboxMatchingNamespaceName, {}, 10);
  if (isError()) co_return;
  // Cleared only after the listing succeeded, so a failed call keeps the invitations already
  // known.
  currentInviteList.clear();
  for (const auto& m : *listed) {
    if (DateString::IsExpired(m.ExpiresAt)) continue;
    auto record = InvaiteMailData::FromJsonText(m.Metadata);
    if (!record) continue;
    record->Name = m.Name;
    // One record per inviter: the first in the service's order wins, even if it is a cancellation,
    // and later ones from the same user are ignored.
    const bool known = std::any_of(currentInviteList.begin(), currentInviteList.end(),
                                   [&](const InvaiteMailData& i) { return i.userId == record->userId; });
    if (!known) currentInviteList.push_back(std::move(*record));
  }
  RaiseInviteMail();
}

void GsInbox::OnPushInviteNotification(const svc::backend::PushMessage& message) {
  if (!isInviteNotification || !message.issuer.starts_with("user") || !message.subject.starts_with(subjectInvite))
    return;
  auto record = InvaiteMailData::FromJsonText(message.payload);
  if (!record) return;
  // The service stamps the issuer with the real sender; an invitation naming someone else is
  // not taken, so nobody can cancel or replace another player's invitation.
  if (record->userId.empty() || message.issuer != "user:" + record->userId) {
    engine::Log::Warning("GsInbox invitation refused: the payload's user is not its sender");
    return;
  }
  // A pushed invitation has no service message name here, and an empty name tells
  // DeleteInviteMailUserId that there is nothing to delete on the service.
  record->Name.clear();
  std::erase_if(currentInviteList, [&](const InvaiteMailData& i) { return i.userId == record->userId; });
  currentInviteList.push_back(std::move(*record));
  RaiseInviteMail();
}

engine::Routine GsInbox::DeleteInviteMailUserId(std::string inviterUserId) {
  // The names are copied first because a push may change currentInviteList while a deletion is
  // awaited.
  std::vector<std::string> names;
  for (const auto& i : currentInviteList)
    if (i.userId == inviterUserId && !i.Name.empty()) names.push_back(i.Name);
  for (const auto& name : names) {
    co_await Delete(setting().inboxMatchingNamespaceName, name);
    if (isError()) co_return;
  }
  // Reached only when each deletion went through; after an error the local records remain, so the
  // call can be repeated.
  std::erase_if(currentInviteList, [&](const InvaiteMailData& i) { return i.userId == inviterUserId; });
  RaiseInviteMail();
}

// Unlike DeleteInviteMailUserId, this drops the local record before asking the service, so the
// invitation is gone from the list even if the call fails. Listeners are told only after success.
engine::Routine GsInbox::DeleteInviteMail(std::string messageName) {
  std::erase_if(currentInviteList, [&](const InvaiteMailData& i) { return i.Name == messageName; });
  // Raised here so that the lowering below stays balanced.
  busyCount(busyCount() + 1);
  co_await Delete(setting().inboxMatchingNamespaceName, messageName);
  if (isError()) co_return;
  busyCount(busyCount() - 1);
  RaiseInviteMail();
}
