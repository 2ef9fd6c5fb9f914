/*
 * Replaces files in one step and reads them whole, on POSIX calls. Write fills a temporary file
 * beside the target, syncs and closes it, stages a backup when asked, renames the new file into
 * place, then gives the backup its final name and syncs the folder. Staging may itself go back
 * through Read and Write when the old file cannot be linked. SetAside shares the folder sync and
 * tries numbered names until one is free. The pending test fault is the only state kept between
 * calls.
 */
#include "engine/platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/clock.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

// Holds one pending fault. Write takes it with an exchange, so it hits a single call even when
// several threads write.
std::atomic<AtomicFile::Fault> gFault{AtomicFile::Fault::None};

std::string ErrorText(int err) { return std::strerror(err); }

// A bare name such as "save.json" has an empty parent path, which open would reject, so "." stands
// in for it.
fs::path FolderOf(const fs::path& file) {
  fs::path dir = file.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// write may take fewer bytes than asked, so the loop moves on by what was taken: of 10 bytes, a
// return of 4 leaves 6. On failure part of the data may already be in the file.
bool WriteAll(int fd, const char* data, std::size_t size, int& err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file's name is stored in its folder, so a rename needs the folder's own fsync to survive a
// power cut.
bool SyncFolder(const fs::path& dir, int& err) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
  if (!ok) err = errno;
  ::close(fd);
  return ok;
}

// Moves `from` to `to` only if `to` does not exist. RENAME_NOREPLACE first; where the file
// system lacks it, a hard link (which also refuses to replace) and an unlink.
bool MoveNoReplace(const fs::path& from, const fs::path& to, int& err) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  err = errno;
  // These codes mean the call or its flag is not supported here. Any other code goes back to the
  // caller; SetAside relies on seeing EEXIST to try its next name.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return false;
  if (::link(from.c_str(), to.c_str()) != 0) {
    err = errno;
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

// Stages the current content of `file` as a backup beside it, to be renamed into place only once
// the new content has replaced the file, so a failed write leaves the old backup alone. A hard
// link costs nothing; where links are not possible the bytes are copied.
std::optional<fs::path> StageBackup(const fs::path& file, std::string& error) {
  // "save.json" is staged as ".save.json.bak-tmp". The name is fixed, so a leftover from an
  // interrupted save is removed first; link would refuse to replace it.
  const fs::path staged = FolderOf(file) / ("." + file.filename().string() + ".bak-tmp");
  ::unlink(staged.c_str());
  if (::link(file.c_str(), staged.c_str()) == 0) return staged;
  FileContent old = AtomicFile::Read(file);
  if (!old.ok()) {
    error = old.error.empty() ? "cannot read the old file" : old.error;
    return std::nullopt;
  }
  struct stat st {};
  // The copy takes the old file's permission bits, or owner-only access when they cannot be read,
  // so it is not opened wider than the original.
  const unsigned mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  // keepBackup is false here, which stops the nested Write from staging a backup of its own.
  if (!AtomicFile::Write(staged, old.data, AtomicWriteOptions{false, mode})) {
    error = "copy failed";
    return std::nullopt;
  }
  return staged;
}

}  // namespace

fs::path AtomicFile::BackupPath(const fs::path& file) {
  fs::path bak = file;
  bak += ".bak";
  return bak;
}

void AtomicFile::InjectFaultForTests(Fault fault) { gFault.store(fault); }

bool AtomicFile::Write(const fs::path& file, std::string_view data, const AtomicWriteOptions& options) {
  // Taken before any other step, so an early return still uses the fault up and a nested Write for
  // the backup copy runs without it.
  const Fault fault = gFault.exchange(Fault::None);
  const std::string where = "AtomicFile.Write > " + file.string() + ": ";
  if (file.filename().empty()) {
    Log::Error(where + "no file name");
    return false;
  }
  const fs::path dir = FolderOf(file);
  // The temporary file shares the target's folder because rename cannot cross file systems.
  // mkostemp fills in the X characters in place, hence the writable, null-terminated buffer.
  std::string tmpl = (dir / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Log::Error(where + "cannot create a temporary file: " + ErrorText(errno));
    return false;
  }
  const fs::path tmp(name.data());
  // `open` says whether fd still needs closing. The error code comes in by value because close and
  // unlink may change errno before it is logged.
  auto fail = [&](const std::string& step, int err, bool open) {
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    Log::Error(where + step + " failed: " + ErrorText(err));
    return false;
  };

  // fchmod is not subject to the umask, so the file gets exactly the requested bits, before any
  // data goes in.
  if (::fchmod(fd, static_cast<mode_t>(options.mode & 07777)) != 0) return fail("chmod", errno, true);
  int err = 0;
  if (fault == Fault::WriteFailsMidway) {
    WriteAll(fd, data.data(), data.size() / 2, err);
    return fail("write", ENOSPC, true);
  }
  if (!WriteAll(fd, data.data(), data.size(), err)) return fail("write", err, true);
  if (fault == Fault::SyncFails) return fail("sync", EIO, true);
  // Must come before the rename; otherwise a power cut could leave the real name on content that
  // never reached the disk.
  if (::fsync(fd) != 0) return fail("sync", errno, true);
  if (::close(fd) != 0) return fail("close", errno, false);

  std::optional<fs::path> staged;
  if (options.keepBackup && ::access(file.c_str(), F_OK) == 0) {
    std::string error;
    // The new content matters more than the backup, so a failed backup does not stop the save.
    staged = StageBackup(file, error);
    if (!staged) Log::Warning(where + "backup not kept: " + error);
  }
  auto dropStaged = [&] {
    if (staged) ::unlink(staged->c_str());
  };
  if (fault == Fault::RenameFails) {
    dropStaged();
    return fail("rename", EIO, false);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    // Saved first, because the unlink in dropStaged may overwrite errno.
    const int renameErr = errno;
    dropStaged();
    return fail("rename", renameErr, false);
  }
  // The rename above replaced only the name, so the staged file still holds the old content. A
  // failure here costs the backup, not the save.
  if (staged && ::rename(staged->c_str(), BackupPath(file).c_str()) != 0) {
    Log::Warning(where + "backup not kept: " + ErrorText(errno));
    dropStaged();
  }
  if (!SyncFolder(dir, err)) {
    // The new content is in place and readable; only its durability across a power cut is
    // uncertain.
    Log::Warning(where + "folder sync failed: " + ErrorText(err));
  }
  return true;
}

FileContent AtomicFile::Read(const fs::path& file) {
  FileContent out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    if (out.status == ReadStatus::Failed) out.error = ErrorText(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.status = ReadStatus::Failed;
    out.error = S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file";
    ::close(fd);
    return out;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.status = ReadStatus::Failed;
      out.error = ErrorText(errno);
      // Drops what was read so far, so a failed read never hands out part of a file.
      out.data.clear();
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    out.data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  out.status = ReadStatus::Ok;
  return out;
}

std::optional<fs::path> AtomicFile::SetAside(const fs::path& file) {
  if (::access(file.c_str(), F_OK) != 0) return std::nullopt;
  const std::int64_t ms = Clock::NowUnixMillis();
  // Rounds down for times before 1970: -1500 ms gives -1 - 1 = -2 s, where plain division would
  // give -1.
  const std::time_t secs = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  const std::string base = file.filename().string() + ".corrupt-" + stamp;
  const fs::path dir = FolderOf(file);
  int err = 0;
  // Only a name already taken leads to another try; the second carries "-2" and the last "-1000".
  for (int n = 1; n <= 1000; ++n) {
    const fs::path target = dir / (n == 1 ? base : base + "-" + std::to_string(n));
    if (MoveNoReplace(file, target, err)) {
      SyncFolder(dir, err);
      Log::Warning("AtomicFile.SetAside > " + file.string() + " moved to " + target.filename().string());
      return target;
    }
    if (err != EEXIST) break;
  }
  Log::Error("AtomicFile.SetAside > cannot move " + file.string() + " aside: " + ErrorText(err));
  return std::nullopt;
}

}  // namespace engine
