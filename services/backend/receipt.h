#pragma once
// Store receipts: the store stand-in's JSON text
//   {"transactionId","productId","purchasedAt","keyId","signature"}
// where signature is base64 Ed25519 over ReceiptMessage() with the key named by keyId (public
// keys in content/backend/store.json). The service keeps only id, product and a hash.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/backend/master_data.h"

namespace svc::backend {

struct Receipt {
  std::string transactionId, productId, keyId;
  int64_t purchasedAt = 0;
  std::string signature;  // raw 64 bytes
};

// Shape only (types, sizes, base64); nothing for anything else. Never throws.
std::optional<Receipt> ParseReceipt(std::string_view text);
// "transactionId|productId|purchasedAt|keyId", the signed text.
std::string ReceiptMessage(const Receipt& r);
bool VerifyReceipt(const Receipt& r, const MasterData& md);

}  // namespace svc::backend
