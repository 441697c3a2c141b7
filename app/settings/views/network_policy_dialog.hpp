#pragma once

#include "engine/widgets/framework.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tarvik::kit {
class DialogRoute;
}

namespace tarvik {

/// The whole network policy, read only: the build hosts per target with their purpose and
/// upload risk, then each agent command line's hosts with when they are open.
class NetworkPolicyContents final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
  };
  NetworkPolicyContents() : NetworkPolicyContents(Props{}) {}
  explicit NetworkPolicyContents(Props p) : StatelessWidget(p.key), props(p) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// One catalogued host: the host in a 312-unit column beside its details from 520 units of
/// width on, above them when narrower.
class NetworkPolicyHostRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string host{};
    std::string purpose{};
    /// Agent hosts only.
    std::optional<std::string> access{};
    std::string riskLabel{};
    /// How the risk label is drawn: 2 bold in the error colour, 1 bold in the warning
    /// colour, 0 regular and muted.
    int riskLevel = 0;
    std::string riskReason{};
  };
  explicit NetworkPolicyHostRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static constexpr double kHostColumnFrom = 520;
  Props props;
};

/// Opens the policy as a modal dialog that a click beside it also closes.
std::shared_ptr<kit::DialogRoute> showNetworkPolicyDialog(engine::BuildContext& context);

}  // namespace tarvik
