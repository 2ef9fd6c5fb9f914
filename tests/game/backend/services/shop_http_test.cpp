// A store purchase over HTTP to the backend server on loopback: the receipt, the buy and its
// sheet cross real sockets, and the local mirror equals the service's wallet. Real sockets
// answer in real time, so this runtime keeps frames to real time.
#include "tests/game/backend/core/backend_core_test_support.h"

#include "game/backend/services/gs_money.h"
#include "game/backend/services/gs_showcase.h"
#include "game/backend/services/iap_manager.h"
#include "game/playerdata/price_obj.h"
#include "services/backend/backend_server.h"
#include "services/store/store.h"

namespace bctest {
namespace {

class ShopHttpTest : public BackendCoreTest {};

TEST_F(ShopHttpTest, ACoinPackBoughtOverLoopback) {
  svc::store::StoreControl::Reset();
  IAPManager::instance().Reset();
  HttpBackend http = StartHttpBackend();
  ASSERT_TRUE(http.server);
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(LoginAndLoad());
  ASSERT_TRUE(IAPManager::instance().IsInitialized());

  PriceObj* pack = nullptr;
  for (const auto& p : GsShowcase::instance().GetShowcase("coin_shop")->priceItems)
    if (p->productInfo.displayItemId == "coin_pack_120") pack = p.get();
  ASSERT_NE(pack, nullptr);
  std::optional<bool> ok;
  std::function<void(bool, const std::vector<Gs2Data::GiftModel>&)> done = [&ok](bool s, const auto&) { ok = s; };
  auto h = m()->StartTask(m()->money->Buy(done, pack));
  ASSERT_TRUE(runtime_->RunUntil([&] { return !h.running(); }, 20.0));
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(*ok);
  EXPECT_EQ(gs2()->coin.value(), 120);
  EXPECT_EQ(svc::store::StoreControl::pendingCount(), 0);

  // The service's wallet, read again by the game, agrees.
  gs2()->coin.value(0);
  ASSERT_TRUE(Run(m()->money->UpdateCoin(), 20.0));
  EXPECT_EQ(gs2()->coin.value(), 120);
  EXPECT_EQ(gs2()->coinBreakdown.Paid, 120);

  DestroyManager();
  IAPManager::instance().Reset();
  svc::store::StoreControl::Reset();
  GsBackendConnection::Reset();
  http.server->Stop();
}

}  // namespace
}  // namespace bctest
