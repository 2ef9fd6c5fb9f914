#pragma once
// GsInbox: the mail service. The global mailbox (operators' messages to every player) and the
// personal one, cached in the player's backend record and merged page by page; reading a
// message grants its rewards on the service and mirrors them locally once. The same wrapper
// carries party invitations (a third namespace plus a user-to-user push), kept in memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"
#include "game/playerdata/user_info.h"
#include "services/backend/push_hub.h"

class GsInbox : public GsBase {
 public:
  static constexpr const char* personalNamespaceName = "personal";
  static constexpr int inviteTimeLimitSecond = 300;
  static constexpr const char* subjectInvite = "GsInbox:Invite";

  // The operators' description of a mail, read from the message's metadata.
  struct MailContentData {
    struct Localized {
      std::string jp;
      std::string en;
      template <class V> void Fields(V& v) {
        v("jp", jp);
        v("en", en);
      }
      std::string text() const;
    };
    std::string tag;
    Localized subject;
    Localized body;
    std::string pictureKey;
    bool news = false;
    bool isNew = false;
    std::int64_t date = 0;
    template <class V> void Fields(V& v) {
      v("tag", tag);
      v("subject", subject);
      v("body", body);
      v("pictureKey", pictureKey);
      v("news", news);
      v("isNew", isNew);
      v("date", date);
    }
  };

  // The service's message as received.
  struct Message {
    std::string MessageId;
    std::string Name;
    std::string Metadata;
    bool IsRead = false;
    std::vector<Gs2Data::ActionRecord> ReadAcquireActions;
    std::int64_t ReceivedAt = 0;
    std::int64_t ReadAt = 0;
    std::int64_t ExpiresAt = 0;
    template <class V> void Fields(V& v) {
      v("MessageId", MessageId);
      v("Name", Name);
      v("Metadata", Metadata);
      v("IsRead", IsRead);
      v("ReadAcquireActions", ReadAcquireActions);
      v("ReceivedAt", ReceivedAt);
      v("ReadAt", ReadAt);
      v("ExpiresAt", ExpiresAt);
    }
    // A service message record; none (logged) when it does not read as one.
    static std::optional<Message> FromJson(const GsJson& json);
  };

  struct MailboxData;

  struct MessageData {
    std::string namespaceName;
    Message message;
    template <class V> void Fields(V& v) {
      v("namespaceName", namespaceName);
      v("message", message);
    }
    MessageData() = default;
    MessageData(std::string ns, Message m) : namespaceName(std::move(ns)), message(std::move(m)) {}

    MailContentData& content() const;
    const std::vector<Gs2Data::GiftModel>& gifts() const;
    bool IsGifts() const { return !gifts().empty(); }
    const Gs2Data::GiftModel* GetGift(Gs2Data::GiftType type) const;
    const std::string& Name() const { return message.Name; }
    std::int64_t ReceivedAt() const { return message.ReceivedAt; }
    bool IsRead() const { return message.IsRead; }
    std::int64_t Date() const { return content().date; }
    bool IsExpired() const;
    bool IsNew() const { return content().isNew && !message.IsRead; }
    void ResetNew();
    // Reads the message with its rewards (once: a read message does nothing).
    engine::Routine Read(std::function<void()> onResult);
    engine::Routine Delete();
    MailboxData* GetMailbox() const;

   private:
    mutable std::shared_ptr<MailContentData> content_;
    mutable std::shared_ptr<std::vector<Gs2Data::GiftModel>> gifts_;
  };

  struct MailboxData {
    static constexpr std::int64_t expiredSeconds = 86400;
    std::vector<MessageData> messageList;
    std::int64_t updateDate = 0;
    template <class V> void Fields(V& v) {
      v("messageList", messageList);
      v("updateDate", updateDate);
    }
    virtual ~MailboxData() = default;
    virtual std::string namespaceName() const = 0;

    bool IsExpired() const;
    void UpdateDate();
    bool IsNew() const;
    MessageData* Find(const std::string& messageName);
    bool RemoveExpireds();
    // Merges one page of service messages: onResult(changed, go on with the next page).
    engine::Routine AddList(std::function<void(bool, bool)> onResult, std::vector<Message> messages, bool reset);
    engine::Routine Delete(std::string messageName);
  };
  struct GlobalMailData : MailboxData {
    std::string namespaceName() const override;
  };
  struct PersonalMailData : MailboxData {
    std::string namespaceName() const override { return personalNamespaceName; }
  };

  // A party invitation (or, with invited off, its cancellation).
  struct InvaiteMailData {
    std::string Name;
    std::string userId;
    std::string playerName;
    std::string password;
    bool invited = false;
    UserInfo::AccessPoint ap = UserInfo::AccessPoint::Auto;
    std::int64_t expiresAt = 0;
    template <class V> void Fields(V& v) {
      v("Name", Name);
      v("userId", userId);
      v("playerName", playerName);
      v("password", password);
      v("invited", invited);
      v("ap", ap);
      v("expiresAt", expiresAt);
    }
    bool IsExpired() const;
    static std::optional<InvaiteMailData> FromJsonText(const std::string& text);
  };

  using MessagesCallback = std::function<void(const std::vector<Message>&, const std::string& nextPageToken)>;

  static GsInbox* instance();
  static GlobalMailData* globalMail();
  static PersonalMailData* personalMail();

  // ---- service calls ----
  engine::Routine List(MessagesCallback onResult, std::string namespaceName, std::string pageToken, int limit);
  // onGranted hears true once the message's reward sheet ran (the rewards were granted now).
  engine::Routine Read(std::string namespaceName, std::string messageName, bool runStampSheet,
                       std::function<void(bool)> onGranted = {});
  engine::Routine Delete(std::string namespaceName, std::string messageName);
  // onResult gets the newly received messages, or none when the service has nothing for us.
  engine::Routine ReceiveGlobalMessage(std::function<void(const std::optional<std::vector<Message>>&)> onResult);
  engine::Routine Send(std::string namespaceName, std::string userId, std::string metadata, std::int64_t expiresAt);

  // ---- mailboxes ----
  engine::Routine ReadMail(std::function<void(bool)> onResult, MailboxData* mailbox, bool reset, int pageSize);
  engine::Routine CheckGlobalMail(bool force);
  engine::Routine CheckPersonalMail(bool force, bool reset);
  engine::Routine Initalize();
  static bool IsAcquireAction(const std::vector<Gs2Data::ActionRecord>& actions, const std::string& actionName);
  engine::Event<> onMailReaded;
  void OnMailReaded() { onMailReaded.Invoke(); }

  // ---- party invitations ----
  std::vector<InvaiteMailData> currentInviteList;
  bool isInviteNotification = false;
  engine::Event<const InvaiteMailData*> onInviteMail;
  const InvaiteMailData* recvInviteMail() const;
  bool IsRecvInviteMail() const;
  engine::Routine SendInviteMail(std::string targetUserId, bool invited, std::string password, std::int64_t expiresAt);
  engine::Routine RecvInviteMail();
  void OnPushInviteNotification(const svc::backend::PushMessage& message);
  engine::Routine DeleteInviteMailUserId(std::string userId);
  engine::Routine DeleteInviteMail(std::string messageName);
  void SetInviteNotification(bool on) { isInviteNotification = on; }

 private:
  void RaiseInviteMail() { onInviteMail.Invoke(recvInviteMail()); }
};
