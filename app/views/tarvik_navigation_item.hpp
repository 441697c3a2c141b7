#pragma once

#include "app/views/view_records.hpp"

#include "engine/widgets/framework.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::views {

/// The name of `glyph`'s picture: its value name, "folder-closed" for `folderClosed`.
std::string_view tarvikNavigationGlyphPicture(TarvikNavigationGlyph glyph);
/// The glyph's place in the product's asset bundle: "assets/navigation/<picture>.svg".
std::string tarvikNavigationGlyphAsset(TarvikNavigationGlyph glyph);
/// The colour the picture is drawn in when nothing tints it.
engine::Color tarvikNavigationGlyphRestingColor(TarvikNavigationGlyph glyph);

/// A navigation glyph at the ambient icon size. Inside a row whose icon colour differs from
/// the picture's own resting colour the whole picture takes that colour; otherwise it keeps
/// its own. Hidden from assistive technology.
class TarvikNavigationIcon final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikNavigationGlyph glyph = TarvikNavigationGlyph::house;
  };
  explicit TarvikNavigationIcon(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  /// The colour the glyph is drawn in under `ambient`.
  static engine::Color shownColor(TarvikNavigationGlyph glyph, std::optional<engine::Color> ambient);
  Props props;
};

/// The attention count at a sidebar row's end: a small neutral pill with the number.
class TarvikNavigationCount final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    int count = 0;
  };
  explicit TarvikNavigationCount(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// One sidebar destination. Expanded it shows icon, label and count in a 36 px row;
/// collapsed only the icon, in a 40 × 40 box centred in the sidebar. The label is the
/// tooltip in both forms.
class TarvikNavigationItem final : public engine::StatelessWidget {
 public:
  static constexpr double kExpandedHeight = 36;
  static constexpr double kCollapsedExtent = 40;
  struct Props {
    engine::Key key{};
    std::string label{};
    engine::WidgetRef icon{};
    bool selected = false;
    bool collapsed = false;
    std::function<void()> onTap{};
    std::optional<TarvikNavigationCount> count{};
  };
  explicit TarvikNavigationItem(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The heading of a group of sidebar rows; a short divider in the collapsed sidebar.
class TarvikNavigationSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    bool collapsed = false;
  };
  explicit TarvikNavigationSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The small square button that folds and unfolds the sidebar.
class TarvikSidebarToggle final : public engine::StatelessWidget {
 public:
  static constexpr std::string_view kExpandTooltip = "사이드바 펼치기";
  static constexpr std::string_view kCollapseTooltip = "사이드바 접기";
  struct Props {
    engine::Key key{};
    bool collapsed = false;
    std::function<void()> onPressed{};
  };
  explicit TarvikSidebarToggle(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikNavigationGlyph> {
  static constexpr std::string_view type = "TarvikNavigationGlyph";
  static constexpr std::array<std::string_view, 10> values{"folderClosed", "globe",    "house", "kanban",
                                                           "link",         "settings", "terminal", "users",
                                                           "waypoints",    "zap"};
};
