#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The editors' failure notice: an amber-bordered panel with a "!" disc, the title in
/// amber, the body in grey and an optional action, announced as a live region.
class CustomerEditorNotice final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::string body{};
    engine::WidgetRef action{};
  };
  explicit CustomerEditorNotice(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
