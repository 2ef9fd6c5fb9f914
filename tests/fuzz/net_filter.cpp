// The lobby filter parser: nothing crashes; a parsed filter is valid, and printing it and
// parsing the print gives the same terms and the same print.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/net/lobby_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace svc::net;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto f = LobbyFilter::Parse(text);
  if (!f) return 0;
  if (!f->Valid()) std::abort();
  const std::string printed = f->ToString();
  auto again = LobbyFilter::Parse(printed);
  if (!again || !(*again == *f) || again->ToString() != printed) std::abort();
  PropertyMap room;
  room.Set("C0", Value("Party"));
  room.Set("C3", Value(int32_t(1)));
  room.Set("C9", Value(int64_t(7)));
  (void)f->Matches(room);
  return 0;
}
