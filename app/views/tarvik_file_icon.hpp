#pragma once

#include "app/design/core/icons/icon_name.hpp"

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::views {

/// How a file is drawn in the explorer and in file lists.
struct TarvikFileKind {
  IconName icon;
  /// None: the on-surface-variant colour.
  std::optional<engine::Color> color{};

  bool operator==(const TarvikFileKind&) const = default;
};

/// The kind of a file by its name, case-insensitively: a few whole names (build files,
/// dotfiles), then Dart tests, then the last extension; anything else is a plain file.
TarvikFileKind tarvikFileKindOf(std::string_view name);

/// The icon of a file or folder name; folders are always the folder icon.
class TarvikFileIcon final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string name{};
    bool isDirectory = false;
    double size = 16;
  };
  explicit TarvikFileIcon(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
