#pragma once

#include <filesystem>
#include <optional>

namespace tarvik::engine {

/// The text layer reads font files directly and cannot read the compressed web formats
/// (WOFF, WOFF2) that some font packages ship. This gives a plain font file with the same
/// faces: unpacked into `cacheDirectory` the first time (named after the file and a hash
/// of its bytes, written atomically) and reused afterwards. None when `file` cannot be read
/// as a font or the cache cannot be written; the caller then goes without that font.
/// Blocking: it reads and may write files.
std::optional<std::filesystem::path> unpackWebFont(const std::filesystem::path& file,
                                                   const std::filesystem::path& cacheDirectory);

}  // namespace tarvik::engine
