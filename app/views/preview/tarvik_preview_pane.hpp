#pragma once

#include "app/views/preview/tarvik_preview_frame.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tarvik::views {

/// The page at `url` has loaded. The pane lets it pass to its owners.
class TarvikPreviewLoaded final : public engine::Notification {
 public:
  explicit TarvikPreviewLoaded(std::string url) : url(std::move(url)) {}
  std::string url;
};

/// The page's background colour as last sampled; sent only when it changed.
class TarvikPreviewBackground final : public engine::Notification {
 public:
  TarvikPreviewBackground(std::string url, engine::Color color) : url(std::move(url)), color(color) {}
  std::string url;
  engine::Color color;
};

/// The surface entered (true) or left (false) its recovery state.
class TarvikPreviewRecovery final : public engine::Notification {
 public:
  TarvikPreviewRecovery(std::string url, bool recovering) : url(std::move(url)), recovering(recovering) {}
  std::string url;
  bool recovering;
};

/// One running page inside its device frame, between the owner's toolbar, notice and
/// footer: the placeholder while there is no address, the framed surface normally, and
/// the bare surface filling the stage while the page recovers. The surface keeps one key
/// for the pane's lifetime, so re-framing moves the live page instead of reloading it.
/// Background and recovery notifications of other addresses are dropped.
class TarvikPreviewPane final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewDevice device{};
    TarvikPreviewSurfaceBuilder surfaceBuilder{};
    std::optional<std::string> url{};
    /// Screen colour until the page reports its own; white when none.
    std::optional<engine::Color> background{};
    engine::WidgetRef toolbar{};
    engine::EdgeInsets padding = engine::EdgeInsets::symmetric(14, 12);
    double spacing = 12;
    engine::WidgetRef notice{};
    engine::WidgetRef placeholder{};
    engine::WidgetRef footer{};
    std::optional<double> maxScale{};
    kit::AdaptiveScaling scaling{};
    std::optional<CoreMockupDeviceStyle> frameStyle{};
  };
  explicit TarvikPreviewPane(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::views
