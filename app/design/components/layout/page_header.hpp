#pragma once

#include "app/design/core/styles/core_page_header_style.hpp"

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// The look of a page header.
struct ResolvedPageHeader {
  engine::TextStyle overlineStyle{};
  engine::TextStyle titleStyle{};
  double overlineSpacing = 4;
  double actionsGap = 16;
  double actionSpacing = 8;
  double minTitleWidth = 160;
};

ResolvedPageHeader resolvePageHeader(engine::BuildContext& context, const std::optional<CorePageHeaderStyle>& style);

/// A page title (a level-1 heading) with an optional line above it and its actions at the
/// end edge; the actions move under the title, 16 below it, when beside it the title would
/// keep less than 160.
class PageHeader final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef overline{};  ///< shown above the title
    engine::WidgetRef title{};
    engine::WidgetList actions{};
    int headingLevel = 1;
    std::optional<CorePageHeaderStyle> style{};
  };
  explicit PageHeader(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The look of a panel header.
struct ResolvedPanelHeader {
  engine::TextStyle titleStyle{};
  engine::EdgeInsets padding{};
  double gap = 8;
  double minTitleWidth = 128;
};

ResolvedPanelHeader resolvePanelHeader(engine::BuildContext& context);

/// A panel's title (a level-2 heading) with one action at the end edge, which moves under
/// the title when beside it the title would keep less than 128.
class PanelHeader final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef title{};
    engine::WidgetRef action{};
    int headingLevel = 2;
  };
  explicit PanelHeader(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
