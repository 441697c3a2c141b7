#pragma once

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik::views {

/// The previewed page at `url` finished a navigation.
struct TarvikPreviewLoaded final : engine::Notification {
  explicit TarvikPreviewLoaded(std::string url) : url(std::move(url)) {}
  std::string url;
};

/// The previewed page at `url` shows the opaque background `color`; the frame around the
/// page takes it over.
struct TarvikPreviewBackground final : engine::Notification {
  TarvikPreviewBackground(std::string url, engine::Color color) : url(std::move(url)), color(color) {}
  std::string url;
  engine::Color color;
};

/// Whether the web view for `url` shows its load-failure view in place of the page.
struct TarvikPreviewRecovery final : engine::Notification {
  TarvikPreviewRecovery(std::string url, bool failed) : url(std::move(url)), failed(failed) {}
  std::string url;
  bool failed = false;
};

}  // namespace tarvik::views
