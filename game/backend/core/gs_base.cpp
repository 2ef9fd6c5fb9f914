/*
 * Runs every backend request through one guard and turns failures into the manager's error dialog.
 * Send wraps a call and its answer handler into an attempt, Request starts OnRequest as a manager
 * task, and OnRequest repeats the attempt for as long as the dialog's completion sets
 * retryRequest. Await links an attempt to the client's call and passes on its result. Requests
 * that carry the token take turns through the manager's isGsAccess flag.
 */
#include "game/backend/core/gs_base.h"

#include <chrono>
#include <memory>

#include "engine/core/log.h"
#include "engine/time/time.h"
#include "game/backend/core/custom_client.h"
#include "game/backend/core/gs_backend_connection.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/localization_string.h"
#include "game/playerdata/user_gs2.h"

namespace {

// The completion of a failure that renews the login before the repeat.
std::function<void()> ReArmWithTokenRenewal() {
  // Runs once the dialog is answered. If the error still stands, nothing is repeated; otherwise
  // the dirty mark is set before the next pass of OnRequest reaches UpdateToken.
  return [] {
    GsManager* m = GsBase::manager();
    if (!m || m->isError()) return;
    m->isTokenDirty = true;
    GsBase::retryRequest = true;
  };
}

}  // namespace

// Null while no manager exists. The helpers below then report no error, no client and a busy count
// of 0, so callers need no check of their own for those.
GsManager* GsBase::manager() { return GsManager::hasInstance() ? GsManager::instance() : nullptr; }

svc::backend::Client* GsBase::gs2() {
  GsManager* m = manager();
  return m ? m->gs2.get() : nullptr;
}

CustomClient* GsBase::gs2Custom() {
  GsManager* m = manager();
  return m ? m->gs2Custom.get() : nullptr;
}

GsSetting& GsBase::setting() { return GsSetting::instance(); }

bool GsBase::isError() {
  GsManager* m = manager();
  return m && m->isError();
}

bool GsBase::isErrorDisplayed() {
  GsManager* m = manager();
  return m && m->isErrorDisplayed();
}

// This and the three tests below answer false while there is no player record.
bool GsBase::isNewUser() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 && gs2->isNewUser();
}
bool GsBase::isMasterDirty() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 && gs2->isMasterDirty();
}
bool GsBase::isDataDirty() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 && gs2->isDataDirty();
}
bool GsBase::isTakeover() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 && gs2->isTakeover;
}

int GsBase::busyCount() {
  GsManager* m = manager();
  return m ? m->busyCount() : 0;
}
void GsBase::busyCount(int value) {
  if (GsManager* m = manager()) m->busyCount(value);
}

std::string GsBase::userId() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? gs2->userId() : std::string();
}

// ---- errors -----------------------------------------------------------------------------------

void GsBase::OnError(const std::string& text, const std::string& assertMsg, GsErrorAction errorAction) {
  GsManager* m = manager();
  if (!m) return;
  std::optional<std::string> assertion;
  if (!assertMsg.empty()) assertion = assertMsg;
  m->OnErrorMessage(text, assertion, errorAction, [] {
    GsManager* mm = manager();
    if (mm && !mm->isError()) retryRequest = true;
  });
}

// The message decides two things separately. Without a network marker it is also passed on as the
// assertion text, and if it contains "error." anywhere the dialog restarts instead of retrying.
void GsBase::OnError(const GsError& error) {
  engine::Log::Warning(error.message());
  GsManager* m = manager();
  if (!m) return;
  std::optional<std::string> assertion;
  if (!IsNetworkError(error)) assertion = error.message();
  m->OnErrorMessage(LocalizationString::GetUIText("networkError"), assertion,
                    IsErrorWith(error) ? GsErrorAction::Restart : GsErrorAction::Retry, ReArmWithTokenRenewal());
}

bool GsBase::OnError(const GsResult& result) {
  if (result.ok()) return false;
  OnError(result.error());
  return true;
}

// No completion is passed, so answering this dialog never repeats the request.
void GsBase::OnAssertError(const std::string& message) {
  engine::Log::Warning(message);
  if (GsManager* m = manager())
    m->OnErrorMessage(LocalizationString::GetUIText("assertError"), message, GsErrorAction::Restart, {});
}

void GsBase::OnNetworkError() {
  if (GsManager* m = manager())
    m->OnErrorMessage(LocalizationString::GetUIText("networkError"), std::nullopt, GsErrorAction::Retry,
                      ReArmWithTokenRenewal());
}

