/*
 * Opens the requested result files up front, then stores each analysis in them, keeping later
 * failures as text instead of stopping the run. The constructor opens all paths before it empties
 * any, and on a refusal closes them and removes those it created. write counts the analysis first,
 * because writePicture chooses its target by that count: the opened file for the first picture, a
 * numbered name for later ones when that file is regular. The names given to setCaseNames go into
 * the output, so they must be set before write.
 */
#include "report/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "devices/signals.h"
#include "report/result_json.h"
#include "report/result_newick.h"
#include "report/result_svg.h"

namespace grovan {

namespace {

// Writes every byte, going on after a short write and an interrupted call.
// Returns 0, or the errno of the call that failed.
int writeWhole(int fd, const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // A write that takes nothing sets no errno and would repeat forever, so it is reported as an
    // I/O error.
    if (written == 0) return EIO;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// An interrupted close counts as success and is not repeated, since the descriptor may already be
// released and its number reused.
int closeFile(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

std::string reasonFor(int error) { return std::strerror(error); }

// The absolute form of a path, for comparing paths of files not there yet.
std::string absoluteForm(const std::string& path) {
  // weakly_canonical resolves links in the part of the path that exists; if that fails, the path
  // is only made absolute and tidied as text.
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (!error) return canonical.string();
  return std::filesystem::absolute(path, error).lexically_normal().string();
}

// The mask can be read only by setting it, so it is zero for a moment and then put back; a file
// created by another thread in between would miss it.
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string numberedPath(const std::string& path, long n) {
  const std::size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  std::size_t dot = path.rfind('.');
  // For "dir.d/tree" the last dot is at 3 and the name starts at 6, so the number goes to the end.
  // For ".tree" both are 0, with the same outcome.
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

ResultFiles::ResultFiles(const ResultPaths& paths) : protected_(paths.others) {
  File* const files[] = {&json_, &newick_, &svg_};
  const std::string* const wanted[] = {&paths.json, &paths.newick, &paths.svg};
  try {
    for (int k = 0; k < 3; ++k) {
      File& file = *files[k];
      if (wanted[k]->empty()) continue;
      file.path = *wanted[k];
      // The result files protect each other too: with JSON going to "tree-2.svg", the second
      // picture of "tree.svg" is refused.
      protected_.push_back(file.path);
      // Opened without waiting for a FIFO's reader, and created here only
      // when it is not there, so that a refusal can take back what it made.
      constexpr int FLAGS = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
      file.fd = ::open(file.path.c_str(), FLAGS | O_CREAT | O_EXCL, 0666);
      if (file.fd >= 0) {
        file.created = true;
      } else if (errno == EEXIST) {
        // No O_TRUNC here: an existing file keeps its contents until all three paths have been
        // opened.
        file.fd = ::open(file.path.c_str(), FLAGS);
      }
      if (file.fd < 0) throw ResultFileError(file.path + ": " + reasonFor(errno));
      struct stat info {};
      if (::fstat(file.fd, &info) == 0) file.regular = S_ISREG(info.st_mode);
      const int flags = ::fcntl(file.fd, F_GETFL);
      // Later writes should wait for a slow reader rather than fail with EAGAIN, so the flag
      // serves the open alone.
      if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Reached only with all files open. Devices and FIFOs are not truncated, and a file created
    // above is empty already.
    for (File* file : files) {
      if (file->fd >= 0 && file->regular && !file->created && ::ftruncate(file->fd, 0) != 0)
        throw ResultFileError(file->path + ": " + reasonFor(errno));
    }
  } catch (const ResultFileError&) {
    // The destructor does not run when a constructor throws, so the descriptors are closed here.
    // Files that were there before are not unlinked.
    for (File* file : files) {
      if (file->fd < 0) continue;
      ::close(file->fd);
      if (file->created) ::unlink(file->path.c_str());
    }
    throw;
  }
  // mkostemp ignores this mode, so it is kept for the numbered pictures: a umask of 022 gives
  // 0644.
  createMode_ = 0666 & ~currentUmask();
}

ResultFiles::~ResultFiles() {
  for (File* file : {&json_, &newick_, &svg_}) {
    if (file->fd >= 0) ::close(file->fd);
  }
}

void ResultFiles::write(const AnalysisResult& result) {
  ++analyses_;
  if (json_.fd >= 0) appendRecord(json_, jsonRecord(result, names_));
  if (newick_.fd >= 0) appendRecord(newick_, newickRecord(result, names_));
  // Tests the path, not the descriptor, which is closed after the first picture while later ones
  // still have to be written.
  if (!svg_.path.empty()) writePicture(svgPicture(result, names_));
}

void ResultFiles::appendRecord(File& file, const std::string& record) {
  if (file.failed) return;
  // SIGTERM, SIGHUP and SIGQUIT wait until a file's record is whole or
  // taken back; a FIFO's reader may stall, so a FIFO's or a device's write
  // is never held up so.
  std::optional<EndingSignalsDeferred> whole;
  if (file.regular) whole.emplace();
  const int error = writeWhole(file.fd, record);
  if (error == 0) {
    // After records of 120 and 80 bytes this is 200. If a third fails after 30 bytes, the file is
    // cut from 230 back to 200.
    file.whole += static_cast<off_t>(record.size());
    return;
  }
  // Set before the cut, and needed after it: the descriptor's offset stays past the new end, so
  // another write would leave a gap.
  file.failed = true;
  if (file.regular && ::ftruncate(file.fd, file.whole) != 0) {
    // Two errors meet here: error holds the write's, while errno now holds that of ftruncate.
    fail(file.path, reasonFor(error) + "; its last line may be cut: " + reasonFor(errno));
    return;
  }
  fail(file.path, error);
}

void ResultFiles::writePicture(const std::string& picture) {
  if (analyses_ > 1 && svg_.regular) {
    writeNumberedPicture(numberedPath(svg_.path, analyses_), picture);
    return;
  }
  if (svg_.fd < 0) return;
  if (!svg_.regular) {
    appendRecord(svg_, picture);
    return;
  }
  // The first picture, into the file opened at the start.
  const EndingSignalsDeferred whole;
  const int error = writeWhole(svg_.fd, picture);
  if (error != 0 && ::ftruncate(svg_.fd, 0) != 0) {
    fail(svg_.path, reasonFor(error) + "; the picture may be cut: " + reasonFor(errno));
  } else if (error != 0) {
    fail(svg_.path, error);
  }
  const int closeError = closeFile(svg_.fd);
  // Keeps the destructor from closing this number again.
  svg_.fd = -1;
  // A close error is reported only after a good write, so one picture gives one failure line.
  if (error == 0 && closeError != 0) fail(svg_.path, closeError);
}

void ResultFiles::writeNumberedPicture(const std::string& path, const std::string& picture) {
  if (isOtherFile(path)) {
    fail(path, "is another file of this run; the picture is not written there");
    return;
  }
  const EndingSignalsDeferred whole;  // no new file is left behind by an ending signal
  const std::filesystem::path target(path);
  // The temporary file lies in the target's own folder, since rename cannot cross file systems.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  std::string temporary = folder + "/." + target.filename().string() + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    fail(path, errno);
    return;
  }
  // mkostemp creates the file for its owner alone; this gives it the permissions an ordinary new
  // file would get.
  int error = ::fchmod(fd, createMode_) == 0 ? 0 : errno;
  if (error == 0) error = writeWhole(fd, picture);
  // Closed before the rename, so that an error first reported by close still leaves the old
  // picture in place.
  const int closeError = closeFile(fd);
  if (error == 0) error = closeError;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(path, error);
  }
}

// Existing files are compared by device and inode, which also finds links under other names, and
// count only when regular. When neither file exists, their absolute paths are compared; when just
// one does, they differ.
bool ResultFiles::isOtherFile(const std::string& path) const {
  struct stat target {};
  const bool targetExists = ::stat(path.c_str(), &target) == 0;
  const std::string targetAbsolute = targetExists ? std::string() : absoluteForm(path);
  for (const std::string& other : protected_) {
    struct stat info {};
    if (::stat(other.c_str(), &info) == 0) {
      if (targetExists && info.st_dev == target.st_dev && info.st_ino == target.st_ino &&
          S_ISREG(info.st_mode))
        return true;
    } else if (!targetExists && absoluteForm(other) == targetAbsolute) {
      return true;
    }
  }
  return false;
}

void ResultFiles::fail(const std::string& path, int error) { fail(path, reasonFor(error)); }

void ResultFiles::fail(const std::string& path, const std::string& reason) {
  failures_.push_back("grovan: " + path + ": " + reason + "\n");
}

}  // namespace grovan
