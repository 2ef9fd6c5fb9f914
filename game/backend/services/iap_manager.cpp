#include "game/backend/services/iap_manager.h"

IAPManager& IAPManager::instance() {
  static IAPManager manager;
  return manager;
}

const IAPManager::Product* IAPManager::GetProduct(const std::string& productId) const {
  if (!isInitialized) return nullptr;
  for (const auto& p : products)
    if (p.id == productId) return &p;
  return nullptr;
}