// Looks only at the first request error and compares the end of its message. For code "notFound"
// the suffix is "error.notFound", so "item.error.notFound" matches and "error.notFound.item" does
// not. An error without request errors never matches.
bool GsBase::IsErrorWith(const GsError& error, std::string_view code) {
  const auto& errors = error.requestErrors();
  if (errors.empty()) return false;
  const std::string suffix = "error." + std::string(code);
  const std::string& message = errors.front().message;
  return message.size() >= suffix.size() && message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool GsBase::IsErrorWith(const GsResult& result, std::string_view code) {
  return !result.ok() && IsErrorWith(result.error(), code);
}

bool GsBase::IsErrorWith(const GsError& error) { return error.message().find("error.") != std::string::npos; }

bool GsBase::IsNetworkError(const GsError& error) {
  const std::string message = error.message();
  return message.find(svc::backend::kNoInternetMarker) != std::string::npos ||
         message.find(svc::backend::kRequestErrorMarker) != std::string::npos;
}

// ---- the request guard ------------------------------------------------------------------------

engine::RoutineHandle GsBase::Request(std::function<engine::Routine()> call, bool updateToken) {
  GsManager* m = manager();
  if (!m) return {};
  return m->StartTask(OnRequest(std::move(call), updateToken));
}

// One guarded request from start to finish. Without updateToken it neither waits its turn nor
// renews the token, but it keeps the same time limit, dialog and repetition.
engine::Routine GsBase::OnRequest(std::function<engine::Routine()> call, bool updateToken) {
  GsManager* m = manager();
  if (!m) co_return;
  if (updateToken) {
    // Waits out a pending error too: the request then runs after the retry (or dies with the
    // manager on a restart) instead of ending without a call and leaving its busy count raised.
    engine::While waiting{[] {
      GsManager* mm = manager();
      return mm && (mm->isGsAccess || mm->isTokenUpdated || mm->isError());
    }};
    co_await waiting;
    // Nothing suspends between the end of the wait and this line, so no other routine can take the
    // turn in between. Every exit below has to clear the flag, or later token requests would wait
    // forever.
    m->isGsAccess = true;
    m->retryCount = 0;
  }
  do {
    // Cleared before each attempt, so only a retry chosen during this pass leads to another one.
    retryRequest = false;
    bool isNetError = false;
    if (updateToken && GsManager::IsOnline()) {
      co_await m->UpdateToken();
      // A failed renewal ends the request without making the call. The turn is given back first,
      // so that others can go on once the error is cleared.
      if (m->isError()) {
        m->isGsAccess = false;
        co_return;
      }
    }
    // Asked again because the connection may have dropped during the renewal. Offline, the call is
    // not started and the dialog comes at once.
    if (!GsManager::IsOnline()) {
      isNetError = true;
    } else {
      float timer = timeoutTime;
      // A server of its own answers in real time: frames run faster than real time (as fast as
      // possible, or at a clock rate) must not give up on it sooner than 30 real seconds.
      const bool outside = GsBackendConnection::isOutside();
      const auto wallStart = std::chrono::steady_clock::now();
      auto wallSpent = [wallStart] {
        return std::chrono::duration<float>(std::chrono::steady_clock::now() - wallStart).count();
      };
      // Shared with the completion callback, so the flag stays valid even if the callback outlives
      // this pass.
      auto running = std::make_shared<bool>(true);
      engine::RoutineHandle task = m->StartTask(call(), [running] { *running = false; });
      // Unscaled time: a game paused at time scale 0 must not hold a request open forever.
      while (*running) {
        timer -= engine::Time::unscaledDeltaTime();
        // At one unscaled second per frame the timer runs out after 30 frames. If those took 3
        // real seconds, an outside server is still waited for until 30 real seconds have passed,
        // while the embedded service times out right there.
        const bool timedOut = timer <= 0.0f && (!outside || wallSpent() >= timeoutTime);
        if (timedOut || m->isError()) {
          m->StopTask(task);
          engine::Log::Warning("Request Timeout");
          isNetError = true;
          break;
        }
        co_await engine::NextFrame{};
      }
    }
    if (isNetError) OnNetworkError();
    engine::While shown{[] { return isErrorDisplayed(); }};
    // The dialog's answer sets retryRequest, so the loop condition can only be read after it has
    // closed.
    co_await shown;
  } while (retryRequest);
  if (updateToken) m->isGsAccess = false;
}

// An invalid call is reported as a no-internet error, so a missing client goes down the same retry
// path as a lost connection.
engine::Routine GsBase::Await(GsCall call, std::function<void(const GsResult&)> onResult) {
  if (!call.valid()) {
    if (onResult) onResult(GsResult::Err(GsError::NoInternet("no backend client")));
    co_return;
  }
  // A call stopped by the guard is cancelled, so its late answer is dropped unread.
  struct CancelUnlessDone {
    GsCall call;
    ~CancelUnlessDone() {
      if (!call.done()) call.cancel();
    }
  } guard{call};
  engine::Until answered{[call] { return call.done(); }};
  co_await answered;
  if (onResult) onResult(call.result());
}

// The starter is copied into the attempt and not moved, because each repetition calls it again
// with fresh options that carry the same request id.
engine::Routine GsBase::Send(Starter start, bool updateToken, std::function<void(const GsJson&)> onResult,
                             std::function<bool(const GsError&)> onFailure) {
  const std::string requestId = svc::backend::Client::NewRequestId();
  std::function<void(const GsResult&)> handle = [onResult, onFailure](const GsResult& r) {
    if (r.ok()) {
      if (onResult) onResult(r.value());
      return;
    }
    // Expected refusals are dealt with here: when onFailure returns true, no dialog opens and the
    // request ends normally.
    if (onFailure && onFailure(r.error())) return;
    OnError(r.error());
  };
  std::function<engine::Routine()> call = [start, requestId, handle]() {
    svc::backend::CallOptions o;
    o.requestId = requestId;
    // Checked on every attempt, since the client may be gone by the time of a retry.
    if (!gs2()) return Await(GsCall(), handle);
    return Await(start(std::move(o)), handle);
  };
  engine::RoutineHandle request = Request(call, updateToken);
  co_await request;
}
