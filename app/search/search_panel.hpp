#pragma once

#include "app/search/replace_all.hpp"
#include "app/search/search_event.hpp"
#include "app/search/search_state.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <vector>

namespace tarvik::engine {
class FocusNode;
class TextEditingController;
}  // namespace tarvik::engine

namespace tarvik {

/// Which part of the search panel to build: the whole panel, or only its query field (the
/// explorer's find field in content mode).
enum class SearchPanelPart { whole, queryField };

/// The input side of content search. Owns no search data: draws a `SearchState` and turns
/// every action into a `SearchEvent` or a replace-all call.
class TarvikSearchPanel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    SearchState state{};
    std::function<void(SearchEvent)> onEvent{};
    engine::TextEditingController* queryController = nullptr;
    engine::TextEditingController* replaceController = nullptr;
    engine::TextEditingController* excludesController = nullptr;
    /// None disables replace all.
    std::function<void()> onReplaceAll{};
    std::vector<ReplaceSaveFailure> replaceFailures{};
    std::function<void()> onDismissFailures{};
    bool showQueryField = false;
    engine::FocusNode* queryFocusNode = nullptr;
    std::string placeholder = "검색";
    SearchPanelPart part = SearchPanelPart::whole;
  };
  explicit TarvikSearchPanel(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// Replace all is offered: a callback, no run going, and hits to replace.
  bool canReplaceAll() const;
  /// "12건 · 3개 파일 · 1개 건너뜀": empty while idle.
  static std::string summaryOf(const SearchState& state);

  Props props;
};

/// The stacked inputs with the toggle that hides the replace field.
class TarvikSearchInputs final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef queryField{};
    engine::WidgetRef replaceField{};
    engine::WidgetRef excludeField{};
  };
  explicit TarvikSearchInputs(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
