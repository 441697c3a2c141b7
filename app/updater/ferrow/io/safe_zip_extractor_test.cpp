#include "app/updater/ferrow/io/safe_zip_extractor.hpp"

#include "app/updater/ferrow/io/limited_output_stream.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/zip/zip_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::ZipWriter;

class SafeZipExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("tarvik-zip-extract-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "updates");
    fs::create_directories(base / "outside");
    stage = base / "updates" / "stage";
  }
  void TearDown() override { fs::remove_all(base); }

  fs::path writeArchive(const std::function<void(ZipWriter&)>& fill) {
    ZipWriter writer;
    fill(writer);
    const fs::path path = base / "release.zip";
    std::ofstream(path, std::ios::binary) << writer.finish();
    return path;
  }
  void extract(const fs::path& archive, std::string platformName = "") {
    loop.runUntilComplete(SafeZipExtractor{}.extract(archive, stage, std::move(platformName)));
  }
  std::string extractMessage(const fs::path& archive) {
    try {
      extract(archive);
      return "";
    } catch (const platform::FormatError& e) {
      return e.message();
    }
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  std::vector<std::string> updatesFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(base / "updates")) names.push_back(e.path().filename().string());
    return names;
  }

  platform::EventLoop loop;
  fs::path base;
  fs::path stage;
};

TEST_F(SafeZipExtractorTest, ExtractsIntoTheStageMergingWhatIsThere) {
  fs::create_directories(stage / "lib");
  std::ofstream(stage / "keep.txt") << "kept";
  std::ofstream(stage / "lib" / "old.txt") << "old";
  std::ofstream(stage / "lib" / "data.txt") << "stale content";
  const auto archive = writeArchive([](ZipWriter& w) {
    w.addFolder("bin/", 040777);
    w.addFile("bin/tool", "#!/bin/sh\n", {.mode = 0106775, .declaredSize = std::nullopt});
    w.addFile("lib/data.txt", "fresh", {.mode = 0100666, .declaredSize = std::nullopt});
    w.addFile("docs\\readme", std::string(300000, 'r'), {.mode = 0, .declaredSize = std::nullopt});
    w.addFile("deep/a/b/run.sh", "echo", {.deflate = false, .mode = 0100700, .declaredSize = std::nullopt});
    w.addFile("sub/.ferrow_release_manifest.json", "{}", {.dataDescriptor = true, .declaredSize = std::nullopt});
    w.addFolder("./");
  });
  extract(archive);

  EXPECT_EQ(read(stage / "keep.txt"), "kept");
  EXPECT_EQ(read(stage / "lib" / "old.txt"), "old");
  EXPECT_EQ(read(stage / "lib" / "data.txt"), "fresh");
  EXPECT_EQ(read(stage / "bin" / "tool"), "#!/bin/sh\n");
  EXPECT_EQ(read(stage / "docs" / "readme"), std::string(300000, 'r'));
  EXPECT_EQ(read(stage / "sub" / ".ferrow_release_manifest.json"), "{}");
  // Any execute bit gives 0755, none 0644; setuid, setgid, sticky and group or world
  // write never reach the disk. Folders, named or implied, are 0755.
  EXPECT_EQ(modeOf(stage / "bin" / "tool"), 0755u);
  EXPECT_EQ(modeOf(stage / "lib" / "data.txt"), 0644u);
  EXPECT_EQ(modeOf(stage / "docs" / "readme"), 0644u);
  EXPECT_EQ(modeOf(stage / "deep" / "a" / "b" / "run.sh"), 0755u);
  for (const auto* folder : {"bin", "docs", "deep", "deep/a", "deep/a/b", "sub"}) EXPECT_EQ(modeOf(stage / folder), 0755u) << folder;
  EXPECT_EQ(updatesFolder(), std::vector<std::string>{"stage"});
}

TEST_F(SafeZipExtractorTest, FailuresLeaveNoTemporaryFolderAndNothingOutside) {
  const std::vector<std::tuple<const char*, std::function<void(ZipWriter&)>, std::string>> cases = {
      {"decoded one byte longer", [](ZipWriter& w) {
         w.addFile("a.txt", "alpha");
         w.addFile("b.txt", "bravo", {.declaredSize = 4});
       }, "ZIP entry decoded size differs from metadata: b.txt"},
      {"decoded one byte shorter", [](ZipWriter& w) {
         w.addFile("a.txt", "alpha", {.deflate = false, .declaredSize = 6});
       }, "ZIP entry decoded size differs from metadata: a.txt"},
      {"reserved control file", [](ZipWriter& w) {
         w.addFile("ok.txt", "fine");
         w.addFile(".Ferrow_Stage_Provenance.json", "{}");
       }, "ZIP entry uses a reserved updater control-plane file: .Ferrow_Stage_Provenance.json"},
      {"traversal", [](ZipWriter& w) { w.addFile("../outside/evil.sh", "x"); }, "Unsafe update path: ../outside/evil.sh"},
      {"symbolic link", [](ZipWriter& w) { w.addSymlink("lib", "../../outside"); }, "ZIP entry is a symbolic link: lib"},
      {"duplicate path", [](ZipWriter& w) {
         w.addFile("a.txt", "first");
         w.addFile("./a.txt", "second");
       }, "ZIP entries share one path: ./a.txt"},
  };
  for (const auto& [name, fill, message] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(stage);
    EXPECT_EQ(extractMessage(writeArchive(fill)), message);
    EXPECT_TRUE(updatesFolder().empty());
    EXPECT_TRUE(fs::is_empty(base / "outside"));
  }
}

