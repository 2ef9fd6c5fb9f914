#pragma once
// The friend service's cached records: listed user ids, the player card and the cache of other
// players' cards, as kept in the player's backend record.
#include <cstdint>
#include <string>
#include <vector>

#include "game/playerdata/transient_event.h"

class GsFriend {
 public:
  struct UserId {
    std::string _value;
    const std::string& value() const { return _value; }
    void value(std::string v) { _value = std::move(v); }
    template <class V> void Fields(V& v) { v("_value", _value); }
  };

  struct FriendData {
    static constexpr std::int64_t expiredSeconds = 86400;
    std::vector<UserId> ids;
    std::int64_t updateDate = 0;
    TransientEvent<> onUpdateList;
    template <class V> void Fields(V& v) {
      v("ids", ids);
      v("updateDate", updateDate);
    }
  };

  struct PublicProfile {
    static constexpr const char* NPC_IDENTIFY_ID = "NPC_ID";
    std::string identifyID;
    std::string playerName;
    std::string flag;
    std::int64_t level = 0;
    std::int64_t lastDate = 0;
    std::string skinId;
    std::vector<std::string> acces;
    std::vector<std::string> emotes;
    template <class V> void Fields(V& v) {
      v("identifyID", identifyID);
      v("playerName", playerName);
      v("flag", flag);
      v("level", level);
      v("lastDate", lastDate);
      v("skinId", skinId);
      v("acces", acces);
      v("emotes", emotes);
    }
    bool IsValid() const { return lastDate > 0; }
    // The icon name of the profile's skin, empty when the skin is unknown or unset.
    std::string skinIcon() const;
  };

  struct UserProfile {
    std::string userId;
    PublicProfile profile;
    std::int64_t updateDate = 0;
    bool isNew = false;
    template <class V> void Fields(V& v) {
      v("userId", userId);
      v("profile", profile);
      v("updateDate", updateDate);
      v("isNew", isNew);
    }
  };
};
