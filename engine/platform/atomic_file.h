#pragma once
// Crash-safe file replacement, used by everything that writes a file (save, preferences,
// caches, credentials): the new content goes to a temporary file in the same folder, is flushed
// and synced, then renamed over the old file and the folder synced, so a reader sees either the
// whole old file or the whole new one. A file that cannot be read is set aside, never overwritten.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct AtomicWriteOptions {
  bool keepBackup = false;  // keep the content being replaced as "<name>.bak"
  unsigned mode = 0644;     // permission bits of the new file (0600 for secrets)
};

enum class ReadStatus { Ok, Missing, Failed };

struct FileContent {
  ReadStatus status = ReadStatus::Missing;
  std::string data;
  std::string error;  // strerror text when status is Failed
  bool ok() const { return status == ReadStatus::Ok; }
};

class AtomicFile {
 public:
  // Replaces `file` with `data`. True once the new content is in place; on failure the old file
  // is untouched, the temporary file removed, and the reason logged.
  static bool Write(const std::filesystem::path& file, std::string_view data,
                    const AtomicWriteOptions& options = {});

  // The whole file. Missing is not an error; anything else that stops the read is Failed.
  static FileContent Read(const std::filesystem::path& file);

  // Moves an unreadable or corrupt file out of the way to "<name>.corrupt-<UTC time>" (with
  // "-2", "-3"... when that exists), never replacing another file. The new path, or nullopt
  // when nothing was there or the move failed (logged).
  static std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file);

  static std::filesystem::path BackupPath(const std::filesystem::path& file);

  // Test hook: the next Write fails at the given step (after writing half the data, at the
  // sync, or at the rename), as a full disk or an I/O error would.
  enum class Fault { None, WriteFailsMidway, SyncFails, RenameFails };
  static void InjectFaultForTests(Fault fault);
};

}  // namespace engine
