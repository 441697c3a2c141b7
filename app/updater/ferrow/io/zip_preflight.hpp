#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class ZipSource;
struct ZipEntry;
}  // namespace tarvik::platform

namespace tarvik {

/// The most entries an update archive may hold.
inline constexpr std::int64_t kZipMaxEntries = 100000;

/// The relative path an archive entry unpacks to: backslashes become "/", empty and "."
/// segments go, and the segments are joined by "/" (possibly giving the empty path). A
/// name with a ".." segment, a leading slash or a leading drive letter fails with the
/// `FormatError` "Unsafe update path: " and the name as given.
std::string normalizeArchivePath(std::string_view name);

/// Proves an archive's structures before anything of it is decoded: the end record and
/// zip64 records, every central header, every local header and data descriptor agree
/// with each other and lie inside the archive; the entry count, each entry's size and
/// their sum stay within the limits; every name is safe, and no two names unpack to the
/// same path, also when letter case is ignored; no entry is encrypted or compressed by a
/// method other than stored or deflate. With `rejectSymlinks` a Unix link entry fails too. Reads only headers, never entry data. Every failure is a `FormatError`;
/// read failures of the source become one ("Unable to read ZIP metadata: ...").
/// Blocking when the source is a file: call it off the event loop.
void preflightZipArchive(const platform::ZipSource& archive, std::int64_t maxEntryBytes, std::int64_t maxTotalBytes,
                         bool rejectSymlinks);

/// The second check, over the entries as the ZIP reader decoded them: the count and
/// size limits again, safe and distinct paths, no reserved control file of the stage at
/// the top level, no links, and nothing that would land outside `destination`.
/// Throws `FormatError`.
void validateDecodedArchive(const std::vector<platform::ZipEntry>& entries, const std::filesystem::path& destination,
                            std::int64_t maxEntryBytes, std::int64_t maxTotalBytes);

}  // namespace tarvik
