#pragma once
// The store's products as the game sees them (the purchase flow is the store service's).
#include <string>
#include <vector>

class IAPManager {
 public:
  struct Product {
    std::string id;
    float localizedPrice = 0;
    std::string localizedPriceString;
  };

  static IAPManager& instance();
  // None while the store is not initialised or has no such product.
  const Product* GetProduct(const std::string& productId) const;

  bool isInitialized = false;
  std::vector<Product> products;
};
