#pragma once
// Shared set-up for the backend core tests: a fresh data folder and engine run per test, the
// device clock fixed inside Season2, the real backend service in-process over that clock (with
// fast password hashing and no request rate limit), and a scene holding the backend manager
// from its template. Faults go in through the service's control interface. A recording
// transport sits between the game's client and the service, so tests can read exactly what the
// game sent; the service still answers every request.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/application.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/reachability.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "services/backend/backend_server.h"
#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_backend_connection.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/presentation/message_dialog.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "services/backend/control.h"
#include "services/backend/in_process_transport.h"
#include "tests/support/test_folders.h"

namespace bctest {

namespace fs = std::filesystem;

// 2024-06-01T00:00:00Z: inside Season2, the daily roulette and the winter event.
constexpr std::int64_t kStart = 1717200000000;

// Forwards to the real transport and keeps every request the game sent.
class RecordingTransport final : public svc::backend::Transport {
 public:
  explicit RecordingTransport(std::shared_ptr<svc::backend::Transport> inner) : inner_(std::move(inner)) {}
  void Submit(svc::backend::WireRequest request, std::function<void(svc::backend::WireAnswer)> done) override {
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(request);
      sentAt_.push_back(engine::Time::unscaledTimeAsDouble());
    }
    inner_->Submit(std::move(request), std::move(done));
  }
  std::unique_ptr<svc::backend::PushChannel> OpenPush(const std::string& token) override { return inner_->OpenPush(token); }
  int64_t pollWaitMs() const override { return inner_->pollWaitMs(); }

  // The bodies sent to service.operation, in order.
  std::vector<std::string> Bodies(const std::string& service, const std::string& operation) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : sent_)
      if (r.service == service && r.operation == operation) out.push_back(r.body);
    return out;
  }
  // When (unscaled simulated seconds) each request to service.operation was sent, in order.
  std::vector<double> SentAt(const std::string& service, const std::string& operation) {
    std::lock_guard lock(mutex_);
    std::vector<double> out;
    for (std::size_t i = 0; i < sent_.size(); ++i)
      if (sent_[i].service == service && sent_[i].operation == operation) out.push_back(sentAt_[i]);
    return out;
  }
  // The request ids sent to service.operation, in order.
  std::vector<std::string> RequestIds(const std::string& service, const std::string& operation) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : sent_)
      if (r.service == service && r.operation == operation) out.push_back(r.requestId);
    return out;
  }
  int Count(const std::string& service, const std::string& operation) {
    return static_cast<int>(Bodies(service, operation).size());
  }
  std::vector<std::string> Operations() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : sent_) out.push_back(r.service + "." + r.operation);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
    sentAt_.clear();
  }

 private:
  std::shared_ptr<svc::backend::Transport> inner_;
  std::mutex mutex_;
  std::vector<svc::backend::WireRequest> sent_;
  std::vector<double> sentAt_;
};

