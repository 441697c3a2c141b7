#include "app/updater/ferrow/io/zip_preflight.hpp"

#include "app/updater/ferrow/io/safe_zip_extractor.hpp"
#include "platform/base/errors.hpp"
#include "platform/zip/zip_reader.hpp"
#include "platform/zip/zip_source.hpp"
#include "platform/zip/zip_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using platform::ZipEntry;
using platform::ZipWriter;
using Options = ZipWriter::FileOptions;

void put16(std::string& b, std::size_t at, std::uint64_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint64_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
void put64(std::string& b, std::size_t at, std::uint64_t v) {
  put32(b, at, v & 0xFFFFFFFF);
  put32(b, at + 4, v >> 32);
}
/// Offset of the `n`th (from 0) occurrence of a record signature.
std::size_t nth(const std::string& b, std::string_view signature, int n) {
  std::size_t at = b.find(signature);
  while (n-- > 0) at = b.find(signature, at + 1);
  return at;
}
constexpr std::string_view kLocal("PK\x03\x04", 4);
constexpr std::string_view kCentral("PK\x01\x02", 4);

std::string archive(const std::function<void(ZipWriter&)>& fill, bool zip64End = false) {
  ZipWriter writer;
  fill(writer);
  return writer.finish(zip64End);
}

/// The preflight's message, or "" when the archive passes.
std::string preflightMessage(const std::string& bytes, bool rejectSymlinks = true) {
  try {
    preflightZipArchive(platform::MemoryZipSource(bytes), SafeZipExtractor::maxEntryBytes,
                        SafeZipExtractor::maxTotalBytes, rejectSymlinks);
    return "";
  } catch (const platform::FormatError& e) {
    return e.message();
  }
}

std::string named(std::string name) {
  return archive([&](ZipWriter& w) {
    w.addFile("ok.txt", "fine");
    w.addFile(name, "x");
  });
}

TEST(NormalizeArchivePath, NormalisesSafeNamesAndRefusesUnsafeOnes) {
  for (const auto& [name, want] : std::vector<std::pair<std::string, std::string>>{
           {"a\\b", "a/b"}, {"./a//b/", "a/b"}, {"a/./b/.", "a/b"}, {"./", ""}, {".//.\\.", ""}, {"", ""},
           {"a..b/c.", "a..b/c."}, {"1:x", "1:x"}}) {
    EXPECT_EQ(normalizeArchivePath(name), want) << name;
  }
  for (const std::string name : {"../a", "a/../../b", "a\\..\\b", "/etc/passwd", "\\\\server\\share", "C:x", "z:/a"}) {
    try {
      normalizeArchivePath(name);
      ADD_FAILURE() << name;
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), "Unsafe update path: " + name);
    }
  }
}

TEST(PreflightZipArchive, PassesWellFormedArchives) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"plain", archive([](ZipWriter& w) {
         w.addFolder("bin/");
         w.addFile("bin/tool", "#!/bin/sh\n", {.mode = 0100755, .declaredSize = std::nullopt});
         w.addFile("lib\\data.bin", std::string(5000, 'z'), {.deflate = false, .declaredSize = std::nullopt});
       })},
      {"signed descriptor", archive([](ZipWriter& w) {
         w.addFile("a", "described", {.dataDescriptor = true, .declaredSize = std::nullopt});
         w.addFile("b", "next");
       })},
      {"unsigned descriptor", archive([](ZipWriter& w) {
         w.addFile("a", "described", {.dataDescriptor = true, .descriptorSignature = false, .declaredSize = std::nullopt});
       })},
      {"zip64 sizes and end records", archive([](ZipWriter& w) {
         w.addFile("a", "wide", {.zip64 = true, .declaredSize = std::nullopt});
         w.addFile("b", "wide too", {.dataDescriptor = true, .zip64 = true, .declaredSize = std::nullopt});
       }, true)},
      {"entries of 4 GiB and 4 GiB declared", archive([](ZipWriter& w) {
         w.addFile("a", "x", {.deflate = false, .zip64 = true, .declaredSize = 4294967296});
         w.addFile("b", "x", {.deflate = false, .zip64 = true, .declaredSize = 4294967296});
       })},
      {"a comment after the end record", [] {
         std::string b = archive([](ZipWriter& w) { w.addFile("a", "a"); });
         put16(b, b.size() - 2, 3);
         return b + "hi!";
       }()},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(preflightMessage(bytes), "") << name;
}

