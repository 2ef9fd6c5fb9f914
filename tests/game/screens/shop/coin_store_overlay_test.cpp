// The coin store opened over a screen as the home hub opens it (by its scene key, through a
// scene loader): its "back" takes the store away again.
#include "../progress/screens_test_support.h"

#include "game/screens/shop/purchase_coin_menu.h"

namespace screentest {
namespace {

class CoinStoreOverlayTest : public OverlayScreensTest {};

TEST_F(CoinStoreOverlayTest, BackUnloadsTheStore) {
  ASSERT_TRUE(OpenOverlay("coinStoreMenu"));
  ASSERT_NE(engine::FindObjectOfType<PurchaseCoinMenu>(), nullptr);
  ASSERT_TRUE(ui->Click("CoinStore/back").ok());
  EXPECT_TRUE(runtime_->RunUntil([] { return engine::FindObjectOfType<PurchaseCoinMenu>() == nullptr; }, 5.0));
  EXPECT_FALSE(ui->Exists("CoinStore"));
  EXPECT_EQ(SceneLoadingManager::GetSceneAssset(::SceneObject::FindName("coinStoreMenu")), nullptr);
}

}  // namespace
}  // namespace screentest
