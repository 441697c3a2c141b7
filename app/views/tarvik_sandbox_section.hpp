#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarvik::views {

/// A host an agent may reach through the egress proxy, and why.
struct TarvikSandboxHost {
  std::string host;
  std::string reason;
  bool operator==(const TarvikSandboxHost&) const = default;
};

/// The hosts of one build target.
struct TarvikSandboxGroup {
  std::vector<TarvikSandboxHost> hosts;
  std::string id;
  std::string label;
  bool operator==(const TarvikSandboxGroup&) const = default;
};

/// The "샌드박스" page of the settings screen: a read-only summary of the hosts agents may
/// reach, one card per group, and a button that opens the whole policy.
class TarvikSandboxSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<TarvikSandboxGroup> groups{};
    /// Hosts in the whole policy, not only those listed here.
    int hostCount = 0;
    std::function<void()> onShowPolicy{};
  };
  explicit TarvikSandboxSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// A host row keeps the host in a column of its own from this width on.
  static constexpr double kHostColumnFrom = 520;
  Props props;
};

}  // namespace tarvik::views