class BackendCoreTest : public ::testing::Test {
 protected:
  BackendCoreTest() {
    data_ = pptest::FreshDataFolder("backend_core");
    // The device clock follows simulated time, so backend delays and expiries run on it.
    engine::Clock::Follow([this] { return clockBase_ + static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    engine::Reachability::Reset();
    engine::Application::ResetState();
    DateString::serverCorrectionTime = 0;
    SaveData::Destroy();
    GsBase::retryRequest = false;
    runtime_ = std::make_unique<engine::Runtime>();
    logSink_ = engine::Log::AddSink([this](const engine::LogEntry& e) { log_.push_back(e.text); });
    OpenBackend();
  }

  ~BackendCoreTest() override {
    DestroyManager();
    UserManager::Destroy();
    runtime_.reset();
    GsBackendConnection::Reset();
    engine::Log::RemoveSink(logSink_);
    engine::Log::SetConsoleEnabled(true);
    SaveData::Destroy();
    engine::Reachability::Reset();
    engine::Clock::UseReal();
    engine::DataFolder::ResetToDefault();
  }

  void OpenBackend() {
    svc::backend::ServiceOptions o;
    o.dataDir = (data_ / "server").string();
    o.pbkdf2Iterations = 1000;
    o.sessionRatePerSecond = 0;
    o.synchronousFull = false;
    service_ = GsBackendConnection::OpenEmbedded(o);
    ASSERT_NE(service_, nullptr);
    recorder_ = std::make_shared<RecordingTransport>(GsBackendConnection::transport());
    GsBackendConnection::UseTransport(recorder_);
  }

  // A service call for the game's player, beside the game (as another screen's flow would).
  svc::backend::Answer Raw(const std::string& service, const std::string& op, GsJson body) {
    svc::backend::Request r;
    r.service = service;
    r.operation = op;
    r.requestId = svc::backend::Client::NewRequestId();
    r.accessToken = m()->gs2->session()->accessToken;
    r.body = body.dump();
    return service_->Handle(r);
  }
  // How many of `item` the player holds in `inventory`, as the service counts them.
  std::int64_t Owned(const std::string& inventory, const std::string& item) {
    auto a = Raw("inventory", "listItemSets", {{"namespaceName", "master"}, {"inventoryName", inventory}, {"limit", 1000}});
    std::int64_t n = 0;
    for (const auto& s : a.body["Items"])
      if (s["ItemName"] == item) n += s["Count"].get<std::int64_t>();
    return n;
  }

  // The player's coins as the game holds them, and as the service counts them.
  static int Coins() {
    ProductItemObj* coin = Gs2Data::GiftModel::GetProductObj(Gs2Data::GiftType::Coin, Gs2Data::GiftModel::itemName_coin);
    return coin ? coin->NbOfItem() : -1;
  }
  int ServiceCoins() {
    const GsJson state = control().Inspect(gs2()->userId());
    int total = 0;
    // Rows of [slot, paid, free] as texts.
    for (const auto& w : state.value("wallets", GsJson::array()))
      total += std::stoi(w[1].get<std::string>()) + std::stoi(w[2].get<std::string>());
    return total;
  }

  // A backend server over HTTP on loopback in place of the embedded one, reached by the next
  // manager. Real sockets answer in real time, so the runtime is remade paced to real time.
  struct HttpBackend {
    std::unique_ptr<svc::backend::Service> service;
    std::unique_ptr<svc::backend::BackendHttpServer> server;
  };
  HttpBackend StartHttpBackend() {
    svc::backend::ServiceOptions o;
    o.dataDir = (data_ / "http-server").string();
    o.contentDir = (engine::Resources::contentRoot() / "backend").string();
    o.pbkdf2Iterations = 1000;
    o.sessionRatePerSecond = 0;
    o.synchronousFull = false;
    std::string error;
    HttpBackend http;
    http.service = svc::backend::Service::Open(o, &error);
    if (!http.service) {
      ADD_FAILURE() << error;
      return http;
    }
    http.server = svc::backend::BackendHttpServer::Start(*http.service, {}, &error);
    if (!http.server) {
      ADD_FAILURE() << error;
      return http;
    }
    GsBackendConnection::UseHttp("http://127.0.0.1:" + std::to_string(http.server->port()));
    runtime_.reset();
    runtime_ = std::make_unique<engine::Runtime>(engine::Runtime::Options{1.0 / 60.0, true});
    return http;
  }

  // A manager from its template, as the title scene holds it, over the recording transport.
  GsManager* MakeManager() {
    auto scene = engine::SceneManager::LoadSceneFromText(
        "backendTest", R"({"objects": [{"name": "GsManager", "template": "GsManager"}]})");
    EXPECT_TRUE(scene.ok()) << scene.error();
    GsManager* m = GsManager::instance();
    EXPECT_NE(m, nullptr);
    if (m) m->silenceLog = false;
    runtime_->RunFrames(1);
    return m;
  }
  // A restart of the game: the manager and the user data go, the next manager starts afresh.
  void RestartGame() {
    DestroyManager();
    UserManager::Destroy();
    recorder_->Clear();
    ASSERT_NE(MakeManager(), nullptr);
  }

  void DestroyManager() {
    if (GsManager* m = GsManager::instance()) engine::DestroyImmediate(m->gameObject());
    GsManager::_instance = nullptr;
  }

  GsManager* m() { return GsManager::instance(); }
  MessageDialog* dlg() { return m() ? m()->messageDlg.get() : nullptr; }
  UserGs2* gs2() { return UserGs2::instance(); }
  svc::backend::Control& control() { return service_->control(); }

  // Runs a routine of the manager to its end (or the time-out, in simulated seconds).
  bool Finish(engine::RoutineHandle h, double seconds = 120.0) {
    return runtime_->RunUntil([&] { return !h.running(); }, seconds);
  }
  bool Run(engine::Routine r, double seconds = 120.0) { return Finish(m()->StartTask(std::move(r)), seconds); }

  // Logs in (a first start creates the account) and loads.
  bool LoginAndLoad() {
    if (!Finish(m()->Login())) return false;
    if (GsManager::IsError()) return false;
    return Finish(m()->Load()) && !GsManager::IsError();
  }

  bool DialogShown() { return dlg() && dlg()->gameObject()->activeSelf() && dlg()->IsOpen(); }
  std::vector<std::string> ActiveButtons() {
    std::vector<std::string> out;
    if (!dlg()) return out;
    // In their shown order (the dialog moves each shown button last).
    auto* parent = dlg()->GetButton("ok")->transform()->parent();
    for (int i = 0; i < parent->childCount(); ++i) {
      engine::SceneObject* o = parent->GetChild(i)->gameObject();
      if (o->activeSelf()) out.push_back(o->name());
    }
    return out;
  }
  std::string Label(const std::string& button) {
    auto* b = dlg()->GetButton(button);
    auto* text = b ? b->gameObject()->GetComponentInChildren<engine::Text>(true) : nullptr;
    return text ? text->text() : std::string();
  }
  static std::string UI(const char* key) { return LocalizationString::GetUIText(key); }
  void Press(const std::string& button) { dlg()->SetButtonDown(button); }

  bool Logged(const std::string& part) const {
    for (const auto& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  svc::backend::FaultRule Fault(const std::string& op, svc::backend::FaultKind kind, int count = 1) {
    svc::backend::FaultRule r;
    r.operation = op;
    r.kind = kind;
    r.count = count;
    return r;
  }

  // Moves the device (and service) clock to `ms` now; it goes on with simulated time.
  void SetNow(std::int64_t ms) {
    clockBase_ = ms - static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0);
  }

  std::int64_t clockBase_ = kStart;
  fs::path data_;
  std::unique_ptr<engine::Runtime> runtime_;
  svc::backend::Service* service_ = nullptr;
  std::shared_ptr<RecordingTransport> recorder_;
  int logSink_ = 0;
  std::vector<std::string> log_;
};

}  // namespace bctest
