#pragma once
// GsBase: the base of every backend service wrapper. It reaches the one backend manager and its
// clients, names and state, and owns the request guard: every backend call of the game goes
// through Request, which serialises the calls that carry the login token, renews the token when
// needed, gives each call 30 seconds of unscaled time, turns offline and time-outs into the
// network error dialog and repeats the whole call when the player chooses to retry. Wrappers
// never see a failure as a return value: it sets the manager's error state and the wrapper's
// caller tests it afterwards.
#include <functional>
#include <string>
#include <string_view>

#include "engine/time/routine.h"
#include "services/backend/client.h"

class GsManager;
class GsSetting;

// What the error dialog does when it is answered.
enum class GsErrorAction : int { None = 0, Restart = 1, Quit = 2, Retry = 3 };
class CustomClient;

using GsJson = svc::backend::Json;
using GsResult = svc::backend::Result<GsJson>;
using GsError = svc::backend::BackendError;
using GsCall = svc::backend::Call<GsJson>;

class GsBase {
 public:
  GsBase() = default;
  virtual ~GsBase() = default;

  // One flag for every request: the request waiting for the error dialog is to be repeated.
  static inline bool retryRequest = false;
  static constexpr float timeoutTime = 30.0f;

  static GsManager* manager();
  static svc::backend::Client* gs2();
  static CustomClient* gs2Custom();
  static GsSetting& setting();
  static bool isError();
  static bool isErrorDisplayed();
  static bool isNewUser();
  static bool isMasterDirty();
  static bool isDataDirty();
  static bool isTakeover();
  static int busyCount();
  static void busyCount(int value);
  // The player's own backend user id (empty before the first account exists).
  static std::string userId();

  // The manager's error dialog with these values; a retry repeats the request without renewal.
  static void OnError(const std::string& text, const std::string& assertMsg, GsErrorAction errorAction);
  // The standard backend failure: network failures are retried, declared errors restart.
  static void OnError(const GsError& error);
  // A result holding an error: OnError (that error) and true; a value: false.
  static bool OnError(const GsResult& result);
  static void OnAssertError(const std::string& message);
  static void OnNetworkError();

  static bool IsErrorWith(const GsError& error, std::string_view code);
  static bool IsErrorWith(const GsResult& result, std::string_view code);
  static bool IsErrorWith(const GsError& error);
  static bool IsNetworkError(const GsError& error);

  // Starts the guarded request as a task of the manager and returns it to wait on. `call`
  // starts one attempt; it is invoked again for every repetition.
  static engine::RoutineHandle Request(std::function<engine::Routine()> call, bool updateToken);

  // One backend call as an attempt: waits for the answer and hands it to onResult.
  static engine::Routine Await(GsCall call, std::function<void(const GsResult&)> onResult);

  // The usual wrapper call: one request id for every repetition (so the backend executes a
  // repeated call once), guarded with or without the token. On success onResult gets the
  // answer; a failure goes to onFailure when given (true: it was handled) else to OnError.
  using Starter = std::function<GsCall(svc::backend::CallOptions)>;
  using ResultCallback = std::function<void(const GsJson&)>;
  // For calls whose answer nobody reads.
  static inline const ResultCallback kIgnoreResult{};
  static engine::Routine Send(Starter start, bool updateToken, std::function<void(const GsJson&)> onResult,
                              std::function<bool(const GsError&)> onFailure = {});

 private:
  static engine::Routine OnRequest(std::function<engine::Routine()> call, bool updateToken);
};

// Wrappers with no operations of their own, made by the manager.
class GsQuest : public GsBase {};
class GsMatchmaking : public GsBase {};
