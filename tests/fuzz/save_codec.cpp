// Fuzz target: the save file's outer JSON shape and a record value's layers (Base64, cipher frame,
// padding, gzip). Damaged input must come back as a decode error, never a crash; a value that
// decodes must decode the same again from its own re-encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "game/playerdata/backup_utility.h"
#include "game/playerdata/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    engine::Log::SetConsoleEnabled(false);
    return true;
  }();
  (void)quiet;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  auto parsed = SaveData::Serialization::Parse(input);
  if (parsed.value) {
    auto again = SaveData::Serialization::Parse(parsed.value->ToJson());
    if (!again.value || again.value->keys != parsed.value->keys || again.value->values != parsed.value->values)
      std::abort();
  }

  constexpr std::string_view kPassword = "fuzz-pass";
  auto decoded = BackupUtility::Decode(input, kPassword);
  if (decoded) {
    auto round = BackupUtility::Decode(BackupUtility::Encode(*decoded.text, kPassword), kPassword);
    if (!round || *round.text != *decoded.text) std::abort();
  }
  return 0;
}
