#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::views {

/// The "정보" page of the settings screen: the product, its versions, the update check, the
/// documentation and the licences. Stateless: the host owns every value and action.
class TarvikAboutSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// One line of version labels, already joined by the host.
    std::optional<std::string> versions{};
    std::function<void()> onCheckForUpdates{};
    /// Placed between the heading and the card (the host's update notice).
    engine::WidgetRef extra{};
    std::function<void()> onOpenDocumentation{};
    std::function<void()> onShowLicenses{};
    /// The documentation button reads "여는 중…" and is disabled meanwhile.
    bool openingDocumentation = false;
    std::optional<std::string> error{};
  };
  explicit TarvikAboutSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
