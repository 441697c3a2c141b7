#include "install_helper/transactions/restage_zip.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "platform/zip/zip_writer.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace ferrow::transactions {
namespace restage_zip_test {

namespace fs = std::filesystem;
using tarvik::platform::MemoryZipSource;
using tarvik::platform::ZipReader;
using tarvik::platform::ZipWriter;

ZipWriter::FileOptions options(bool deflate, std::uint32_t mode = 0100644) {
  ZipWriter::FileOptions o;
  o.deflate = deflate;
  o.mode = mode;
  return o;
}

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// The archive of the given files ("/"-ending names are folders).
std::string archiveOf(const std::vector<std::string>& names) {
  ZipWriter writer;
  for (const std::string& name : names) {
    if (!name.empty() && name.back() == '/') {
      writer.addFolder(name);
    } else {
      writer.addFile(name, "content of " + name);
    }
  }
  return writer.finish();
}

std::string checkMessage(const std::string& archive, const ArchiveRestageLimits& limits = {}) {
  return messageOf([&] {
    ZipReader reader(std::make_unique<MemoryZipSource>(archive));
    RestageZipNamespace names;
    checkZipArchiveLimits(reader, limits, names);
  });
}

TEST(ZipPathRules, NamesAndSegments) {
  const std::string malformed = "ZIP absolute, drive, UNC, ADS, or malformed path rejected";
  const std::string traversal = "ZIP traversal or non-canonical segment rejected";
  const std::string segment = "ZIP reserved, device, trailing, or invalid segment rejected";
  const std::pair<std::string, std::string> files[] = {
      {"x/../y", traversal}, {"./y", traversal}, {"a//b", traversal}, {"/a", malformed},
      {"C:a", malformed},    {"a\\b", malformed}, {"a:stream", malformed}, {"", malformed},
      {std::string("a\0b", 3), malformed}, {"con.txt", segment}, {"NUL", segment}, {"lpt3.log", segment},
      {"Aux.tar.gz", segment}, {"name.", segment}, {"name ", segment}, {"a*b", segment}, {"a\x1f", segment},
      {"a/", "ZIP file path has a directory suffix"}, {"COM0", ""}, {"com10", ""}, {"CONIN$", ""}, {"console", ""},
      {std::string(255, 'a'), ""}, {std::string(256, 'a'), segment},
      {std::string(254, 'a') + "\xf0\x9f\x98\x80", segment},  // 256 UTF-16 units
      {std::string(253, 'a') + "\xf0\x9f\x98\x80", ""},
      {".ferrow_artifact.zip", "ZIP root control-plane name rejected"},
      {".FERROW_Stage_Provenance.json", "ZIP root control-plane name rejected"},
      // The installed tree's identity marker: an archive carrying one would replace it.
      {".ferrow_install_identity.json", "ZIP root control-plane name rejected"},
      {".Ferrow_Install_Identity.JSON", "ZIP root control-plane name rejected"},
      {".ferrow_release_manifest.json", "ZIP root control-plane name rejected"},
      // Nor may a top-level folder take one of those names.
      {".ferrow_install_identity.json/x", "ZIP root control-plane name rejected"},
      {"docs/.ferrow_install_identity.json", ""},
      {"docs/.ferrow_artifact.zip", ""}, {"\xff", "ZIP path is not valid UTF-8"},
  };
  for (const auto& [name, message] : files) {
    EXPECT_EQ(messageOf([&] { applyZipPathRules(name, false, true); }), message) << name;
  }
  EXPECT_EQ(messageOf([] { applyZipPathRules("a", true, true); }), "ZIP directory path is not canonical");
  EXPECT_EQ(messageOf([] { applyZipPathRules("a//", true, true); }), "ZIP directory path is not canonical");
  EXPECT_EQ(messageOf([] { applyZipPathRules("/", true, true); }), malformed);
  EXPECT_EQ(applyZipPathRules("a/B/", true, true).windowsPath, "a\\B");

  std::string deep;
  for (int i = 0; i < 256; ++i) deep += (i ? "/" : "") + std::string("d");
  EXPECT_EQ(applyZipPathRules(deep, false, true).components.size(), 256u);
  EXPECT_EQ(messageOf([&] { applyZipPathRules(deep + "/d", false, true); }), "ZIP path depth rejected");
  EXPECT_EQ(applyZipPathRules("\xc3\x89T\xc3\xa9/Readme", false, true).foldedKey, "\xc3\xa9t\xc3\xa9\\readme");
}

TEST(ZipArchiveLimits, CaseInsensitiveCollisionsInArchiveOrder) {
  const std::string parent = "ZIP case-insensitive parent collision rejected";
  const std::string duplicate = "ZIP duplicate or case-insensitive collision rejected";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a/b.txt", "A/c.txt"}, parent},
      {{"a/", "a/b.txt"}, ""},
      {{"a/b.txt", "a/"}, ""},
      {{"a/", "a/"}, duplicate},
      {{"a", "a/b.txt"}, parent},
      {{"a/b.txt", "a"}, duplicate},
      {{"README", "readme"}, duplicate},
      {{"x/y/", "x/"}, ""},
  };
  for (const auto& [names, message] : cases) {
    EXPECT_EQ(checkMessage(archiveOf(names)), message) << names[0] << " " << names[1];
  }
}

