/*
 * Runs the player's account against the backend: first-time creation, login, push notifications,
 * and moving an account to another device by takeover. Most routines wrap a request in a starter
 * and await Send with one callback for the answer and often another for failures; after the wait
 * they check isError() before going on. The credentials live in UserGs2, where Login reads them,
 * so they must be stored there first. Waits may span a change of user data, so UserGs2 is fetched
 * again before it is written.
 */
#include "game/backend/core/gs_account.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/platform/clock.h"
#include "game/backend/core/custom_client.h"
#include "game/backend/core/gs_backend_connection.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/localization_string.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

// Missing members fall back to empty text and 0, so a session comes back even from an incomplete
// answer.
svc::backend::Session ToSession(const GsJson& j) {
  return svc::backend::Session{j.value("AccessToken", std::string()), j.value("UserId", std::string()),
                               j.value("ExpiresAt", std::int64_t(0))};
}

// The account is nested under Item in the answer; without that object a default account is
// returned.
GsAccountData ToAccount(const GsJson& answer) {
  GsAccountData a;
  auto item = answer.find("Item");
  if (item == answer.end() || !item->is_object()) return a;
  a.UserId = item->value("UserId", std::string());
  a.Password.value(item->value("Password", std::string()));
  a.CreatedAt = item->value("CreatedAt", std::int64_t(0));
  return a;
}

void SaveUser() {
  if (UserManager* m = UserManager::instance()) m->Save();
}

}  // namespace

// No client is made here. The finished profile is handed to onResult, which is not called at all
// when there is no transport or an error is already set.
engine::Routine GsAccount::Initalize(std::function<void(const Profile&)> onResult) {
  engine::Log::Info("GsAccount SDK のクライアントを初期化");
  Profile profile;
  profile.options.clientId = setting().clientId;
  profile.options.clientSecret = setting().clientSecret;
  profile.options.accountNamespace = setting().accountNamespaceName;
  // Passed as a function so that the time is read whenever it is needed, not frozen at the moment
  // of set-up.
  profile.options.clock = [] { return engine::Clock::NowUnixMillis(); };
  profile.transport = GsBackendConnection::transport();
  if (!profile.transport) {
    OnAssertError("GsAccount.Initalize > the backend is not reachable");
    co_return;
  }
  if (!isError() && onResult) onResult(profile);
}

engine::Routine GsAccount::Reopen() {
  engine::Log::Info("GsAccount.Reopen");
  if (svc::backend::Client* client = gs2()) client->EnablePush();
  // Nothing here waits; the co_return makes the function a coroutine, so callers can await it like
  // the others.
  co_return;
}

engine::Routine GsAccount::Finalize() {
  svc::backend::Client* client = gs2();
  // There is nothing to close without a client or a session, or when both connections are already
  // down. One live connection is enough to go on to Close.
  if (!client || !client->session() || (client->restDisconnected() && client->pushDisconnected())) co_return;
  engine::Log::Info("GsAccount.Finalize");
  client->Close();
}

engine::Routine GsAccount::CreateAndLogin(std::function<void(const svc::backend::Session&)> onResult) {
  // This local hides the gs2() accessor for the backend client, which is why the starter below
  // spells out GsBase::gs2().
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) co_return;
  if (!gs2->IsAccountRegistered()) {
    engine::Log::Info("GS2 アカウントを新規作成");
    // Shared storage carries the answer from the callback back to this routine, and stays valid
    // for as long as either still holds it.
    auto created = std::make_shared<std::optional<GsAccountData>>();
    Starter start = [](svc::backend::CallOptions o) {
      return GsBase::gs2()->account().create({{"namespaceName", setting().accountNamespaceName}}, std::move(o));
    };
    std::function<void(const GsJson&)> keep = [created](const GsJson& r) { *created = ToAccount(r); };
    // The service makes only so many accounts an hour for one device: a player is told so, not
    // that the network failed.
    std::function<bool(const GsError&)> onFailure = [](const GsError& e) {
      // Returning false reports the error as not dealt with here; true says this callback has
      // handled it.
      if (!IsErrorWith(e, "limitExceeded")) return false;
      OnError(LocalizationString::GetUIText("errorAccountLimit"), e.message(), GsErrorAction::Restart);
      return true;
    };
    co_await Send(start, false, keep, onFailure);
    // Both checks are needed: an error callback can handle a failure itself, so the absence of an
    // error does not prove that an account arrived.
    if (isError() || !created->has_value()) co_return;
    if (UserGs2* fresh = UserGs2::instance()) {
      fresh->account = **created;
      fresh->SetDirty();
    }
    // Saved before logging in, so a login that fails or an app that closes does not lose the new
    // account and use up another creation from the hourly allowance.
    SaveUser();
  }
  engine::Log::Info("GS2 ログイン");
  auto session = std::make_shared<std::optional<svc::backend::Session>>();
  std::function<void(const svc::backend::Session&)> keep = [session](const svc::backend::Session& s) { *session = s; };
  co_await Login(keep);
  // The session is tested as well as the error state, so onResult is not given an empty one.
  if (isError() || !session->has_value()) co_return;
  if (onResult) onResult(**session);
}

