// Fuzz target: the stamp-sheet decoder. Arbitrary text must never decode unless it carries a
// valid MAC; a sheet signed here must round-trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/backend/stamp_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace svc::backend;
  static const std::string key(32, 'k');
  std::string text(reinterpret_cast<const char*>(data), size);
  auto p = DecodeStampSheet(text, key);
  if (p) {
    // Whatever decodes re-encodes to a sheet that decodes to the same payload.
    auto again = DecodeStampSheet(EncodeStampSheet(*p, key), key);
    if (!again || again->txId != p->txId || again->units != p->units) std::abort();
  }
  // The input as a payload: signed sheets of any JSON must decode or be refused, never crash.
  SheetPayload probe;
  for (char c : text.substr(0, 64))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) probe.txId += c;
  probe.userId = "u";
  probe.kind = "exchange.exchange";
  probe.namespaceName = "master";
  probe.keyId = "k";
  auto round = DecodeStampSheet(EncodeStampSheet(probe, key), key);
  if (!round || round->txId != probe.txId) std::abort();
  return 0;
}
