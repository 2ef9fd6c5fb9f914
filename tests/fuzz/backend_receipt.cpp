// Fuzz target: the store receipt parser and signature check.
#include <cstdint>
#include <string>

#include "services/backend/master_data.h"
#include "services/backend/receipt.h"

// Feeds arbitrary bytes to the receipt parser; whatever parses also has its message built and its
// signature checked against one fixed store key, with the results ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace svc::backend;
  static const MasterData md = [] {
    MasterData m;
    m.storeKeys.push_back({"store-dev-1", std::string(32, '\x01')});
    return m;
  }();
  std::string text(reinterpret_cast<const char*>(data), size);
  auto r = ParseReceipt(text);
  if (r) {
    (void)ReceiptMessage(*r);
    (void)VerifyReceipt(*r, md);
  }
  return 0;
}