TEST_F(SafeZipExtractorTest, ALinkPlantedInTheStageIsReplacedNotFollowed) {
  fs::create_directories(stage);
  fs::create_directory_symlink(base / "outside", stage / "lib");
  fs::create_symlink(base / "outside" / "x.txt", stage / "top.txt");
  extract(writeArchive([](ZipWriter& w) {
    w.addFile("lib/x.txt", "inside");
    w.addFile("top.txt", "top");
  }));
  EXPECT_TRUE(fs::is_empty(base / "outside"));
  EXPECT_FALSE(fs::is_symlink(stage / "lib"));
  EXPECT_FALSE(fs::is_symlink(stage / "top.txt"));
  EXPECT_EQ(read(stage / "lib" / "x.txt"), "inside");
  EXPECT_EQ(read(stage / "top.txt"), "top");

  // A stage that is itself a link is not followed either: the extraction fails.
  fs::remove_all(stage);
  fs::create_directory_symlink(base / "outside", stage);
  EXPECT_THROW(extract(writeArchive([](ZipWriter& w) { w.addFile("x.txt", "x"); })), fs::filesystem_error);
  EXPECT_TRUE(fs::is_empty(base / "outside"));
  EXPECT_EQ(updatesFolder(), std::vector<std::string>{"stage"});
}

TEST_F(SafeZipExtractorTest, PlatformNames) {
  const auto archive = writeArchive([](ZipWriter& w) { w.addFile("a", "a", {.mode = 0100600, .declaredSize = std::nullopt}); });
  try {
    extract(archive, "macos");
    ADD_FAILURE() << "extracted for macos";
  } catch (const platform::UnsupportedError& e) {
    EXPECT_EQ(e.message(), "macOS app zips must be extracted with /usr/bin/ditto.");
  }
  EXPECT_FALSE(fs::exists(stage));
  extract(archive, "linux");
  EXPECT_EQ(modeOf(stage / "a"), 0644u);
}

TEST_F(SafeZipExtractorTest, PreflightRunsOffTheLoopAndReportsAnUnreadableArchive) {
  const SafeZipExtractor extractor;
  const auto link = writeArchive([](ZipWriter& w) { w.addSymlink("link", "target"); });
  loop.runUntilComplete(extractor.preflight(link));
  for (const auto& [archive, message] :
       {std::pair{link, std::string("ZIP entry is a symbolic link: link")},
        std::pair{base / "missing.zip", std::string("Unable to read ZIP metadata: No such file or directory")}}) {
    try {
      loop.runUntilComplete(extractor.preflight(archive, /*rejectSymlinks=*/true));
      ADD_FAILURE() << archive;
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

TEST_F(SafeZipExtractorTest, ExtractsArchivesOfOtherWriters) {
  // Python's zipfile made these (the fuzz target's seeds): deflate and stored entries, a
  // UTF-8 name, zip64 sizes, and data descriptors from a streamed write.
  const fs::path seeds = fs::path(TARVIK_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path().parent_path() /
                         "fuzz" / "corpus" / "zip_preflight";
  for (const auto* name : {"plain.zip", "zip64.zip", "descriptor.zip"}) {
    SCOPED_TRACE(name);
    fs::remove_all(stage);
    extract(seeds / name);
    EXPECT_TRUE(updatesFolder() == std::vector<std::string>{"stage"});
  }
  EXPECT_EQ(read(stage / "streamed.txt").size(), 270u);
  EXPECT_EQ(read(stage / "second.txt"), "two");
  EXPECT_EQ(extractMessage(seeds / "hostile.zip"), "ZIP entry is a symbolic link: link");
}

TEST(LimitedOutputStream, RefusesAWriteThatWouldPassTheLimitBeforeWritingIt) {
  const fs::path path = fs::temp_directory_path() / ("tarvik-limited-" + std::to_string(::getpid()));
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd);
  LimitedOutputStream out(std::move(fd), path, 10);
  out.writeBytes("123456");
  try {
    out.writeBytes("78901");
    ADD_FAILURE() << "passed the limit";
  } catch (const platform::FormatError& e) {
    EXPECT_EQ(e.message(), "Decoded ZIP entry exceeds the 10-byte limit.");
  }
  out.writeBytes("7890");
  out.close();
  EXPECT_EQ(out.written(), 10);
  EXPECT_EQ(fs::file_size(path), 10u);
  fs::remove(path);
}

}  // namespace
}  // namespace tarvik
