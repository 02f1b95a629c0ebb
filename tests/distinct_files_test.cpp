#include "driver/distinct_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/run_binary.h"

namespace grovan {
namespace {

using testing::makeTempFolder;
using testing::writeFile;

// A folder with a data file and the other spellings of it: a hard link, a
// symbolic link, a "./" path and a link to the folder.
class DistinctFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeTempFolder();
    data = dir + "/s.csv";
    writeFile(data, "a,1\nb,2\n");
    writeFile(dir + "/other.prn", "");
    ASSERT_EQ(::link(data.c_str(), (dir + "/hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink(data.c_str(), (dir + "/soft.csv").c_str()), 0);
    ASSERT_EQ(::symlink(dir.c_str(), (dir + "/here").c_str()), 0);
  }

  CommandLine withData() const {
    CommandLine commandLine;
    commandLine.dataPath = data;
    return commandLine;
  }

  std::string dir, data;
};

TEST_F(DistinctFiles, APrinterOrResultFileThatIsTheDataFileIsRefused) {
  struct Case {
    std::string CommandLine::*output;
    std::string path;  // after dir
    const char* option;
  };
  const Case cases[] = {
      {&CommandLine::printerPath, "/s.csv", "--printer"},
      {&CommandLine::printerPath, "/./s.csv", "--printer"},
      {&CommandLine::printerPath, "/hard.csv", "--printer"},
      {&CommandLine::printerPath, "/soft.csv", "--printer"},
      {&CommandLine::jsonPath, "/here/s.csv", "--json"},
      {&CommandLine::newickPath, "/here/./hard.csv", "--newick"},
      {&CommandLine::svgPath, "/hard.csv", "--svg"},
  };
  for (const Case& c : cases) {
    CommandLine commandLine = withData();
    const std::string path = dir + c.path;
    commandLine.*c.output = path;
    const std::string error = findSameFiles(commandLine);
    EXPECT_NE(error.find(std::string(c.option) + " '" + path + "' is the data file --data '" +
                         data + "'"),
              std::string::npos)
        << path << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST_F(DistinctFiles, TwoOutputsInOneFileAreRefused) {
  struct Case {
    std::string printer, json, newick, svg;
    std::string error;  // empty: accepted
  };
  const std::string d = dir;
  const Case cases[] = {
      {d + "/other.prn", d + "/other.prn", "", "", "--printer '" + d + "/other.prn' and --json"},
      {d + "/r.prn", "", d + "/./r.prn", "", "--printer '" + d + "/r.prn' and --newick"},
      {d + "/r.prn", "", "", d + "/here/r.prn", "--printer '" + d + "/r.prn' and --svg"},
      {d + "/x.prn", d + "/t", d + "/u", d + "/u", "--newick '" + d + "/u' and --svg"},
      // Devices may repeat; files of their own are accepted.
      {"/dev/null", "/dev/null", "/dev/null", "/dev/null", ""},
      {d + "/a.prn", d + "/a.json", d + "/a.nwk", d + "/a.svg", ""},
      {d + "/other.prn", d + "/x/../other.json", "", "", ""},
  };
  for (const Case& c : cases) {
    CommandLine commandLine = withData();
    commandLine.printerPath = c.printer;
    commandLine.jsonPath = c.json;
    commandLine.newickPath = c.newick;
    commandLine.svgPath = c.svg;
    const std::string error = findSameFiles(commandLine);
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.printer << " " << c.json << " " << c.newick << " " << c.svg;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find("are the same file"), std::string::npos) << error;
    }
  }
}

TEST_F(DistinctFiles, ANewPrinterIsNotTheDataFileAndAMissingDataFileIsLeftToItsReading) {
  CommandLine commandLine = withData();
  commandLine.printerPath = dir + "/new.prn";
  EXPECT_EQ(findSameFiles(commandLine), "");
  commandLine.dataPath = dir + "/new.prn";
  EXPECT_EQ(findSameFiles(commandLine), "");
  // Devices may be the data file and the printer at once.
  commandLine.dataPath = "/dev/null";
  commandLine.printerPath = "/dev/null";
  EXPECT_EQ(findSameFiles(commandLine), "");
}

TEST_F(DistinctFiles, TheDefaultPrinterCountsToo) {
  CommandLine commandLine = withData();
  commandLine.jsonPath = DEFAULT_PRINTER;
  const std::string error = findSameFiles(commandLine);
  // /dev/lp0 is a device where it exists and a path of its own where not:
  // either way a second output there is refused only when it is no device.
  struct stat info {};
  if (::stat(DEFAULT_PRINTER, &info) != 0) {
    EXPECT_NE(error.find("are the same file"), std::string::npos) << error;
  } else {
    EXPECT_EQ(error, "");
  }
}

}  // namespace
}  // namespace grovan
