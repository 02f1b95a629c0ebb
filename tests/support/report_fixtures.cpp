/*
 * Builds workspaces from short lists of links and handles the bytes of printed reports.
 * fiveCaseWorkspace() is a fixed input to linkedWorkspace(), while printerLines() and
 * splitPrinterLines() turn lines into CR LF text and back.
 */
#include "support/report_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace grovan::testing {

Workspace linkedWorkspace(const std::vector<Link>& links, const std::vector<std::string>& names) {
  Workspace ws(static_cast<int>(links.size()) + 1, 1);
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    ws.caseName(i) = k < names.size() ? names[k] : "C" + std::to_string(i);
  }
  for (std::size_t k = 0; k < links.size(); ++k) {
    // Case 1 has no link, so links[0] belongs to case 2: {1, 3.15f} there gives mergePartner(2) =
    // 1 and mergeLevel(2) = 3.15.
    const auto i = static_cast<long>(k) + 2;
    ws.mergePartner(i) = static_cast<float>(links[k].partner);
    ws.mergeLevel(i) = links[k].level;
  }
  return ws;
}

Workspace fiveCaseWorkspace() {
  return linkedWorkspace({{1, 3.15f}, {1, 2.15f}, {1, 0.95f}, {2, 1.55f}},
                         {"AMBER", "BIRCH", "CEDAR", "DAHLIA", "ELM"});
}

std::string printerLines(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string line(text);
  // Text already longer than the width comes back uncut.
  if (line.size() < width) line.append(width - line.size(), ' ');
  return line;
}

std::vector<std::string> splitPrinterLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  // "A\r\nB" gives "A" and "B"; "A\r\n" gives only "A", with no empty piece after it.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // EXPECT marks the test as failed but goes on, so the caller still gets a string.
  EXPECT_TRUE(file.good()) << "cannot read " << path;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace grovan::testing
