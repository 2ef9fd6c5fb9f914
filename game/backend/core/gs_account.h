#pragma once
// GsAccount: the player's identity on the backend. Builds and reopens the backend client,
// creates the account on first start and logs in with it, registers the user id and the push
// token at the gateway, sends push notifications to other players, and keeps the takeover
// setting with which a player moves the account to another device. The account password goes
// only to the backend and into the player's record, which keeps it in protected form.
#include <functional>
#include <memory>
#include <string>

#include "game/backend/core/gs_base.h"

class GsAccount : public GsBase {
 public:
  // The client profile: the client pair and how to reach the backend.
  struct Profile {
    svc::backend::ClientOptions options;
    std::shared_ptr<svc::backend::Transport> transport;
  };
  static constexpr int takeOverType = 0;

  engine::Routine Initalize(std::function<void(const Profile&)> onResult);
  engine::Routine Reopen();
  engine::Routine Finalize();
  engine::Routine CreateAndLogin(std::function<void(const svc::backend::Session&)> onResult);
  engine::Routine Login(std::function<void(const svc::backend::Session&)> onResult);
  engine::Routine SetUserId();
  engine::Routine SetFirebaseToken(std::string token);
  engine::Routine SendNotification(std::function<void(bool)> onResult, std::string targetUserId, std::string subject,
                                   std::string payload, std::string sound, bool enableTransferMobileNotification);
  engine::Routine SendMobileNotification(std::string targetUserId, std::string subject, std::string payload);
  engine::Routine DeleteTakeOverSetting();
  // onResult: "duplicate" when the id is taken, empty text once stored.
  engine::Routine AddTakeOverSetting(std::function<void(const std::string&)> onResult, std::string newUserId,
                                     std::string password);
  engine::Routine DoTakeOver(std::function<void(bool)> onResult, std::string newUserId, std::string password);
};
