#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik {

/// Inputs below this size are deflated in one pass, on the calling thread.
inline constexpr std::size_t kGzipSinglePassBelow = 256 * 1024;

/// One gzip member of `bytes`: 15-bit window, memory level 8, default strategy. Inputs
/// under `kGzipSinglePassBelow` are deflated at level 1 on the calling thread; larger
/// ones at level 6 in slices on the shared worker threads (each slice primed with the
/// 32 KiB before it), which gives one valid member.
std::string gzipCompress(std::string_view bytes);

/// The content of a gzip member; `FormatError` when it is not valid gzip.
std::string gzipDecompress(std::string_view bytes);

}  // namespace tarvik
