/*
 * Reads a store receipt from JSON and checks its signature against the store keys in the master
 * data. ParseReceipt must come first: it enforces the shape, while VerifyReceipt only rebuilds the
 * signed text from the parsed fields, so JSON spacing and key order do not affect the result.
 */
#include "services/backend/receipt.h"

#include "services/backend/crypto.h"
#include "services/backend/json_util.h"

namespace svc::backend {

std::optional<Receipt> ParseReceipt(std::string_view text) {
  JsonLimits limits;
  limits.maxBytes = 4096;
  limits.maxDepth = 2;
  auto j = ParseLimited(text, limits);
  // Exactly five members, so a receipt with an extra field is refused.
  if (!j || !j->is_object() || j->size() != 5) return std::nullopt;
  auto tid = GetString(*j, "transactionId");
  auto pid = GetString(*j, "productId");
  auto at = GetInt(*j, "purchasedAt");
  auto kid = GetString(*j, "keyId");
  auto sig = GetString(*j, "signature");
  if (!tid || !pid || !at || !kid || !sig) return std::nullopt;
  if (tid->empty() || tid->size() > 128 || !IsValidName(*pid) || !IsValidName(*kid))
    return std::nullopt;
  // '|' separates the fields of the signed text; inside an id it would blur where the id ends and
  // the product begins.
  for (char c : *tid)
    if (c == '|' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  auto raw = crypto::B64Decode(*sig);
  if (!raw || raw->size() != 64) return std::nullopt;
  return Receipt{*tid, *pid, *kid, *at, *raw};
}

std::string ReceiptMessage(const Receipt& r) {
  return r.transactionId + "|" + r.productId + "|" + std::to_string(r.purchasedAt) + "|" +
         r.keyId;
}

bool VerifyReceipt(const Receipt& r, const MasterData& md) {
  // The first key with a matching id decides; an unknown keyId fails.
  for (const auto& k : md.storeKeys)
    if (k.keyId == r.keyId) return crypto::Ed25519Verify(k.publicKey, ReceiptMessage(r), r.signature);
  return false;
}

}  // namespace svc::backend
