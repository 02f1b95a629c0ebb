// The real printer: a printer device, a spool file or a FIFO, named by
// --printer or the parallel port /dev/lp0.
//
// A regular file (a spool file) may be given up to PRINTER_GATHER_LIMIT
// bytes a call, gathered from many statements: no reader can tell the
// difference.  A device or a FIFO gets each statement on its own.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "devices/printer.h"

namespace grovan {

// The system call that hands bytes to the device: write(2), or a stand-in
// in tests (one that takes a few bytes a call, or fails after so many).
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// The most a regular file is given in one write(2).
inline constexpr std::size_t PRINTER_GATHER_LIMIT = 64 * 1024;

// Whether a regular file gathers (the program) or takes each statement on
// its own as a device does (the reference that tests compare with).
enum class PrinterGathering { RegularFiles, Never };

class FilePrinter : public Printer {
 public:
  // A path that was given on the command line is created when missing
  // (mode 0666 less the umask); the default device is never created.
  FilePrinter(std::string path, bool pathGiven, WriteCall call = ::write,
              PrinterGathering gathering = PrinterGathering::RegularFiles);
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  // Opens for appending without waiting for a FIFO's reader.
  PrinterStatus open() override;
  // write(2) of the bytes; a short write goes on from the first byte not
  // taken, an interrupted one is made again, and the first call that fails
  // names the condition by its errno.
  PrinterStatus write(std::string_view bytes, std::size_t& taken) override;
  void close() override;
  std::size_t gatherLimit() const override { return gathers_ ? PRINTER_GATHER_LIMIT : 0; }
  // The held bytes go to this file when an ending signal ends the program
  // (the last printer to watch any is the one).
  void watchHeld(HeldBytes* held) override;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // What the failure diagnostic names: the path, and the errno of the
  // call that failed last (0 while none has, or when the failure came
  // without one).
  int failureErrno() const { return failureErrno_; }

 private:
  PrinterStatus writeRest(std::string_view bytes, ssize_t written, std::size_t& taken);

  std::string path_;
  bool pathGiven_;
  WriteCall call_;
  PrinterGathering gathering_;
  bool gathers_ = false;  // open on a regular file that gathers
  bool watching_ = false;
  int fd_ = -1;
  int failureErrno_ = 0;
};

// The condition a failed write(2) reports, from its errno.
PrinterStatus printerStatusForWriteError(int error);

// What an EIO on a parallel port means, from its LPGETSTATUS bits: paper
// out, then not selected (not ready), otherwise a write fault.
PrinterStatus printerStatusForPortStatus(int portStatus);

}  // namespace grovan
