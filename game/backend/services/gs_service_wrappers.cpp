// The backend services' part of GsManager: the wrappers this library holds join each manager
// when it is made, take its pushes and the store's frame, and run their steps of the load.
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/services/gs_exchange.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/services/gs_inbox.h"
#include "game/backend/services/gs_inventory.h"
#include "game/backend/services/gs_lottery.h"
#include "game/backend/services/gs_money.h"
#include "game/backend/services/gs_ranking.h"
#include "game/backend/services/gs_showcase.h"
#include "game/backend/services/iap_manager.h"

namespace {

void MakeWrappers(GsManager& m) {
  m.friend_ = std::make_shared<GsFriend>();
  m.money = &GsMoney::instance();
  m.showcase = &GsShowcase::instance();
  m.inventory = &GsInventory::instance();
  m.ranking = &GsRanking::instance();
  m.inbox = std::make_shared<GsInbox>();
  m.lottery = &GsLottery::instance();
  m.exchange = &GsExchange::instance();
}

void AddPushHandlers(GsManager& m) {
  GsManager* manager = &m;
  m.onNotificationMessage.Add(manager, [manager](const GsManager::PushMessage& p) { manager->friend_->OnPushNotification(p); });
  m.onNotificationMessage.Add(manager, [manager](const GsManager::PushMessage& p) { manager->inbox->OnPushInviteNotification(p); });
}

// The store answers on the main thread too.
void UpdateStore() { IAPManager::instance().Update(); }

engine::Routine SetPushToken(GsManager& m) {
  // The analytics service's start-up check runs on a task of its own; it has a minute.
  double waited = 0.0;
  while (FirebaseManager::isInitializing && waited < 60.0) {
    co_await engine::NextFrame{};
    waited += engine::Time::deltaTime();
  }
  if (FirebaseManager::isValid && !FirebaseManager::firebaseToken.empty()) {
    co_await m.account.SetFirebaseToken(FirebaseManager::firebaseToken);
  }
}

engine::Routine LoadStep(GsManager& m, GsManager::ServiceStep step) {
  switch (step) {
    case GsManager::ServiceStep::Friends: co_await m.friend_->Initalize(); break;
    case GsManager::ServiceStep::Inventory: co_await m.inventory->Initalize(); break;
    case GsManager::ServiceStep::Showcase: co_await m.showcase->Initalize(); break;
    case GsManager::ServiceStep::Wallet: co_await m.money->Initalize(); break;
    case GsManager::ServiceStep::Lottery: co_await m.lottery->Initalize(); break;
    case GsManager::ServiceStep::Mail: co_await m.inbox->Initalize(); break;
    case GsManager::ServiceStep::Exchange: co_await m.exchange->Initalize(); break;
  }
}

[[maybe_unused]] const bool kServiceWrappersJoined =
    (GsManager::serviceWrappers() = {MakeWrappers, AddPushHandlers, UpdateStore, SetPushToken, LoadStep}, true);

}  // namespace
