#pragma once
// The mail service's cached mailboxes, as kept in the player's backend record.
#include <cstdint>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"

class GsInbox {
 public:
  static constexpr const char* personalNamespaceName = "personal";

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
  };

  struct MessageData {
    std::string namespaceName;
    Message message;
    template <class V> void Fields(V& v) {
      v("namespaceName", namespaceName);
      v("message", message);
    }
  };

  struct MailboxData {
    static constexpr std::int64_t expiredSeconds = 86400;
    std::vector<MessageData> messageList;
    std::int64_t updateDate = 0;
    template <class V> void Fields(V& v) {
      v("messageList", messageList);
      v("updateDate", updateDate);
    }
  };
  struct GlobalMailData : MailboxData {
    static const char* namespaceName() { return "master"; }
  };
  struct PersonalMailData : MailboxData {
    static const char* namespaceName() { return personalNamespaceName; }
  };
};
