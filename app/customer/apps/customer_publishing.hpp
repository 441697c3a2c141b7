#pragma once

#include "app/cloud/workspace/customer_account_menu.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The link's text without "https://"; any other link whole.
std::string publicationUrlLabel(std::string_view url);

struct PublicationTextOptions {
  engine::Key key{};
  /// The customer screens' light text colour when none.
  std::optional<engine::Color> color{};
  double height = 1.5;
  double size = 14;
  engine::FontWeight weight = engine::FontWeight::w400;
  /// Geist Mono without tracking in place of Pretendard.
  bool mono = false;
};

/// A text of the publishing screens. The proportional face is tracked in by 2 % of the
/// size from size 20 up and by 1 % below.
engine::WidgetRef publicationText(std::string text, const PublicationTextOptions& options = {});

/// A small pill with a dot and a caption. Its tone: red when `danger`, else green when
/// `active`, else blue when `progress`, else grey.
class PublicationBadge final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string text{};
    bool active = false;
    bool progress = false;
    bool danger = false;
  };
  explicit PublicationBadge(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The app's name, muted, above a bold title.
class PublicationHeading final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string name{};
    std::string title{};
  };
  explicit PublicationHeading(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The share page's overview of the three ways to put an app in front of people: the
/// preview link (working), an own address and the app stores (both in preparation, their
/// actions disabled).
///
/// It tells the workspace shell where it stands with a
/// `CustomerPublishingLocationNotification`: after its first frame, whenever it is given
/// another app (which also returns it to the overview), on every change of its page and
/// when the preview-link card is tapped. Only the overview page has content in this
/// version; a location of another page carries a way back to the overview.
///
/// Below a width of 900 the cards and panels stack. Keys: "publication.copy",
/// "publication.link-card", "publication.domain", "publication.store", "share.pro-soon".
class CustomerPublishing final : public engine::StatefulWidget {
 public:
  static constexpr double kNarrowBelow = 900;

  struct Props {
    engine::Key key{};
    std::string projectId{};
    std::string projectName{};
    /// The preview link while it works.
    std::optional<std::string> activeLink{};
    /// Copies the link; none disables copying.
    std::function<void()> onCopy{};
    /// Shows the share page's link view.
    std::function<void()> onOpenLink{};
    std::optional<std::string> message{};
  };
  explicit CustomerPublishing(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
