#pragma once
// GsFriend: the friend service. Five cached lists of other players (friends, requests sent and
// received, the black list, players met), the requests and blocks with their user-to-user
// pushes, the player's own card (its upload and its reading back at load, which restores a
// taken-over account's look) and the cache of other players' cards. The caches live in the
// player's backend record; lists are re-read from the service at most once a day.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"
#include "game/playerdata/transient_event.h"
#include "services/backend/push_hub.h"

class ImageAsset;

class GsFriend : public GsBase {
 public:
  struct UserId {
    std::string _value;
    const std::string& value() const { return _value; }
    void value(std::string v) { _value = std::move(v); }
    template <class V> void Fields(V& v) { v("_value", _value); }
  };

  struct FriendData {
    static constexpr std::int64_t expiredSeconds = 86400;
    static constexpr std::int64_t reloadExpiredSeconds = 30;
    std::vector<UserId> ids;
    std::int64_t updateDate = 0;
    TransientEvent<> onUpdateList;
    template <class V> void Fields(V& v) {
      v("ids", ids);
      v("updateDate", updateDate);
    }

    bool IsExpired() const;
    bool IsReloadExpired() const;
    double nextReloadSeconds() const;
    // The text hashes of the ids, as rooms publish them for their players.
    std::vector<int> idsHash() const;
    bool Contains(const std::string& userId) const;

    void UpdateList(const std::vector<std::string>& newIds, bool kickBlackUser);
    void UpdateDate();
    void Add(const std::string& userId);
    void Remove(const std::string& userId);
    // Newest card first (by the cached card's lastDate); equal dates keep list order.
    std::vector<UserId> GetSortedIds() const;
    bool IsNew() const;
    void ResetNew();
    void ClearEmpty();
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
    // Server now minus lastDate, never negative.
    std::chrono::milliseconds lastSpan() const;
    // The icon name of the profile's skin, empty when the skin is unknown or unset.
    std::string skinIcon() const;
    ImageAsset* flagIcon() const;
  };

  struct UserProfile {
    static constexpr std::int64_t expiredSeconds = 86400;
    static constexpr std::int64_t expiredDestroySeconds = 2592000;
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
    bool IsExpired() const;
    bool IsExpiredDestroy() const;
    bool IsFriend() const;
    bool IsSendRequested() const;
    bool IsRecvRequested() const;
    bool IsBlocked() const;
    bool IsNpc() const { return profile.identifyID == PublicProfile::NPC_IDENTIFY_ID; }
  };

  static constexpr int friendMaxCap = 120;
  static constexpr int blackMapCap = 120;
  static constexpr int maxPlayedPlayerCount = 100;
  static constexpr std::int64_t myProfileExpiredSeconds = 86400;

  static constexpr const char* subjectSendRequest = "GsFriend:SendRequest";
  static constexpr const char* subjectDeleteRequest = "GsFriend:DeleteRequest";
  static constexpr const char* subjectAccept = "GsFriend:Accept";

  using ListCallback = std::function<void(FriendData&)>;
  using TextCallback = std::function<void(const std::string&)>;

  static GsFriend* instance();
  // Reloads the local player's actor's look from the user data, when the actor exists; set by
  // the actor module, which sits above this one. A taken-over account's look calls it.
  static inline std::function<void()> reloadUserSkins;

  // ---- the cached lists (the backend record's fields) ----
  static FriendData* friendList();
  static FriendData* sendFriendList();
  static FriendData* recvFriendList();
  static FriendData* blackPlayers();
  static FriendData* playedPlayers();
  static bool IsBlackUser(const std::string& userId);
  static bool IsFriendCap();
  static bool IsBlackCap();

  void AddPlayedPlayer(const std::string& userId, const std::optional<PublicProfile>& card);
  void DeletePlayedPlayer(const std::string& userId);

  // ---- requests, friends and blocks ----
  engine::Routine SendRequest(TextCallback onResult, std::string targetUserId);
  engine::Routine DeleteRequest(std::string targetUserId);
  engine::Routine Accept(TextCallback onResult, std::string targetUserId);
  engine::Routine Reject(std::string targetUserId);
  engine::Routine DeleteFriend(std::string targetUserId);
  engine::Routine RegisterBlackList(std::string targetUserId);
  engine::Routine UnregisterBlackList(std::string targetUserId);

  // ---- list reads ----
  engine::Routine ListFriends(ListCallback onResult);
  engine::Routine ListSendRequests(ListCallback onResult);
  engine::Routine ListReceiveRequests(ListCallback onResult);
  engine::Routine GetBlackList();

  // ---- pushes ----
  engine::Routine SendNotification(std::string targetUserId, std::string subject);
  void SetNotification(bool on) { isNotification = on; }
  void OnPushNotification(const svc::backend::PushMessage& message);

  engine::Routine Initalize();

  // ---- the player's card ----
  static PublicProfile CreateSelfProfile();
  static std::string PublicProfileToJson(const PublicProfile& card);
  static std::optional<PublicProfile> PublicProfileJsonToObj(const std::string& text);
  bool IsMyProfileExpired() const;
  void SetMyProfileDirty() { myProfileSendDate = 0; }
  engine::Routine UpdateMyProfile();
  engine::Routine GetMyProfile(std::function<void(const PublicProfile&)> onResult);
  engine::Routine LoadMyProfile();
  // The service's record {UserId, PublicProfile}; read without the player's login.
  engine::Routine GetPublicProfile(std::function<void(const GsJson&)> onResult, std::string targetUserId);
  // The takeover check on the player's own card as read back at load.
  static void OnMyProfileLoaded(const PublicProfile& card);

  // ---- other players' cards ----
  static std::vector<UserProfile>* cashedProfile();
  static UserProfile* GetCashProfile(const std::string& userId);
  static void SetCashProfile(const std::string& userId, const PublicProfile& card);
  static void DeleteCashProfile(const std::string& userId);
  static void SetNewCash(const std::string& userId, bool isNew);
  static void DeleteOldCashProfiles();

  bool isNotification = false;
  std::int64_t myProfileSendDate = 0;

 private:
  // One friend-service call for the signed-in player in the common namespace.
  static Starter FriendCall(const char* operation, GsJson args);
};
