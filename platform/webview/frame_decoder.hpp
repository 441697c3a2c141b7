#pragma once

#include "platform/webview/web_view_controller.hpp"

#include <string>
#include <string_view>

namespace tarvik::platform::webview {

/// Decodes a JPEG or PNG image into a frame (its `sequence` left 0); throws
/// `WebViewError` for bytes that are no image. Safe on any thread.
WebViewFrame decodeFrame(std::string_view bytes);

std::string encodeBase64(std::string_view bytes);
/// Skips characters outside the alphabet; stops at padding.
std::string decodeBase64(std::string_view text);

}  // namespace tarvik::platform::webview
