#include "core/fault.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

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

// The part of a path after its last slash: the file's own name, not the
// build's path to it.
std::string_view ownName(std::string_view file) {
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return file;
}

// The bare name of the function a place is in, as the compiler names it
// ("void grovan::{anonymous}::askAnotherCase(grovan::Workspace&, ...)"
// gives "askAnotherCase"): no return type, namespace, class, parameters or
// template arguments, which differ between compilers and builds.  A place
// in a lambda is a place in the function around it.
std::string_view bareFunctionName(std::string_view function) {
  function = function.substr(0, function.find('('));
  int depth = 0;  // of the angle brackets, read from the end
  for (std::size_t k = function.size(); k > 0; --k) {
    const char c = function[k - 1];
    if (c == '>') ++depth;
    if (c == '<' && depth > 0) --depth;
    if (depth == 0 && (c == ':' || c == ' ')) return function.substr(k);
  }
  return function;
}

// FNV-1a over the file's own name, the function's bare name and the
// column: stable from build to build and under edits of other lines,
// distinct between places.
std::uint32_t placeHash(const std::source_location& where) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (std::string_view part :
       {ownName(where.file_name()), bareFunctionName(where.function_name())}) {
    for (char c : part) mix(static_cast<unsigned char>(c));
    mix(0);
  }
  for (int shift = 0; shift < 32; shift += 8)
    mix(static_cast<unsigned char>(where.column() >> shift));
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

namespace {

std::atomic<void (*)()> defectCleanup{nullptr};

// The cleanup once, the line in one write (no allocation: memory may be
// what ran out), and the end.
[[noreturn]] void endByDefect(std::string_view what, const char* file, unsigned line) {
  if (void (*cleanup)() = defectCleanup.exchange(nullptr)) cleanup();
  char text[512];
  const int length =
      file ? std::snprintf(text, sizeof text, "grovan: defect: %.*s (%s:%u)\n",
                           static_cast<int>(what.size()), what.data(), ownName(file).data(), line)
           : std::snprintf(text, sizeof text, "grovan: defect: %.*s\n",
                           static_cast<int>(what.size()), what.data());
  if (length > 0) {
    const auto bytes = static_cast<std::size_t>(length) < sizeof text ? length : sizeof text - 1;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, bytes);
  }
  std::abort();
}

[[noreturn]] void onTerminate() {
  if (std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception& exception) {
      endByDefect(exception.what(), nullptr, 0);
    } catch (...) {
    }
  }
  endByDefect("an exception nothing caught", nullptr, 0);
}

}  // namespace

void defect(std::string_view what, const std::source_location& where) {
  endByDefect(what, where.file_name(), where.line());
}

void setDefectCleanup(void (*cleanup)()) {
  defectCleanup = cleanup;
  std::set_terminate(onTerminate);
}

}  // namespace grovan
