#pragma once

#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// The steps of an example's tour, in order.
enum class CustomerExampleStep { select, review, complete };

/// One example app as a small clickable mock in the preview theme: the guest picks one of
/// its three options, reviews the choice and completes it, then may start over. Nothing
/// is sent anywhere; the steps and the choice live in the view.
///
/// A new `exampleIndex` starts the tour again (step `select`, nothing chosen). Keys:
/// "browse.preview.option." and the option's index, "browse.preview.summary",
/// "browse.preview.back" (the review's "다시 고르기") and "browse.preview.primary".
class CustomerExamplePreview final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::size_t exampleIndex = 0;
  };
  explicit CustomerExamplePreview(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;

  /// Type sizes and spacings of the tour, relative to the regular ones.
  static constexpr double kScale = 1.08;

  /// The line under the app's title for the example at `index` in `step`.
  static std::string prompt(std::size_t index, CustomerExampleStep step);
  /// An option as the summary shows it: every " 예약 가능" taken out.
  static std::string selectionText(std::string_view option);
};

}  // namespace tarvik
