/*
 * Turns the status of a failed printer write into the fault to raise, several statuses sharing one
 * fault.
 */
#include "devices/printer.h"

namespace grovan {

FaultCode faultForPrinterStatus(PrinterStatus status) {
  switch (status) {
    case PrinterStatus::NotReady:
      return FaultCode::DeviceTimeout;
    case PrinterStatus::OutOfPaper:
      return FaultCode::OutOfPaper;
    case PrinterStatus::WriteFault:
      return FaultCode::DeviceFault;
    case PrinterStatus::AbsentDevice:
      return FaultCode::DeviceUnavailable;
    case PrinterStatus::Refused:
      return FaultCode::DeviceUnavailable;
    case PrinterStatus::Other:
      return FaultCode::DeviceIOError;
    // Ok has no fault of its own: it leaves the switch and yields DeviceIOError, so callers must
    // check for success first.
    case PrinterStatus::Ok:
      break;
  }
  return FaultCode::DeviceIOError;
}

}  // namespace grovan
