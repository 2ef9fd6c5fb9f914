#pragma once
// The few file operations the save store needs, kept in one place over the platform layer:
// the data folder, reading a whole file (bounded), the atomic replace with a kept backup, and
// moving an unreadable file aside.
#include <optional>
#include <string>

namespace SaveFileIo {

// The persistent data folder, without a trailing "/".
std::string DataFolder();

bool Exists(const std::string& path);

// The file's bytes, or nothing when it cannot be read or is larger than maxBytes.
std::optional<std::string> ReadAll(const std::string& path, std::size_t maxBytes);

// Writes to a temporary file beside the target, syncs it, keeps the old file as the backup (unless
// told not to) and renames the new one over it (syncing the folder). False when any step fails;
// the old file is then untouched.
bool WriteAtomic(const std::string& path, const std::string& bytes, bool keepBackup);

// Where WriteAtomic keeps the replaced file ("<name>.bak").
std::string BackupPath(const std::string& path);

// Moves the file to a free name beside it ("<name>.corrupt-<time>"); returns the new path.
std::optional<std::string> SetAside(const std::string& path);

}  // namespace SaveFileIo
