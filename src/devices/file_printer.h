// The real printer: a printer device, a spool file or a FIFO, named by
// --printer or the parallel port /dev/lp0.
#pragma once

#include <string>

#include "devices/printer.h"

namespace grovan {

class FilePrinter : public Printer {
 public:
  // A path that was given on the command line is created when missing
  // (mode 0666 less the umask); the default device is never created.
  FilePrinter(std::string path, bool pathGiven);
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  // Opens for appending without waiting for a FIFO's reader.
  PrinterStatus open() override;
  // One write(2) of the byte; the failure's errno names the condition.
  PrinterStatus writeByte(unsigned char byte) override;
  void close() override;

  bool isOpen() const { return fd_ >= 0; }
  // What the failure diagnostic names: the path, and the errno of the
  // call that failed last (0 while none has, or when the failure came
  // without one).
  const std::string& path() const { return path_; }
  int failureErrno() const { return failureErrno_; }

 private:
  std::string path_;
  bool pathGiven_;
  int fd_ = -1;
  int failureErrno_ = 0;
};

// The condition a failed write(2) reports, from its errno.
PrinterStatus printerStatusForWriteError(int error);

// What an EIO on a parallel port means, from its LPGETSTATUS bits: paper
// out, then not selected (not ready), otherwise a write fault.
PrinterStatus printerStatusForPortStatus(int portStatus);

}  // namespace grovan
