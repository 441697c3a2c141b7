#include "app/search/search_results.hpp"

#include "app/search/search_result_collector.hpp"
#include "app/search/search_result_list.hpp"
#include "app/search/search_view_support.hpp"

#include "app/design/components/overlay/alert.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <set>

namespace tarvik {

namespace {

class TarvikSearchResultsState final : public engine::State<TarvikSearchResults> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.search.results");
    follow(widget().props.collector);
  }
  void didUpdateWidget(const TarvikSearchResults& old) override {
    if (old.props.collector != widget().props.collector) follow(widget().props.collector);
  }
  void dispose() override {
    listener_ = {};
    weak_.invalidate();
    tasks_.reset();
  }
  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  void follow(SearchResultCollector* collector) {
    listener_ = {};
    lastHitCount_ = collector ? collector->hits().size() : 0;
    // A closed bloc's collector takes no listeners; its hits still show.
    if (!collector || collector->disposed()) return;
    // A notification per hit only marks the view dirty: the rows are brought up to date
    // once, in the next frame's build.
    listener_ = collector->addListener([this, collector] {
      const auto count = collector->hits().size();
      if (count < lastHitCount_) {
        gonePaths_.clear();
        missingPath_.reset();
      }
      lastHitCount_ = count;
      setState();
    });
  }

  // Whether the hit's file is gone; a path once found gone stays gone.
  static awaitable<bool> isGone(platform::WeakPtr<TarvikSearchResultsState> weak, std::string path) {
    auto* self = weak.get();
    if (!self) co_return false;
    if (self->gonePaths_.count(path)) co_return true;
    auto exists = self->widget().props.hitExists;
    if (!exists) co_return false;
    const bool there = co_await exists(path);
    self = weak.get();
    if (!self || there) co_return false;
    self->setState([&] { self->gonePaths_.insert(path); });
    co_return true;
  }

  static awaitable<void> previewHit(platform::WeakPtr<TarvikSearchResultsState> weak, SearchHit hit) {
    const bool gone = co_await isGone(weak, hit.path);
    auto* self = weak.get();
    if (gone || !self || !self->widget().props.onPreview) co_return;
    self->widget().props.onPreview(hit);
  }

  static awaitable<void> openHit(platform::WeakPtr<TarvikSearchResultsState> weak, SearchHit hit) {
    const bool gone = co_await isGone(weak, hit.path);
    auto* self = weak.get();
    if (!self) co_return;
    if (gone) {
      self->setState([&] { self->missingPath_ = hit.path; });
      co_return;
    }
    if (self->missingPath_) self->setState([&] { self->missingPath_.reset(); });
    auto open = self->widget().props.onOpen;
    if (!open) co_return;
    const bool opened = co_await open(std::move(hit));
    self = weak.get();
    if (!opened || !self || !self->mounted()) co_return;
    self->context().binding().scheduler().addPostFrameCallback([weak] {
      auto* s = weak.get();
      if (!s) return;
      if (auto* editor = s->widget().props.editorFocusNode) editor->requestFocus();
    });
    self->context().binding().scheduler().scheduleFrame();
  }

  platform::Subscription listener_;
  std::set<std::string> gonePaths_;
  std::optional<std::string> missingPath_;
  std::size_t lastHitCount_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TarvikSearchResultsState> weak_{this};
};

engine::WidgetRef TarvikSearchResultsState::build(engine::BuildContext&) {
  const auto& p = widget().props;
  engine::WidgetList children;
  if (missingPath_) {
    children.push_back(kit::Alert({.key = search_view::key("tarvik.search.result_missing_alert"),
                                   .title = "파일이 없습니다",
                                   .description = *missingPath_ + " 은(는) 검색한 뒤 사라졌습니다",
                                   .variant = CoreAlertVariant::destructive,
                                   .onDismiss = [this] { setState([&] { missingPath_.reset(); }); }}));
  }
  const auto* collector = p.collector;
  children.push_back(engine::Expanded(
      {.child = TarvikSearchResultList({.collector = collector,
                                        .hitsGeneration = collector ? collector->generation() : 0,
                                        .hitCount = collector ? collector->hits().size() : 0,
                                        .onPreview = [this](const SearchHit& hit) { tasks_->spawn(previewHit(weak_.weak(), hit)); },
                                        .onOpen = [this](const SearchHit& hit) { tasks_->spawn(openHit(weak_.weak(), hit)); },
                                        .gonePaths = gonePaths_,
                                        .showEmptyState = p.state.phase == SearchPhase::completed && p.state.matchCount == 0,
                                        .onClearQuery = p.onClear,
                                        .focusNode = p.listFocusNode})}));
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 4, .children = std::move(children)});
}

}  // namespace

std::unique_ptr<engine::StateBase> TarvikSearchResults::createState() const {
  return std::make_unique<TarvikSearchResultsState>();
}

}  // namespace tarvik
