#include "app/workspace/git_index.hpp"

#include "platform/fs/atomic_file.hpp"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <system_error>

namespace tarvik {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kChecksumBytes = 20;
// Times, device, inode, mode, owner, group and size (4 bytes each), the object id, flags.
constexpr std::size_t kEntryFixedBytes = 40 + 20 + 2;
constexpr std::size_t kModeOffset = 24;
constexpr std::size_t kFlagsOffset = 60;
constexpr std::uint16_t kNameMask = 0x0FFF;
constexpr std::uint16_t kExtendedFlag = 0x4000;
// Intent-to-add and skip-worktree: the only extended flags an index may hold.
constexpr std::uint16_t kKnownExtendedFlags = 0x2000 | 0x4000;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kDirectoryType = 0040000;

std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
std::uint16_t be16(const unsigned char* p) { return std::uint16_t(p[0] << 8 | p[1]); }

bool checksumMatches(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const auto body = bytes.size() - kChecksumBytes;
  if (EVP_Digest(bytes.data(), body, digest, &length, EVP_sha1(), nullptr) != 1 || length != kChecksumBytes) {
    return false;
  }
  return std::memcmp(digest, bytes.data() + body, kChecksumBytes) == 0;
}

}  // namespace

std::optional<std::string> gitIndexPathsOf(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes + kChecksumBytes || bytes.substr(0, 4) != "DIRC") return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint32_t version = be32(data + 4);
  if (version < 2 || version > 4) return std::nullopt;
  if (!checksumMatches(bytes)) return std::nullopt;
  const std::uint32_t count = be32(data + 8);
  const std::size_t end = bytes.size() - kChecksumBytes;

  std::string paths;
  // Version 4 writes each name as a number of bytes to drop from the previous name's end
  // and the rest that follows.
  std::size_t previousAt = 0;
  std::size_t previousSize = 0;
  std::size_t at = kHeaderBytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (end - at < kEntryFixedBytes) return std::nullopt;
    // A folder entry stands for the files of a sparse index's folder, which git lists one
    // by one from its trees.
    if ((be32(data + at + kModeOffset) & kTypeMask) == kDirectoryType) return std::nullopt;
    const std::uint16_t flags = be16(data + at + kFlagsOffset);
    std::size_t nameAt = at + kEntryFixedBytes;
    if (flags & kExtendedFlag) {
      if (end - nameAt < 2 || (be16(data + nameAt) & ~kKnownExtendedFlags) != 0) return std::nullopt;
      nameAt += 2;
    }
    const std::size_t start = paths.size();
    if (version == 4) {
      std::size_t cursor = nameAt;
      if (cursor >= end) return std::nullopt;
      std::uint64_t strip = data[cursor] & 0x7F;
      while (data[cursor++] & 0x80) {
        if (cursor >= end || strip > (std::uint64_t(1) << 40)) return std::nullopt;
        strip = ((strip + 1) << 7) | (data[cursor] & 0x7F);
      }
      const void* nul = std::memchr(bytes.data() + cursor, '\0', end - cursor);
      if (!nul || strip > previousSize) return std::nullopt;
      const auto suffixEnd = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
      paths.append(paths, previousAt, previousSize - strip);
      paths.append(bytes.substr(cursor, suffixEnd - cursor));
      at = suffixEnd + 1;
    } else {
      std::size_t length = flags & kNameMask;
      if (length == kNameMask) {
        const void* nul = std::memchr(bytes.data() + nameAt, '\0', end - nameAt);
        if (!nul) return std::nullopt;
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) - nameAt;
      }
      // Entries are padded with one to eight NULs to a multiple of eight bytes.
      const std::size_t size = (nameAt - at + length + 8) & ~std::size_t(7);
      if (end - at < size) return std::nullopt;
      // Git ends a name at its first NUL, whatever the length field says.
      if (std::memchr(bytes.data() + nameAt, '\0', length) != nullptr) return std::nullopt;
      paths.append(bytes.substr(nameAt, length));
      at += size;
    }
    if (paths.size() == start) return std::nullopt;
    previousAt = start;
    previousSize = paths.size() - start;
    paths += '\0';
  }
  // Extensions: a signature starting with a capital letter is optional to understand;
  // any other (a split index's link among them) changes what the entries mean.
  while (end - at >= 8) {
    if (data[at] < 'A' || data[at] > 'Z') return std::nullopt;
    const std::size_t size = be32(data + at + 4);
    if (end - at - 8 < size) return std::nullopt;
    at += 8 + size;
  }
  if (at != end) return std::nullopt;
  return paths;
}

std::optional<std::string> readGitIndexPaths(const std::filesystem::path& indexFile) {
  std::string bytes;
  try {
    bytes = platform::readFileBytes(indexFile);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return std::string();
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return gitIndexPathsOf(bytes);
}

}  // namespace tarvik