engine::Routine GsAccount::Login(std::function<void(const svc::backend::Session&)> onResult) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) co_return;
  // Copied out before the wait, so the starter holds plain values and no pointer to user data that
  // might be replaced in the meantime.
  const std::string user = gs2->account.UserId;
  const std::string password = gs2->account.Password.value();
  Starter start = [user, password](svc::backend::CallOptions o) {
    return GsBase::gs2()->account().authenticate({{"namespaceName", setting().accountNamespaceName},
                                                  {"keyId", setting().accountEncryptionKeyId},
                                                  {"userId", user},
                                                  {"password", password}},
                                                 std::move(o));
  };
  std::function<void(const GsJson&)> onSession = [onResult](const GsJson& r) {
    if (onResult) onResult(ToSession(r));
  };
  // The account is gone: only contact or quitting is left.
  std::function<bool(const GsError&)> onFailure = [](const GsError& e) {
    if (!IsErrorWith(e, "notFound")) return false;
    OnError(LocalizationString::GetUIText("errorAccount"), e.message(), GsErrorAction::Quit);
    return true;
  };
  co_await Send(start, false, onSession, onFailure);
}

engine::Routine GsAccount::SetUserId() {
  Starter start = [](svc::backend::CallOptions o) {
    return GsBase::gs2()->gateway().setUserId(
        {{"namespaceName", setting().gatewayNamespaceName}, {"allowConcurrentAccess", true}}, std::move(o));
  };
  // The duplicate case has its own text and offers a restart; other errors are passed back as
  // unhandled.
  std::function<bool(const GsError&)> onFailure = [](const GsError& e) {
    if (!IsErrorWith(e, "duplicate")) return false;
    OnError(LocalizationString::GetUIText("networkErrorDuplicate"), std::string(), GsErrorAction::Restart);
    return true;
  };
  co_await Send(start, false, kIgnoreResult, onFailure);
}

engine::Routine GsAccount::SetFirebaseToken(std::string token) {
  // The push token is a device secret: it goes to the gateway and nowhere else.
  Starter start = [token](svc::backend::CallOptions o) {
    return gs2Custom()->Gateway.SetFirebaseToken(std::move(o), setting().gatewayNamespaceName, token);
  };
  co_await Send(start, false, kIgnoreResult);
}

engine::Routine GsAccount::SendNotification(std::function<void(bool)> onResult, std::string targetUserId,
                                            std::string subject, std::string payload, std::string sound,
                                            bool enableTransferMobileNotification) {
  Starter start = [targetUserId, subject, payload, sound, enableTransferMobileNotification](svc::backend::CallOptions o) {
    return gs2Custom()->Gateway.SendNotification(std::move(o), setting().gatewayNamespaceName, targetUserId, subject,
                                                 payload, sound, enableTransferMobileNotification);
  };
  // onResult is called with true after a send and is not called with false. When the target is
  // offline it is not called at all, so a caller must not wait for an answer through it.
  std::function<void(const GsJson&)> onSent = [onResult](const GsJson&) {
    if (onResult) onResult(true);
  };
  // The target is not connected: the sender's flow goes on as if nothing was sent.
  std::function<bool(const GsError&)> onFailure = [](const GsError& e) {
    if (!IsErrorWith(e, "offline")) return false;
    engine::Log::Info("GsAccount.SendNotification > " + e.message());
    return true;
  };
  co_await Send(start, true, onSent, onFailure);
}

// Sends an empty sound name and gives Send no failure callback, so no error gets special treatment
// here.
engine::Routine GsAccount::SendMobileNotification(std::string targetUserId, std::string subject, std::string payload) {
  Starter start = [targetUserId, subject, payload](svc::backend::CallOptions o) {
    return gs2Custom()->Gateway.SendMobileNotificationByUserId(std::move(o), setting().gatewayNamespaceName,
                                                               targetUserId, subject, payload, std::string());
  };
  co_await Send(start, true, kIgnoreResult);
}

