#pragma once

// Image decoding off the event loop, apart from image.hpp so that the many units that only
// draw images do not compile the coroutine machinery.

#include "engine/painting/image.hpp"
#include "platform/async/awaitable_fwd.hpp"

namespace tarvik::engine {

/// Decodes like `decodeImageSync`, off the event loop.
awaitable<Image> decodeImage(std::vector<std::uint8_t> bytes, std::optional<Size> requestedSize = std::nullopt);
/// Reads and decodes a file off the event loop; cached by path and requested size.
awaitable<Image> loadImageFile(std::string path, std::optional<Size> requestedSize = std::nullopt);
/// Decodes started and not yet delivered back to the loop (hosts wait for them before
/// their loop goes away).
int pendingImageDecodes();

}  // namespace tarvik::engine
