#include "devices/file_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "devices/signals.h"
#include "devices/write_all.h"

namespace grovan {

PrinterStatus printerStatusForWriteError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return PrinterStatus::OutOfPaper;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ETIMEDOUT:
    case EBUSY:
      return PrinterStatus::NotReady;
    case EIO:
      return PrinterStatus::WriteFault;
    case EPIPE:
    case EBADF:
    case EINVAL:
    case ENXIO:
    case ENODEV:
      return PrinterStatus::Refused;
    default:
      return PrinterStatus::Other;
  }
}

PrinterStatus printerStatusForPortStatus(int portStatus) {
  if (portStatus & LP_POUTPA) return PrinterStatus::OutOfPaper;
  if (!(portStatus & LP_PSELECD)) return PrinterStatus::NotReady;
  return PrinterStatus::WriteFault;
}

namespace {

// An EIO from a parallel port says more through the port's status lines;
// anything else that gives EIO stays a write fault.
PrinterStatus refineWriteFault(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return PrinterStatus::WriteFault;
  int portStatus = 0;
  if (ioctl(fd, LPGETSTATUS, &portStatus) != 0) return PrinterStatus::WriteFault;
  return printerStatusForPortStatus(portStatus);
}

// What the ending write-out writes, and where: set while nothing is held
// yet, read by a signal handler.
std::atomic<HeldBytes*> watchedBytes{nullptr};
std::atomic<int> watchedFd{-1};
static_assert(std::atomic<HeldBytes*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// In a signal handler: the held bytes, taken away first so that nothing is
// printed twice, as far as the file takes them.
void writeOutWatched() {
  HeldBytes* held = watchedBytes.load();
  if (held == nullptr) return;
  const std::size_t size = held->size.exchange(0);
  const char* bytes = held->bytes.load();
  if (size > 0 && bytes != nullptr) writeAll(watchedFd.load(), bytes, size);
}

}  // namespace

FilePrinter::FilePrinter(std::string path, bool pathGiven, WriteCall call,
                         PrinterGathering gathering)
    : path_(std::move(path)), pathGiven_(pathGiven), call_(call), gathering_(gathering) {}

FilePrinter::~FilePrinter() { close(); }

PrinterStatus FilePrinter::open() {
  if (fd_ >= 0) return PrinterStatus::Ok;
  // O_NONBLOCK keeps the open of a FIFO without a reader from hanging (it
  // fails with ENXIO instead); the writes that follow block as usual.
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (pathGiven_) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(path_.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failureErrno_ = errno;
    return (errno == ENOENT || errno == ENXIO || errno == ENODEV) ? PrinterStatus::AbsentDevice
                                                                  : PrinterStatus::Refused;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    failureErrno_ = errno;
    ::close(fd);
    return PrinterStatus::Refused;
  }
  fd_ = fd;
  struct stat info {};
  gathers_ = gathering_ == PrinterGathering::RegularFiles && fstat(fd_, &info) == 0 &&
             S_ISREG(info.st_mode);
  return PrinterStatus::Ok;
}

void FilePrinter::watchHeld(HeldBytes* held) {
  if (held == nullptr) {
    if (watching_) watchedBytes.store(nullptr);
    watching_ = false;
    return;
  }
  watchedBytes.store(nullptr);
  watchedFd.store(fd_);
  watchedBytes.store(held);
  watching_ = true;
  setEndingWriteOut(writeOutWatched);
}

// The common case in one call: the device takes every byte.
PrinterStatus FilePrinter::write(std::string_view bytes, std::size_t& taken) {
  if (fd_ >= 0 && !bytes.empty()) [[likely]] {
    const ssize_t written = call_(fd_, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) [[likely]] {
      taken = bytes.size();
      return PrinterStatus::Ok;
    }
    return writeRest(bytes, written, taken);
  }
  taken = 0;
  if (bytes.empty()) return PrinterStatus::Ok;
  failureErrno_ = EBADF;
  return PrinterStatus::Refused;
}

// After a first call that took fewer bytes than given, or failed (its
// errno still as it left it).
PrinterStatus FilePrinter::writeRest(std::string_view bytes, ssize_t written, std::size_t& taken) {
  taken = 0;
  for (;;) {
    if (written > 0) {
      taken += static_cast<std::size_t>(written);
      if (taken == bytes.size()) return PrinterStatus::Ok;
    } else if (written == 0) {
      failureErrno_ = 0;
      return PrinterStatus::Other;
    } else if (errno != EINTR) {
      failureErrno_ = errno;
      if (failureErrno_ == EIO) return refineWriteFault(fd_);
      return printerStatusForWriteError(failureErrno_);
    }
    written = call_(fd_, bytes.data() + taken, bytes.size() - taken);
  }
}

void FilePrinter::close() {
  watchHeld(nullptr);
  if (fd_ < 0) return;
  gathers_ = false;
  ::close(fd_);  // not retried on EINTR: the descriptor is gone either way
  fd_ = -1;
}

}  // namespace grovan
