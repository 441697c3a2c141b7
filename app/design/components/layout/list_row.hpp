#pragma once

#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// The spacing of a listing row.
struct ResolvedListing {
  engine::EdgeInsets padding{};
  double gap = 12;
};

/// Padding 0, 12, 0, 12 and a gap of 12, times the theme's scaling.
ResolvedListing resolveListing(engine::BuildContext& context);

/// One column of a `ListRow`: `expand` gives it the width the other columns leave.
class ListCol final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    bool expand = false;
    engine::WidgetRef child{};
  };
  explicit ListCol(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A row of a listing: children side by side, vertically centred, a gap apart. When no
/// `ListCol` asks to expand, the second `ListCol` takes the remaining width.
class ListRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetList children{};
  };
  explicit ListRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
