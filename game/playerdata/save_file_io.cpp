/*
 * Wraps the engine's atomic file layer in plain strings, optionals and bools, so that callers
 * handle one simple failure value instead of platform types and error codes.
 */
#include "game/playerdata/save_file_io.h"

#include <system_error>

#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"

namespace SaveFileIo {

std::string DataFolder() { return engine::DataFolder::Path().string(); }

bool Exists(const std::string& path) {
  std::error_code ec;
  // With the error_code overload a failed query gives false instead of throwing.
  return std::filesystem::exists(path, ec);
}

std::optional<std::string> ReadAll(const std::string& path, std::size_t maxBytes) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // Rejects an oversized file before loading it. If the size query fails, Read decides instead.
  if (!ec && size > maxBytes) return std::nullopt;
  auto content = engine::AtomicFile::Read(path);
  // Checks again, since the size may have been unavailable above or the file may have grown since.
  if (!content.ok() || content.data.size() > maxBytes) return std::nullopt;
  return std::move(content.data);
}

bool WriteAtomic(const std::string& path, const std::string& bytes, bool keepBackup) {
  engine::AtomicWriteOptions options;
  options.keepBackup = keepBackup;  // the previous save stays beside the new one
  options.mode = 0600;
  return engine::AtomicFile::Write(path, bytes, options);
}

std::string BackupPath(const std::string& path) { return engine::AtomicFile::BackupPath(path).string(); }

std::optional<std::string> SetAside(const std::string& path) {
  auto moved = engine::AtomicFile::SetAside(path);
  if (!moved) return std::nullopt;
  return moved->string();
}

}  // namespace SaveFileIo