TEST(ZipArchiveLimits, TypesCountsAndSizes) {
  EXPECT_EQ(checkMessage(archiveOf({})), "ZIP entry count limit exceeded");
  {
    ZipWriter writer;
    writer.addFile("d/", "x", options(false, 040755));
    EXPECT_EQ(checkMessage(writer.finish()), "ZIP symlink, reparse, hardlink, or unsupported type rejected");
  }
  {
    ZipWriter writer;
    writer.addSymlink("link", "target");
    EXPECT_EQ(checkMessage(writer.finish()), "ZIP symlink, reparse, hardlink, or unsupported type rejected");
  }
  {
    ZipWriter writer;
    writer.addFile("fifo", "", options(true, 010644));
    EXPECT_EQ(checkMessage(writer.finish()), "ZIP symlink, reparse, hardlink, or unsupported type rejected");
  }
  const std::uint64_t gib = 1024ULL * 1024 * 1024;
  auto declared = [](std::vector<std::uint64_t> sizes) {
    ZipWriter writer;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      writer.addFile("f" + std::to_string(i), "x", {.zip64 = true, .declaredSize = sizes[i]});
    }
    return writer.finish();
  };
  EXPECT_EQ(checkMessage(declared({4 * gib})), "");
  EXPECT_EQ(checkMessage(declared({4 * gib + 1})), "ZIP single-entry expansion limit exceeded");
  EXPECT_EQ(checkMessage(declared({4 * gib, 4 * gib})), "");
  EXPECT_EQ(checkMessage(declared({4 * gib, 4 * gib, 1})), "ZIP total expansion limit exceeded");

  ArchiveRestageLimits small;
  small.maxEntries = 3;
  EXPECT_EQ(checkMessage(archiveOf({"a", "b", "c"}), small), "");
  EXPECT_EQ(checkMessage(archiveOf({"a", "b", "c", "d"}), small), "ZIP entry count limit exceeded");
  small.maxPathStorage = 400;
  EXPECT_EQ(checkMessage(archiveOf({"a"}), small), "");
  EXPECT_EQ(checkMessage(archiveOf({"a", "b"}), small), "ZIP cumulative path storage limit exceeded");
}

