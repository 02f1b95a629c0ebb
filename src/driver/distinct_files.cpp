/*
 * Finds out whether two of the command line's paths lead to the same file, and returns the message
 * for the first clash or an empty string. Each path is described once, by device and inode if it
 * exists and by resolved text if not; then the outputs are compared with the data file and with
 * each other. Nothing is opened or created, so the answer holds for the moment of the call.
 */
#include "driver/distinct_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace grovan {

namespace {

// A path as the command line gives it, with what it names now.
struct NamedPath {
  std::string option;  // "--printer", ...
  std::string path;
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string absolute;  // for a path that does not exist yet
};

NamedPath describe(const char* option, const std::string& path) {
  NamedPath named;
  named.option = option;
  named.path = path;
  struct stat info {};
  // stat follows symbolic links, so a link and its target get the same device and inode, as hard
  // links do.
  if (::stat(path.c_str(), &info) == 0) {
    named.exists = true;
    named.regular = S_ISREG(info.st_mode);
    named.device = info.st_dev;
    named.inode = info.st_ino;
    return named;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
  named.absolute = error ? std::filesystem::absolute(path, error).lexically_normal().string()
                         : absolute.string();
  return named;
}

bool sameFile(const NamedPath& a, const NamedPath& b) {
  // Sharing a device is allowed: --printer /dev/tty and --json /dev/tty do not clash, not being
  // regular files.
  if (a.exists && b.exists)
    return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
  if (a.exists || b.exists) return false;
  // Empty text means no path could be worked out, and two such are not called equal.
  return !a.absolute.empty() && a.absolute == b.absolute;
}

std::string shown(const NamedPath& named) { return named.option + " '" + named.path + "'"; }

}  // namespace

std::string findSameFiles(const CommandLine& commandLine) {
  std::vector<NamedPath> outputs;
  outputs.push_back(describe("--printer", commandLine.printerPath));
  const std::pair<const char*, const std::string*> results[] = {
      {"--json", &commandLine.jsonPath},
      {"--newick", &commandLine.newickPath},
      {"--svg", &commandLine.svgPath},
  };
  for (const auto& [option, path] : results) {
    if (!path->empty()) outputs.push_back(describe(option, *path));
  }
  if (!commandLine.dataPath.empty()) {
    // A data file that is not there is refused as such when it is read.
    const NamedPath data = describe("--data", commandLine.dataPath);
    for (const NamedPath& output : outputs) {
      if (data.exists && sameFile(output, data)) {
        return shown(output) + " is the data file " + shown(data) +
               ": writing there would lose the data";
      }
    }
  }
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      if (sameFile(outputs[a], outputs[b]))
        return shown(outputs[a]) + " and " + shown(outputs[b]) + " are the same file";
    }
  }
  return "";
}

}  // namespace grovan
