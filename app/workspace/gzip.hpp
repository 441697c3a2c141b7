#pragma once

#include <string>
#include <string_view>

namespace tarvik {

/// One gzip member of `bytes`: deflate level 6, 15-bit window, memory level 8, default
/// strategy. Large inputs are compressed in slices on the shared worker threads (each
/// slice primed with the 32 KiB before it), which gives one valid member.
std::string gzipCompress(std::string_view bytes);

/// The content of a gzip member; `FormatError` when it is not valid gzip.
std::string gzipDecompress(std::string_view bytes);

}  // namespace tarvik