TEST(ZipArchiveLimits, OneHundredThousandEntriesPassTheCount) {
  ZipWriter writer;
  for (int i = 0; i < 100'000; ++i) writer.addFile("f" + std::to_string(i), "", options(false));
  const std::string archive = writer.finish();
  EXPECT_EQ(checkMessage(archive), "");
  ArchiveRestageLimits fewer;
  fewer.maxEntries = 99'999;
  EXPECT_EQ(checkMessage(archive, fewer), "ZIP entry count limit exceeded");
}

class ZipExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-zip-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    fs::create_directory(base_ / "root");
    root_ = UniqueHandle(::open((base_ / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  void TearDown() override { fs::remove_all(base_); }

  RestageExtraction extract(const std::string& archive, const RestageCheckpoint& checkpoint = [](int) {}) {
    ZipReader reader(std::make_unique<MemoryZipSource>(archive));
    RestageZipNamespace names;
    const auto plan = checkZipArchiveLimits(reader, {}, names);
    return extractRestagedArchive(reader, plan, names, root_.get(), RestageAuthority::installerProtected, {}, checkpoint);
  }

  fs::path base_;
  UniqueHandle root_;
};

TEST_F(ZipExtraction, WritesParentsFirstWithTheAuthoritysModes) {
  ZipWriter writer;
  writer.addFolder("a/b/c/");
  writer.addFolder("a/");
  writer.addFile("a/b/tool", "#!/bin/sh\n", options(true, 0100755));
  writer.addFile("top.txt", "hello");
  std::vector<int> points;
  const RestageExtraction result = extract(writer.finish(), [&](int point) { points.push_back(point); });
  std::vector<std::string> paths;
  for (const auto& entry : result.inventory) paths.push_back(entry.path + ":" + entry.kind);
  EXPECT_EQ(paths, (std::vector<std::string>{"a:directory", "a/b:directory", "a/b/c:directory", "a/b/tool:file",
                                             "top.txt:file"}));
  EXPECT_EQ(result.inventory.back().sha256, helper::sha256HexOf("hello"));
  EXPECT_EQ(points, (std::vector<int>{7, 7, 7, 8, 9, 8, 9}));
  EXPECT_EQ(result.handles.size(), 3u);
  EXPECT_EQ(fs::status(base_ / "root/a/b/tool").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(base_ / "root/top.txt").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(base_ / "root/a/b").permissions(), fs::perms(0755));
}

// A crash after the commit removed the old tree must not lose a folder's entries: every
// folder made inside the tree is flushed before the extraction returns, each after the
// folders inside it.
TEST_F(ZipExtraction, EveryCreatedFolderIsFlushedAfterItsEntries) {
  ZipWriter writer;
  writer.addFolder("a/b/c/");
  writer.addFile("a/b/tool", "#!/bin/sh\n", options(true, 0100755));
  writer.addFile("a/readme", "read me");
  writer.addFile("z/deep/er/file", "x");
  writer.addFile("top.txt", "hello");
  std::vector<std::string> flushed;
  {
    const ScopedDirectoryFlushObserver observer([&](int directory) {
      std::string target(4096, '\0');
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), target.data(), target.size());
      target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      flushed.push_back(fs::path(target).lexically_relative(fs::canonical(base_ / "root")).string());
    });
    extract(writer.finish());
  }
  const auto at = [&](const std::string& path) {
    return std::find(flushed.begin(), flushed.end(), path) - flushed.begin();
  };
  for (const char* folder : {"a", "a/b", "a/b/c", "z", "z/deep", "z/deep/er"}) {
    EXPECT_EQ(std::count(flushed.begin(), flushed.end(), folder), 1) << folder;
  }
  EXPECT_LT(at("a/b/c"), at("a/b"));
  EXPECT_LT(at("a/b"), at("a"));
  EXPECT_LT(at("z/deep/er"), at("z/deep"));
  EXPECT_LT(at("z/deep"), at("z"));
}

// More files than one flush batch and than a low descriptor limit: each one lands whole
// and is closed again once flushed; only the created directories stay open.
TEST_F(ZipExtraction, ManyFilesLandWholeAndAreClosedOnceFlushed) {
  constexpr int kFiles = 600;
  ZipWriter writer;
  writer.addFolder("d/");
  for (int i = 0; i < kFiles; ++i) writer.addFile("d/f" + std::to_string(i), "content " + std::to_string(i));
  const std::string archive = writer.finish();
  const auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = openDescriptors();
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(before + 400);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::string failure;
  RestageExtraction result;
  try {
    result = extract(archive);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(openDescriptors() - before, static_cast<long>(result.handles.size()));
  ASSERT_EQ(result.inventory.size(), static_cast<std::size_t>(kFiles + 1));
  for (const int i : {0, 255, 256, 257, kFiles - 1}) {
    const std::string content = "content " + std::to_string(i);
    EXPECT_EQ(result.inventory[static_cast<std::size_t>(i) + 1].sha256, helper::sha256HexOf(content)) << i;
    std::ifstream in(base_ / "root/d" / ("f" + std::to_string(i)));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content) << i;
  }
}

TEST_F(ZipExtraction, ABadCrcFailsTheExtraction) {
  ZipWriter writer;
  writer.addFile("f", "payload-bytes", options(false));
  std::string archive = writer.finish();
  archive[archive.find("payload-bytes")] = 'P';
  EXPECT_EQ(messageOf([&] { extract(archive); }), "protected ZIP extraction failed");
}

TEST_F(ZipExtraction, DataLongerThanDeclaredIsNotWritten) {
  ZipWriter writer;
  writer.addFile("f", std::string(10000, 'z'), {.declaredSize = 10});
  EXPECT_EQ(messageOf([&] { extract(writer.finish()); }), "protected ZIP extraction failed");
  EXPECT_LE(fs::file_size(base_ / "root/f"), 10u);
}

// The name of a created directory is swapped for a link to an outside folder while files
// go in: writes go through the kept descriptors, so nothing lands outside.
TEST_F(ZipExtraction, ASwappedDirectoryNeverRedirectsAWrite) {
  fs::create_directory(base_ / "outside");
  ZipWriter writer;
  writer.addFolder("d/");
  writer.addFile("d/f", "inside");
  bool swapped = false;
  const RestageExtraction result = extract(writer.finish(), [&](int point) {
    if (point == 8 && !swapped) {
      fs::rename(base_ / "root/d", base_ / "root/d-moved");
      fs::create_directory_symlink(base_ / "outside", base_ / "root/d");
      swapped = true;
    }
  });
  EXPECT_TRUE(swapped);
  EXPECT_TRUE(fs::is_empty(base_ / "outside"));
  EXPECT_TRUE(fs::exists(base_ / "root/d-moved/f"));
}

}  // namespace restage_zip_test
}  // namespace ferrow::transactions
