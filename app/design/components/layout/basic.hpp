#pragma once

#include "app/design/core/styles/core_basic_style.hpp"

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// The gaps and padding of a `Basic` row.
struct ResolvedBasic {
  CoreGapStyle leadingGap{};
  CoreGapStyle subtitleGap{};
  engine::EdgeInsets padding{};
  std::optional<engine::TextStyle> subtitleTextStyle{};
  CoreGapStyle trailingGap{};
  std::optional<engine::TextStyle> trailingLabelTextStyle{};
};

/// Leading gap 12, subtitle gap 2, trailing gap 4 (each with `style`'s merged over it) and
/// `style`'s padding, none by default.
ResolvedBasic resolveBasic(engine::BuildContext& context, const std::optional<CoreBasicStyle>& style);

/// A row: a leading view, a column of title over subtitle taking the rest of the width,
/// then a trailing label and a trailing view; the leading and trailing groups keep their
/// sizes.
class Basic final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef leading{};
    engine::WidgetRef title{};
    engine::WidgetRef subtitle{};
    engine::WidgetRef trailing{};
    engine::WidgetRef trailingLabel{};  ///< shown before `trailing`
    std::optional<CoreBasicStyle> style{};
  };
  explicit Basic(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
