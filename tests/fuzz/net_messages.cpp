// Room-service message decoding on both sides: nothing crashes, and whatever decodes
// re-encodes to exactly the same bytes (so no two encodings mean one message).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "services/net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace svc::net;
  const std::span<const uint8_t> in(data, size);
  const std::vector<uint8_t> original(in.begin(), in.end());
  if (auto m = DecodeClientMessage(in)) {
    if (Encode(*m) != original) std::abort();
  }
  if (auto m = DecodeServerMessage(in)) {
    if (Encode(*m) != original) std::abort();
  }
  if (auto streams = DecodeStreams(in)) {
    if (EncodeStreams(*streams) != original) std::abort();
  }
  return 0;
}
