#include "app/settings/views/licences_file.hpp"

#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace tarvik {
namespace {

using Entries = std::vector<TarvikLicenseEntry>;

TEST(LicencesFile, ParsesEntriesAndParagraphs) {
  const struct {
    const char* text;
    Entries want;
  } cases[] = {
      {"", {}},
      {"libfoo1\nFormat: x\nFiles: *\n\nLicense: MIT\n Permission is granted.\n\f\npretendard 1.3.9 (npm)\nLicense: OFL-1.1\n\f\n",
       {{{"libfoo1"}, {"Format: x\nFiles: *", "License: MIT\n Permission is granted."}},
        {{"pretendard 1.3.9 (npm)"}, {"License: OFL-1.1"}}}},
      // Windows line ends and runs of blank lines; a last entry without its separator.
      {"libbar\r\n\r\nA\r\n\r\n\r\nB\r\n", {{{"libbar"}, {"A", "B"}}}},
      // An entry without a package line is dropped.
      {"\nstray text\n\f\nlibbaz\nC\n", {{{"libbaz"}, {"C"}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseLicencesText(c.text), c.want) << c.text;
  }
}

TEST(LicencesFile, ReadsTheFileOffTheLoopAndFailsWhenItIsMissing) {
  const auto file =
      std::filesystem::temp_directory_path() / ("tarvik-licences-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(file, std::ios::binary);
    out << "libfoo1\nLicense: MIT\n\f\n";
  }
  platform::EventLoop loop;
  EXPECT_EQ(loop.runUntilComplete(licencesFromFile(file)()), (Entries{{{"libfoo1"}, {"License: MIT"}}}));
  std::filesystem::remove(file);
  EXPECT_THROW(loop.runUntilComplete(licencesFromFile(file)()), std::runtime_error);
}

}  // namespace
}  // namespace tarvik
