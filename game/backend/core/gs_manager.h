#pragma once
// GsManager: the game's single entry to the hosted backend. One scene component (placed in the
// title scene, kept across scene changes until a restart destroys it just before the title is
// loaded again). It owns one object of every backend service wrapper, the backend client with
// the game's client extensions and the login session; it keeps the busy count behind the access
// indicator, the pending error and the one error dialog, and restarts or quits the game when an
// error leaves no other way. Push messages arrive on the client's receive thread and are handed
// to the main thread here, once per frame, in arrival order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "game/backend/core/custom_client.h"
#include "game/backend/core/gs_account.h"
#include "game/backend/core/gs_base.h"
#include "game/backend/core/gs_dictionary.h"
#include "game/backend/core/gs_formation.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/core/gs_version.h"
#include "game/backend/core/room_ticket_keeper.h"
#include "game/core/singleton_behaviour.h"
#include "services/backend/client.h"

class MessageDialog;
class GsExchange;
class GsExperience;
class GsFriend;
class GsInbox;
class GsInventory;
class GsLottery;
class GsMoney;
class GsLimit;
class GsMission;
class GsRanking;
class GsShowcase;

class GsManager : public SingletonBehaviour<GsManager> {
 public:
  using ErrorAction = GsErrorAction;
  using PushMessage = svc::backend::PushMessage;

  engine::Event<float> onProgress;
  engine::Event<const PushMessage&> onNotificationMessage;

  // ---- the service wrappers, made with the manager in this order ----
  // Those of game/backend/services (friends, wallet, showcase, inventory, ranking, lottery,
  // mail, exchange) are set by serviceWrappers().make once the others are made; without that
  // library they stay empty.
  GsAccount account;
  std::shared_ptr<GsFriend> friend_;  // `friend` is a keyword
  GsMoney* money = nullptr;
  GsMission* mission = nullptr;
  GsMission* singleMission = nullptr;
  GsLimit* limit = nullptr;
  GsShowcase* showcase = nullptr;
  GsInventory* inventory = nullptr;
  GsUtility utility;
  GsSchedule schedule;
  GsQuest quest;
  GsRanking* ranking = nullptr;
  GsExperience* experience = nullptr;
  GsVersion version;
  GsMatchmaking match;
  std::shared_ptr<GsInbox> inbox;
  GsDictionary dictionary;
  GsFormation formation;
  GsJob job;
  GsLottery* lottery = nullptr;
  GsExchange* exchange = nullptr;

  std::unique_ptr<svc::backend::Client> gs2;
  std::unique_ptr<CustomClient> gs2Custom;
  std::optional<svc::backend::Session> session;

  // ---- scene values ----
  bool autoLogin = true;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<engine::SceneObject> accessDlg;
  engine::Ref<GsSetting> settingMaster;
  engine::Ref<GsSetting> settingDebug;
  // The engine's console log is switched off when the manager starts (a shipped build logs
  // nothing); the main job and tests keep it on.
  bool silenceLog = true;
  std::string supportMailAddress = "support@parkparty.example";

  // ---- state ----
  bool isFocused = false;
  std::optional<std::string> latestError;
  bool isVisibleAcess = true;
  bool _isReady = false;
  bool isTokenDirty = false;
  int retryCount = 0;
  bool isGsAccess = false;
  bool isTokenUpdated = false;

  // The part of the manager that game/backend/services supplies, set at that library's start:
  // `make` sets its wrappers when a manager is made, `awake` adds their push handlers, `update`
  // runs each frame, `pushToken` hands the analytics service's push token to the account at
  // login, and `load` runs one wrapper's step of the load.
  enum class ServiceStep { Friends, Inventory, Showcase, Wallet, Lottery, Mail, Exchange };
  struct ServiceWrappers {
    std::function<void(GsManager&)> make;
    std::function<void(GsManager&)> awake;
    std::function<void()> update;
    std::function<engine::Routine(GsManager&)> pushToken;
    std::function<engine::Routine(GsManager&, ServiceStep)> load;
  };
  static ServiceWrappers& serviceWrappers();

  // Every link the game hands to the platform (contact mail, store page): the platform's
  // opener (engine::Application::OpenURL) logs it and raises this event.
  static engine::Event<const std::string&>& onOpenURL();
  static void OpenURL(const std::string& url);
  // Raised when a restart or a quit leaves the room; the room hub of each client adds itself
  // at its start and leaves its room when it is the running client's hub.
  static engine::Event<>& onLeaveRoom();
  // Raised when the load brings a new region list; the networking layer forgets its stored
  // best region (it adds itself when loaded).
  static engine::Event<>& onPhotonRegionDirty();
  // Every character but RFC 3986's unreserved ones percent-encoded (UTF-8 bytes).
  static std::string EscapeUriData(std::string_view text);

  // ---- derived state ----
  bool isError() const { return latestError.has_value(); }
  static bool IsError();
  static bool IsReady();
  static bool IsBusy();
  static bool IsOnline();
  bool isErrorDisplayed() const;
  GsSetting& setting() const { return GsSetting::instance(); }

  // ---- lifecycle ----
  GsManager();
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool hasFocus) override;
  void VisitFields(engine::FieldVisitor& v) override;

  // ---- start-up ----
  engine::RoutineHandle Login();
  engine::RoutineHandle Load();
  engine::RoutineHandle Logout();
  engine::Routine AutoLogin();
  // The account steps alone; the token renewal runs them without progress.
  engine::Routine LoginServer(std::function<void(float)> progress);
  engine::Routine UpdateMissionCounter(bool isNextDay);

  // ---- tasks ----
  engine::RoutineHandle StartTask(engine::Routine task, std::function<void()> onComplated = {});
  void StopTask(const engine::RoutineHandle& handle);

  // ---- busy count ----
  int busyCount() const { return busyCount_; }
  void busyCount(int value);

  // ---- errors ----
  void OnErrorMessage(const std::string& text, const std::optional<std::string>& assertMsg, ErrorAction errorAction,
                      std::function<void()> onDone);
  void ResetErrorButtons();
  void SendErrorMail(const std::string& errorMsg);

  // ---- leaving ----
  void Restart(bool reloadUserData, bool isError = false);
  void Reload();
  void Quit();

  // ---- login token and session ----
  engine::Routine UpdateToken();
  void SetProfile(const GsAccount::Profile& profile);
  void SetSession(const svc::backend::Session& newSession);

  // The room ticket the manager keeps for `userId` (the room service's proof of that id), or ""
  // without a manager, a login of that user or an unexpired ticket.
  static std::string RoomTicket(const std::string& userId);

  void SetProgress(int count, int max, float rate = 0.0f);
  static engine::Routine LoadAudio();

 private:
  void RefreshAccessIndicator();
  void OnRetry(int busyBack);
  bool OnAnswer(const std::string& button, const std::optional<std::string>& assertMsg, ErrorAction errorAction,
                int busyBack, const std::function<void()>& onDone);
  engine::Routine LoginAndCheckServer();
  engine::Routine LoadServer();
  engine::Routine ToTitle();
  engine::Routine QuitRoutine();
  engine::Routine RunTask(engine::Routine task, std::function<void()> onComplated);
  static void LeaveRoom();
  engine::Routine LoadService(ServiceStep step);

  int busyCount_ = 0;
  bool leaving_ = false;
  int count_ = 0;
  int maxCount_ = 0;
  bool nextDay_ = false;
  std::shared_ptr<svc::backend::PushInbox> pushInbox_ = std::make_shared<svc::backend::PushInbox>();
  RoomTicketKeeper roomTicket_;
};
