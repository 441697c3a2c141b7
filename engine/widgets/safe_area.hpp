#pragma once

#include "engine/widgets/media_query.hpp"

namespace tarvik::engine {

/// Pads its child by the media padding (system bars, cut-outs) on the chosen sides, at
/// least `minimum`, and tells the child those sides are no longer padded.
class SafeArea final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    bool left = true;
    bool top = true;
    bool right = true;
    bool bottom = true;
    EdgeInsets minimum{};
    WidgetRef child{};
  };
  explicit SafeArea(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
