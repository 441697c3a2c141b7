#pragma once

#include "app/contracts/workspace_search_port.hpp"
#include "app/search/search_state.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <functional>

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik {

class SearchResultCollector;

/// The results of the current run under the search panel: follows the collector (once per
/// frame however fast hits arrive), marks files that vanished since the search and says
/// so when the user tries to open one.
class TarvikSearchResults final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Not owned; must outlive the view or be replaced first.
    SearchResultCollector* collector = nullptr;
    SearchState state{};
    /// Whether a hit's file still exists under the open folder.
    std::function<awaitable<bool>(std::string path)> hitExists{};
    std::function<void(const SearchHit&)> onPreview{};
    /// True when the hit opened in the editor.
    std::function<awaitable<bool>(SearchHit)> onOpen{};
    std::function<void()> onClear{};
    engine::FocusNode* listFocusNode = nullptr;
    engine::FocusNode* editorFocusNode = nullptr;
  };
  explicit TarvikSearchResults(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
