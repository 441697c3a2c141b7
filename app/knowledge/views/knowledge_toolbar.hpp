#pragma once

#include "app/knowledge/knowledge_repository.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

/// The knowledge page's header: the project's name, the page's tabs, the organised
/// documents as materials to jump to, the button that starts or stops organising, and
/// one trailing view. It keeps no page state; every value comes from the page and every
/// action goes back to it. At or above `wideThreshold` it is one row, below it two lines.
class KnowledgeToolbar final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::vector<KnowledgeDocument> documents{};
    std::vector<std::string> tabs{};
    int selectedTab = 0;
    std::function<void(int)> onTab{};
    std::function<void(const KnowledgeDocument&)> onDocument{};
    bool organizing = false;
    std::function<void()> onReorganize{};
    engine::WidgetRef trailing{};
  };
  explicit KnowledgeToolbar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// 960 times the text scale and the kit theme's scaling.
  static double wideThreshold(engine::BuildContext& context);
  /// The first user-perceived character of `title`, "?" for an empty title.
  static std::string avatarText(const std::string& title);

  Props props;
};

}  // namespace tarvik
