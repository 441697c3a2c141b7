#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

class FoldFeed;

/// Merges the readings of a fold feed into the display features its subtree sees.
///
/// Without a feed (the desktop build: the runner serves no fold channel, so the layer
/// stack passes none) the child is handed through unchanged and no channel is ever
/// called. With one, the host watches it from the start, refreshes it whenever the
/// window comes back into focus and stops watching when disposed. Platform display
/// features that already hold a fold or a hinge win over the feed; otherwise the reading's
/// features are appended to the platform's.
class FoldScopeHost final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The feed; it must outlive the host. The host reads it once, when it starts.
    FoldFeed* feed = nullptr;
    engine::WidgetRef child{};
  };
  explicit FoldScopeHost(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
