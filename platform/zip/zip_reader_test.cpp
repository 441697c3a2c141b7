#include "platform/zip/zip_reader.hpp"

#include "platform/base/errors.hpp"
#include "platform/zip/zip_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tarvik::platform {
namespace {

std::string decodeAll(const ZipReader& reader, const ZipEntry& entry) {
  std::string out;
  reader.decode(entry, [&](std::string_view bytes) { out.append(bytes); });
  return out;
}

std::string largeText() {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += std::to_string(i * 7919 % 100003) + (i % 13 == 0 ? "\n" : " ");
  return text;
}

TEST(ZipReader, ReadsEveryKindOfEntryInArchiveOrder) {
  const std::string big = largeText();
  ZipWriter writer;
  writer.addFolder("bin/");
  writer.addFile("bin/tool", "#!/bin/sh\n", {.deflate = false, .mode = 0100755, .declaredSize = std::nullopt});
  writer.addFile("docs/big.txt", big);
  writer.addFile("described", "after the data", {.dataDescriptor = true, .declaredSize = std::nullopt});
  writer.addFile("wide", "zip64 sizes", {.deflate = false, .zip64 = true, .declaredSize = std::nullopt});
  writer.addFile("dos.txt", "no unix bits", {.mode = 0, .declaredSize = std::nullopt});
  writer.addFile("h\xC3\xA9llo", "utf-8 name");
  writer.addSymlink("link", "bin/tool");
  const std::string bytes = writer.finish(/*forceZip64End=*/true);

  const ZipReader reader(std::make_unique<MemoryZipSource>(bytes));
  const auto& entries = reader.entries();
  ASSERT_EQ(entries.size(), 8u);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"bin/", "bin/tool", "docs/big.txt", "described", "wide", "dos.txt",
                                             "h\xC3\xA9llo", "link"}));
  EXPECT_FALSE(entries[0].isFile);
  EXPECT_EQ(entries[0].mode & 0777, 0755u);
  EXPECT_TRUE(entries[1].isFile);
  EXPECT_EQ(entries[1].mode, 0100755u);
  EXPECT_EQ(entries[5].mode, 0u);
  EXPECT_EQ(entries[2].size, static_cast<std::int64_t>(big.size()));
  EXPECT_LT(entries[2].compressedSize, entries[2].size);
  EXPECT_EQ(entries[7].linkTarget, "bin/tool");
  EXPECT_TRUE(entries[1].linkTarget.empty());

  EXPECT_EQ(decodeAll(reader, entries[1]), "#!/bin/sh\n");
  EXPECT_EQ(decodeAll(reader, entries[2]), big);
  EXPECT_EQ(decodeAll(reader, entries[3]), "after the data");
  EXPECT_EQ(decodeAll(reader, entries[4]), "zip64 sizes");
  EXPECT_EQ(decodeAll(reader, entries[0]), "");
}

TEST(ZipReader, NamesWithoutTheUtf8FlagAreLatin1) {
  ZipWriter writer;
  writer.addFile("caf\xE9", "x");
  std::string bytes = writer.finish();
  // The writer flags non-ASCII names as UTF-8: clear the flag in both headers.
  bytes[7] = 0;
  const auto central = bytes.find("PK\x01\x02");
  bytes[central + 9] = 0;
  const ZipReader reader(std::make_unique<MemoryZipSource>(bytes));
  EXPECT_EQ(reader.entries().at(0).name, "caf\xC3\xA9");
}

TEST(ZipReader, DecodeRefusesDamagedData) {
  const std::string big = largeText();
  ZipWriter writer;
  writer.addFile("big.txt", big);
  writer.addFile("stored", "plain", {.deflate = false, .declaredSize = std::nullopt});
  const std::string good = writer.finish();

  struct Case {
    const char* name;
    std::size_t index;
    std::function<void(std::string&)> damage;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"flipped data byte", 0, [](std::string& b) { b[30 + 7 + 100] ^= 0x55; }, "big.txt"},
      {"flipped stored byte", 1, [](std::string& b) { b[b.find("plain")] = 'P'; },
       "ZIP entry CRC-32 differs: stored"},
      {"unknown method", 1,
       [](std::string& b) {
         const auto local = b.find("PK\x03\x04", 1);
         b[local + 8] = 99;
         b[b.find("PK\x01\x02", b.find("PK\x01\x02") + 1) + 10] = 99;
       },
       "Unsupported ZIP compression method 99: stored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.damage(bytes);
    const ZipReader reader(std::make_unique<MemoryZipSource>(bytes));
    try {
      decodeAll(reader, reader.entries().at(c.index));
      ADD_FAILURE() << "decoded";
    } catch (const FormatError& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
  }
}

TEST(ZipReader, DecodeStopsAtTheDeclaredSize) {
  const std::string big = largeText();
  const std::vector<std::tuple<const char*, std::string, ZipWriter::FileOptions>> cases = {
      {"deflated past its size", big, {.declaredSize = 10}},
      {"stored past its size", std::string(1000, 's'), {.deflate = false, .declaredSize = 999}},
      {"stored short of its size", "short", {.deflate = false, .declaredSize = 6}},
  };
  for (const auto& [name, content, options] : cases) {
    SCOPED_TRACE(name);
    ZipWriter writer;
    writer.addFile("f", content, options);
    const std::string bytes = writer.finish();
    const ZipReader reader(std::make_unique<MemoryZipSource>(bytes));
    const auto& entry = reader.entries().at(0);
    std::int64_t received = 0;
    try {
      reader.decode(entry, [&](std::string_view slice) { received += static_cast<std::int64_t>(slice.size()); });
      ADD_FAILURE() << "decoded";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "ZIP entry decoded size differs from metadata: f");
    }
    EXPECT_LE(received, entry.size);
  }
}

TEST(ZipReader, ReadsAClassicEndRecordFullOf65535Entries) {
  ZipWriter writer;
  for (int i = 0; i < 0xFFFF; ++i) writer.addFile(std::to_string(i), "x", {.deflate = false, .declaredSize = std::nullopt});
  const std::string bytes = writer.finish();
  ASSERT_EQ(bytes.find("PK\x06\x07"), std::string::npos);
  const ZipReader reader(std::make_unique<MemoryZipSource>(bytes));
  ASSERT_EQ(reader.entries().size(), 0xFFFFu);
  EXPECT_EQ(reader.entries().back().name, "65534");
  EXPECT_EQ(decodeAll(reader, reader.entries().back()), "x");
}

TEST(ZipReader, RefusesADirectoryThatCannotBeRead) {
  ZipWriter writer;
  writer.addFile("a", "a");
  std::string bytes = writer.finish();
  EXPECT_THROW(ZipReader(std::make_unique<MemoryZipSource>(bytes.substr(0, 21))), FormatError);
  bytes.back() = 1;  // a comment length with no comment
  EXPECT_THROW(ZipReader(std::make_unique<MemoryZipSource>(bytes)), FormatError);
}

}  // namespace
}  // namespace tarvik::platform
