#pragma once

#include "app/customer/preview/customer_base_preview.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvik::engine {
class TextEditingController;
}

namespace tarvik {

/// The tablet and desktop form of the base app mock: the shop's web site with a header, a
/// hero card, category chips and a grid of service cards. It owns no state; the mock hands
/// it its state, the pages it built and its operations.
class WideBasePreview final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string appName{};
    bool desktop = false;
    int tab = 0;
    std::optional<std::string> openPage{};
    engine::TextEditingController* search = nullptr;
    std::string category{};
    std::span<const BasePreviewService> services{};
    /// The mock's bottom navigation with its tablet icons (shown in the tablet form only).
    engine::WidgetRef navigation{};
    /// The open page's content, the bookings or the "마이" page; none on the home and
    /// services tabs.
    engine::WidgetRef pageContent{};
    std::function<void(int)> onSelectTab{};
    std::function<void(const std::string&)> onOpenPage{};
    std::function<void()> onBack{};
    std::function<void(const std::string&)> onShowServices{};
    std::function<void(const std::string&)> onChooseCategory{};
    std::function<void(int)> onBookService{};
  };
  explicit WideBasePreview(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;

  /// The service indices the grid shows for a search text, a category and a tab: in
  /// service order, of the category ("전체" = every one) whose lower-cased name holds the
  /// trimmed, lower-cased text; on the home tab with "전체" and no text only the first
  /// `columns`.
  static std::vector<int> matches(std::span<const BasePreviewService> services, const std::string& searchText,
                                  const std::string& category, int tab, int columns);
};

}  // namespace tarvik