TEST(PreflightZipArchive, RefusesBrokenAndHostileArchives) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const auto patched = [](std::function<void(ZipWriter&)> fill, std::function<void(std::string&)> patch) {
    std::string b = archive(fill);
    patch(b);
    return b;
  };
  const auto two = [](ZipWriter& w) {
    w.addFile("a.txt", "alpha");
    w.addFile("b.txt", "bravo");
  };
  std::string onlyEnd("PK\x05\x06\0\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0\0\0", 22);
  const std::vector<Case> cases = {
      {"too short", "PK\x05\x06", "ZIP end-of-central-directory is missing."},
      {"traversal", named("../evil.sh"), "Unsafe update path: ../evil.sh"},
      {"absolute", named("/etc/cron.d/x"), "Unsafe update path: /etc/cron.d/x"},
      {"drive", named("C:\\Windows\\x.dll"), "Unsafe update path: C:\\Windows\\x.dll"},
      {"symbolic link", archive([](ZipWriter& w) { w.addSymlink("link", "/etc"); }),
       "ZIP entry is a symbolic link: link"},
      {"one byte after the end record", archive(two) + std::string(1, '\0'),
       "ZIP end-of-central-directory is malformed."},
      {"0xFFFF entries without a zip64 locator",
       patched(two, [](std::string& b) {
         put16(b, b.size() - 14, 0xFFFF);
         put16(b, b.size() - 12, 0xFFFF);
       }),
       "ZIP64 locator is malformed."},
      {"0xFFFF entries and no room for a locator", onlyEnd, "ZIP64 locator is missing."},
      {"encrypted entry", patched(two, [](std::string& b) {
         b[nth(b, kLocal, 1) + 6] |= 1;
         b[nth(b, kCentral, 1) + 8] |= 1;
       }), "Encrypted ZIP entries are unsupported: b.txt"},
      {"unsupported method", patched(two, [](std::string& b) {
         put16(b, nth(b, kLocal, 0) + 8, 12);
         put16(b, nth(b, kCentral, 0) + 10, 12);
       }), "Unsupported ZIP compression method 12: a.txt"},
      {"multi-disk", patched(two, [](std::string& b) { put16(b, b.size() - 18, 1); }),
       "Multi-disk ZIP archives are unsupported."},
      {"overlapping local headers",
       patched(two, [](std::string& b) { put32(b, nth(b, kCentral, 1) + 42, 0); }), "ZIP local-file offsets overlap."},
      {"local and central names differ", patched(two, [](std::string& b) { b[30] = 'A'; }),
       "ZIP local and central filenames differ."},
      {"local and central CRC differ", patched(two, [](std::string& b) { b[nth(b, kCentral, 0) + 16] ^= 1; }),
       "ZIP local and central CRC values differ."},
      {"local header malformed", patched(two, [](std::string& b) { b[nth(b, kLocal, 1) + 3] = 9; }),
       "ZIP local-file header is malformed."},
      {"descriptor disagrees",
       patched([](ZipWriter& w) { w.addFile("a", "described", {.dataDescriptor = true, .declaredSize = std::nullopt}); },
               [](std::string& b) { b[b.find("PK\x07\x08") + 4] ^= 1; }),
       "ZIP data descriptor and central metadata differ."},
      {"unsigned descriptor cut short",
       patched([](ZipWriter& w) {
         w.addFile("a", "x", {.deflate = false, .dataDescriptor = true, .descriptorSignature = false, .declaredSize = std::nullopt});
       }, [](std::string& b) { put32(b, nth(b, kCentral, 0) + 20, 10); }),
       "ZIP data descriptor is truncated."},
      {"zip64 size without its extra field",
       patched(two, [](std::string& b) { put32(b, nth(b, kCentral, 0) + 24, 0xFFFFFFFF); }),
       "Required ZIP64 entry metadata is missing."},
      {"100,001 entries", [] {
         std::string b = archive([](ZipWriter&) {}, true);
         put64(b, 24, 100001);
         put64(b, 32, 100001);
         return b;
       }(), "ZIP contains 100001 entries; limit is 100000."},
      {"an entry of 4 GiB + 1 declared",
       archive([](ZipWriter& w) { w.addFile("big", "x", {.deflate = false, .zip64 = true, .declaredSize = 4294967297}); }),
       "ZIP entry exceeds the 4294967296-byte limit."},
      {"4 GiB, 4 GiB and 1 byte", archive([](ZipWriter& w) {
         w.addFile("a", "x", {.deflate = false, .zip64 = true, .declaredSize = 4294967296});
         w.addFile("b", "x", {.deflate = false, .zip64 = true, .declaredSize = 4294967296});
         w.addFile("c", "x");
       }),
       "ZIP entries exceed the 8589934592-byte cumulative limit."},
      {"directory offset at a local header", patched(two, [](std::string& b) { put32(b, b.size() - 6, 0); }),
       "ZIP central-file header is malformed."},
      {"directory longer than its entries",
       patched(two, [](std::string& b) {
         put16(b, b.size() - 14, 1);
         put16(b, b.size() - 12, 1);
       }),
       "ZIP central-directory size is inconsistent."},
      {"duplicate paths", archive([](ZipWriter& w) {
         w.addFile("lib/a.txt", "1");
         w.addFile("lib//./a.txt", "2");
       }), "ZIP entries share one path: lib//./a.txt"},
      {"names equal under case folding", archive([](ZipWriter& w) {
         w.addFile("Readme.txt", "1");
         w.addFile("README.TXT", "2");
       }), "ZIP entry paths differ only in letter case: README.TXT"},
      {"folders equal under case folding", archive([](ZipWriter& w) {
         w.addFile("Lib/a.txt", "1");
         w.addFile("lib/b.txt", "2");
       }), "ZIP entry paths differ only in letter case: lib/b.txt"},
      {"non-ASCII names equal under case folding", archive([](ZipWriter& w) {
         w.addFile("\xC3\x89t\xC3\xA9", "1");
         w.addFile("\xC3\xA9t\xC3\xA9", "2");
       }), "ZIP entry paths differ only in letter case: \xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(preflightMessage(c.bytes), c.message) << c.name;
}

TEST(PreflightZipArchive, SymbolicLinksPassWhenAllowed) {
  const std::string bytes = archive([](ZipWriter& w) { w.addSymlink("link", "target"); });
  EXPECT_EQ(preflightMessage(bytes, /*rejectSymlinks=*/false), "");
}

// Exactly 65,535 entries need no zip64 records, so common writers store the count 0xFFFF
// in the classic end record alone.
TEST(PreflightZipArchive, AcceptsAClassicEndRecordFullOf65535Entries) {
  const std::string bytes = archive([](ZipWriter& w) {
    for (int i = 0; i < 0xFFFF; ++i) w.addFile(std::to_string(i), "", {.deflate = false, .declaredSize = std::nullopt});
  });
  ASSERT_EQ(bytes.find("PK\x06\x07"), std::string::npos);
  EXPECT_EQ(preflightMessage(bytes), "");
  // The same end record over a directory that does not hold them still needs a locator.
  std::string shortened = bytes;
  const auto end = shortened.size() - 22;
  put32(shortened, end + 12, 0xFFFE * 46);
  EXPECT_EQ(preflightMessage(shortened), "ZIP64 locator is malformed.");
}

TEST(PreflightZipArchive, AcceptsExactlyTheEntryLimit) {
  const std::string bytes = archive([](ZipWriter& w) {
    for (int i = 0; i < 100000; ++i) w.addFile(std::to_string(i), "", {.deflate = false, .declaredSize = std::nullopt});
  });
  EXPECT_EQ(preflightMessage(bytes), "");
}

ZipEntry decoded(std::string name, std::int64_t size = 1, std::string linkTarget = "") {
  ZipEntry entry;
  entry.name = std::move(name);
  entry.size = size;
  entry.linkTarget = std::move(linkTarget);
  return entry;
}

std::string decodedMessage(const std::vector<ZipEntry>& entries) {
  try {
    validateDecodedArchive(entries, "/tmp/stage", SafeZipExtractor::maxEntryBytes, SafeZipExtractor::maxTotalBytes);
    return "";
  } catch (const platform::FormatError& e) {
    return e.message();
  }
}

TEST(ValidateDecodedArchive, RefusesWhatMustNotReachTheStage) {
  const std::int64_t gib4 = 4294967296;
  const std::vector<std::pair<std::vector<ZipEntry>, std::string>> cases = {
      {{decoded("a"), decoded("sub/.ferrow_release_manifest.json"), decoded("./")}, ""},
      {{decoded(".FERROW_RELEASE_MANIFEST.JSON")},
       "ZIP entry uses a reserved updater control-plane file: .FERROW_RELEASE_MANIFEST.JSON"},
      {{decoded("./.ferrow_artifact.zip")}, "ZIP entry uses a reserved updater control-plane file: ./.ferrow_artifact.zip"},
      {{decoded("a"), decoded(".Ferrow_Install_Identity.json")},
       "ZIP entry uses a reserved updater control-plane file: .Ferrow_Install_Identity.json"},
      {{decoded("sub/.ferrow_install_identity.json")}, ""},
      // A top-level folder of a reserved name, as the install helper refuses it.
      {{decoded(".ferrow_install_identity.json/x")},
       "ZIP entry uses a reserved updater control-plane file: .ferrow_install_identity.json/x"},
      {{decoded("link", 4, "../../etc")}, "ZIP entry is a symbolic link: link"},
      {{decoded("neg", -1)}, "ZIP entry is too large: neg"},
      {{decoded("big", gib4 + 1)}, "ZIP entry is too large: big"},
      {{decoded("a", gib4), decoded("b", gib4)}, ""},
      {{decoded("./", gib4), decoded("b", gib4), decoded("c", 1)}, "ZIP cumulative uncompressed size is too large."},
      {{decoded("a/../../x")}, "Unsafe update path: a/../../x"},
      {{decoded("a\\b"), decoded("a/b")}, "ZIP entries share one path: a/b"},
      {{decoded("a/B"), decoded("A/c")}, "ZIP entry paths differ only in letter case: A/c"},
  };
  for (const auto& [entries, message] : cases) EXPECT_EQ(decodedMessage(entries), message) << entries.front().name;

  const std::vector<ZipEntry> tooMany(100001, decoded("", 0));
  EXPECT_EQ(decodedMessage(tooMany), "ZIP contains 100001 entries; limit is 100000.");
}

}  // namespace
}  // namespace tarvik
