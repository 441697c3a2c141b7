#pragma once

#include "engine/widgets/framework.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tarvik {

/// One sample service of the base app mock; its index in `basePreviewServices` is its
/// number everywhere in the mock.
struct BasePreviewService {
  std::string_view category;
  std::string_view detail;
  std::string_view duration;
  std::string_view name;
  std::string_view photo;      ///< picture of the phone rows
  std::string_view price;
  std::string_view widePhoto;  ///< picture of the wide layout's cards
};

/// The four sample services, in their fixed order.
std::span<const BasePreviewService> basePreviewServices();

/// The native mock of the base booking app: a small, fully clickable imitation of a
/// neighbourhood shop's app filled with sample data. Built under the preview theme; under
/// 600 wide it is the phone layout, from 600 the wide one (its desktop form from 1200).
///
/// Its navigation, the picked service and time and the last sample booking live in the
/// view and die with it: nothing reaches the network or storage. Both layouts read the same
/// state, so a change of width keeps them.
class CustomerBasePreview final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The mock's title ("단골 예약" in the base editor).
    std::string appName{};
  };
  explicit CustomerBasePreview(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;

  /// The layout width from which the wide layout is used, and its desktop form.
  static constexpr double kWideFrom = 600;
  static constexpr double kDesktopFrom = 1200;
};

/// Lays the mock out at the logical width of the device of the enclosing preview viewport
/// (the generic phone's 393 outside any) and as tall as that width times the available
/// height over the available width, then scales that box to fill the space. Without any
/// width or height to fill it shows nothing.
class CustomerBasePreviewViewport final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string appName{};
  };
  explicit CustomerBasePreviewViewport(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;

  static constexpr double kPhoneWidth = 393;
};

}  // namespace tarvik