// Clears the backend's setting first and the local copy after it, so an error leaves the local
// record in place. The local part runs even if no takeover was registered. It marks the data dirty
// without saving; AddTakeOverSetting saves once the new setting is stored.
engine::Routine GsAccount::DeleteTakeOverSetting() {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) co_return;
  if (gs2->isRegistTakeover()) {
    Starter start = [](svc::backend::CallOptions o) {
      return GsBase::gs2()->account().deleteTakeOverSetting(
          {{"namespaceName", setting().accountNamespaceName}, {"type", takeOverType}}, std::move(o));
    };
    // A setting that is already gone is the state wanted here, so notFound counts as handled and
    // the local copy is still cleared.
    std::function<bool(const GsError&)> onFailure = [](const GsError& e) { return IsErrorWith(e, "notFound"); };
    co_await Send(start, true, kIgnoreResult, onFailure);
    if (isError()) co_return;
  }
  if (UserGs2* fresh = UserGs2::instance()) {
    fresh->takeover = GsAccountData{};
    fresh->SetDirty();
  }
}

// Replaces the player's takeover id and password. onResult receives empty text on success and
// "duplicate" when the id is taken.
engine::Routine GsAccount::AddTakeOverSetting(std::function<void(const std::string&)> onResult, std::string newUserId,
                                              std::string password) {
  busyCount(busyCount() + 1);
  // The previous setting has to go first because the new one is registered under the same
  // takeOverType.
  co_await DeleteTakeOverSetting();
  if (isError()) co_return;
  // Tells a stored setting from a handled duplicate: both can come back from Send without an
  // error, but just the first may be written to the local data.
  auto stored = std::make_shared<bool>(false);
  Starter start = [newUserId, password](svc::backend::CallOptions o) {
    return GsBase::gs2()->account().addTakeOverSetting({{"namespaceName", setting().accountNamespaceName},
                                                        {"type", takeOverType},
                                                        {"userIdentifier", newUserId},
                                                        {"password", password}},
                                                       std::move(o));
  };
  std::function<void(const GsJson&)> onAdded = [stored](const GsJson&) { *stored = true; };
  std::function<bool(const GsError&)> onFailure = [onResult](const GsError& e) {
    if (!IsErrorWith(e, "duplicate")) return false;
    if (onResult) onResult("duplicate");
    return true;
  };
  co_await Send(start, true, onAdded, onFailure);
  if (isError()) co_return;
  if (*stored) {
    if (UserGs2* gs2 = UserGs2::instance()) {
      gs2->takeover.UserId = newUserId;
      gs2->takeover.Password.value(password);
      gs2->SetDirty();
    }
    SaveUser();
    // The count is lowered before the callback, so code run from onResult no longer sees this
    // operation as busy.
    busyCount(busyCount() - 1);
    if (onResult) onResult(std::string());
    co_return;
  }
  busyCount(busyCount() - 1);
}

// Exchanges a takeover id and password for the account behind them, then replaces the local user
// data with it. It does not log in: a later Login picks up the credentials stored here.
engine::Routine GsAccount::DoTakeOver(std::function<void(bool)> onResult, std::string newUserId, std::string password) {
  busyCount(busyCount() + 1);
  auto account = std::make_shared<std::optional<GsAccountData>>();
  Starter start = [newUserId, password](svc::backend::CallOptions o) {
    return GsBase::gs2()->account().doTakeOver({{"namespaceName", setting().accountNamespaceName},
                                                {"type", takeOverType},
                                                {"userIdentifier", newUserId},
                                                {"password", password}},
                                               std::move(o));
  };
  std::function<void(const GsJson&)> keep = [account](const GsJson& r) { *account = ToAccount(r); };
  // A wrong id or password is the player's to correct: no dialog, just no success.
  std::function<bool(const GsError&)> onFailure = [](const GsError& e) { return !IsNetworkError(e); };
  co_await Send(start, true, keep, onFailure);
  if (isError()) co_return;
  // No error and no account means the id or password was refused. This exit comes before the
  // connection is closed and the data deleted, so a mistyped password leaves the current player
  // untouched.
  if (!account->has_value()) {
    busyCount(busyCount() - 1);
    if (onResult) onResult(false);
    co_return;
  }
  // The order matters: the old account's connection is closed while its data still exists, and the
  // data is deleted after that.
  co_await Finalize();
  UserManager::Delete();
  // Pointers to the old user data must not be used past the delete, so the manager and its UserGs2
  // are fetched anew after a frame has passed.
  co_await engine::NextFrame{};
  UserManager* fresh = UserManager::instance();
  UserGs2* gs2 = fresh ? fresh->gs2() : nullptr;
  if (gs2) {
    gs2->account = **account;
    gs2->takeover.UserId = newUserId;
    // The takeover id and password are kept along with the account, since the backend has just
    // accepted them as this account's current setting.
    gs2->takeover.Password.value(password);
    gs2->isTakeover = true;
    gs2->userDataVersion = 0;
    gs2->SetDirty();
    // Written at once: the old data is already deleted, so until this save the taken-over
    // credentials exist in memory alone.
    fresh->Save();
  }
  if (!isError()) {
    busyCount(busyCount() - 1);
    if (onResult) onResult(true);
  }
}
