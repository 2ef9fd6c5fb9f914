// The game's own delivery content: the catalogue reads and every asset in it loads, with every
// component type the delivered models name registered as in the binary.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/asset_delivery.h"
#include "engine/time/runtime.h"
#include "tests/game/core/game_core_test_support.h"

namespace {

TEST(DeliveryContent, EveryCatalogueAssetLoads) {
  gamecoretest::DeviceReset reset;
  gamecoretest::FreshDataFolder();
  engine::AssetDelivery::Reset();
  engine::AssetDelivery::SetContentSource(gamecoretest::ProjectRoot() / "content/delivery");
  engine::Runtime rt;
  engine::DeliveryOperation init = engine::AssetDelivery::Initialize();
  ASSERT_EQ(init.Status(), engine::DeliveryStatus::Succeeded) << init.error();
  EXPECT_FALSE(engine::AssetDelivery::AddressesOf("preload").empty());
  for (const char* label : {"preload", "toy", "mail", "model"}) {
    for (const std::string& address : engine::AssetDelivery::AddressesOf(label)) {
      engine::DeliveryOperation op = engine::AssetDelivery::LoadAsset(address);
      EXPECT_EQ(op.Status(), engine::DeliveryStatus::Succeeded) << address << ": " << op.error();
      op.Release();
    }
  }
  engine::AssetDelivery::Reset();
  engine::AssetDelivery::SetContentSource({});
}

}  // namespace
