#include "core/fault.h"

#include <cstdio>

namespace grovan {

std::string_view faultMessage(FaultCode code) {
  switch (code) {
    case FaultCode::IllegalFunctionCall:
      return "Illegal function call";
    case FaultCode::Overflow:
      return "Overflow";
    case FaultCode::OutOfMemory:
      return "Out of memory";
    case FaultCode::DivisionByZero:
      return "Division by zero";
    case FaultCode::DeviceTimeout:
      return "Device timeout";
    case FaultCode::DeviceFault:
      return "Device fault";
    case FaultCode::OutOfPaper:
      return "Out of paper";
    case FaultCode::DeviceIOError:
      return "Device I/O error";
    case FaultCode::InputPastEnd:
      return "Input past end";
    case FaultCode::DeviceUnavailable:
      return "Device unavailable";
    case FaultCode::Stop:
      return "STOP";
    case FaultCode::Break:
      return "*Break*";
  }
  return "Unprintable error";
}

namespace {

// FNV-1a over the file's own name (not the build's path to it), the line
// and the column: stable from build to build, distinct between places.
std::uint32_t placeHash(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (char c : file) mix(static_cast<unsigned char>(c));
  for (std::uint32_t value : {where.line(), where.column()})
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(value >> shift));
  return hash;
}

}  // namespace

std::string faultAddress(const std::source_location& where) {
  const std::uint32_t hash = placeHash(where);
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(hash >> 16),
                static_cast<unsigned>(hash & 0xFFFFu));
  return text;
}

const char* Fault::what() const noexcept { return faultMessage(code_).data(); }

void raiseFault(FaultCode code, const std::source_location& where) { throw Fault(code, where); }

}  // namespace grovan
