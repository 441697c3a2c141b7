#pragma once

#include "app/cloud/customer_records.hpp"
#include "platform/async/clock.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik {

/// The change history of an app, newest first: each version with its age ("처음", "방금"
/// or the day it was made) and, for the versions before the current one, "되돌리기".
class CustomerEditorHistory final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerProject project{};
    platform::WallTime now{};
    /// Runs with the revision id; none disables "되돌리기".
    std::function<void(const std::string&)> onRestore{};
    /// Shows "되돌리기" at all.
    bool allowRestore = true;
  };
  explicit CustomerEditorHistory(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// The small line under a revision's label. `first` marks the app's first revision.
  static std::string ageLabel(const CustomerProject& project, const CustomerRevision& revision, bool first,
                              platform::WallTime now);

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
