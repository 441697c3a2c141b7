#include "app/search/search_result_list.hpp"

#include "app/search/search_result_collector.hpp"
#include "app/search/search_view_support.hpp"
#include "app/views/tarvik_virtual_list.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/services/key_event.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace tarvik {

namespace {

constexpr double kResultRowHeight = 24;

// Only the cursor's row has a background; the others paint nothing behind their text.
engine::WidgetRef selectedBackground(engine::BuildContext& context, bool selected, engine::WidgetRef body) {
  if (!selected) return body;
  return engine::ColoredBox({.color = search_view::color(context, CoreColorToken::surfaceContainerHigh), .child = std::move(body)});
}

}  // namespace

void SearchResultRows::openGroup(std::uint32_t file, const std::string& path, const std::set<std::string>& collapsed,
                                 const std::set<std::string>& gone) {
  groups_.push_back({.row = rows_.size(), .collapsed = collapsed.count(path) > 0, .gone = gone.count(path) > 0});
  rows_.push_back({.file = file});
}

void SearchResultRows::rebuild(const SearchResultCollector& hits, const std::set<std::string>& collapsed,
                               const std::set<std::string>& gone) {
  const auto& files = hits.fileIndices();
  const auto& paths = hits.pathKeys();
  // Files are numbered in order of their first hit, which is the order of the groups:
  // count each file's hits, place the groups, then drop each hit into its group's rows.
  groups_.clear();
  groups_.resize(paths.size());
  for (const auto file : files) ++groups_[file].hitCount;
  std::size_t rowCount = 0;
  for (std::size_t file = 0; file < groups_.size(); ++file) {
    auto& group = groups_[file];
    group.row = rowCount;
    group.collapsed = collapsed.count(paths[file]) > 0;
    group.gone = gone.count(paths[file]) > 0;
    rowCount += 1 + (group.collapsed ? 0 : static_cast<std::size_t>(group.hitCount));
  }
  rows_.resize(rowCount);
  std::vector<std::size_t> next(groups_.size());
  for (std::size_t file = 0; file < groups_.size(); ++file) {
    rows_[groups_[file].row] = {.file = static_cast<std::uint32_t>(file)};
    next[file] = groups_[file].row + 1;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!groups_[files[i]].collapsed) rows_[next[files[i]]++] = {.file = files[i], .hit = static_cast<std::uint32_t>(i)};
  }
  consumed_ = files.size();
}

bool SearchResultRows::update(const SearchResultCollector& hits, const std::set<std::string>& collapsed,
                              const std::set<std::string>& gone) {
  const auto& files = hits.fileIndices();
  if (files.size() < consumed_) {
    rebuild(hits, collapsed, gone);
    return true;
  }
  for (std::size_t i = consumed_; i < files.size(); ++i) {
    const auto file = files[i];
    if (file == groups_.size()) {
      openGroup(file, hits.pathKeys()[file], collapsed, gone);
    } else if (file + 1 != groups_.size()) {
      // An earlier file got another hit: its rows sit in the middle.
      rebuild(hits, collapsed, gone);
      return true;
    }
    auto& group = groups_.back();
    ++group.hitCount;
    if (!group.collapsed) rows_.push_back({.file = file, .hit = static_cast<std::uint32_t>(i)});
  }
  consumed_ = files.size();
  return false;
}

SearchResultVisibleRow SearchResultRows::row(std::size_t row, const SearchResultCollector& hits) const {
  const auto& r = rows_[row];
  if (r.hit != kFileRow) return SearchResultHitRow{r.hit};
  const auto& group = groups_[r.file];
  return SearchResultGroupRow{
      .path = hits.pathKeys()[r.file], .hitCount = group.hitCount, .collapsed = group.collapsed, .gone = group.gone};
}

const SearchHit* SearchResultRows::hitOfRow(std::size_t row, const SearchResultCollector& hits) const {
  const auto& r = rows_[row];
  return r.hit == kFileRow ? nullptr : &hits.hits()[r.hit];
}

std::size_t SearchResultRows::firstHitRow() const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].hit != kFileRow) return i;
  }
  return 0;
}

const std::string& SearchResultRows::pathOfRow(std::size_t row, const SearchResultCollector& hits) const {
  return hits.pathKeys()[rows_[row].file];
}

int SearchResultRows::groupRowOf(const std::string& path, const SearchResultCollector& hits) const {
  const auto& paths = hits.pathKeys();
  for (std::size_t file = 0; file < groups_.size(); ++file) {
    if (paths[file] == path) return static_cast<int>(groups_[file].row);
  }
  return -1;
}

SearchHitPreview searchHitPreviewOf(const SearchHit& hit) {
  const std::string& line = hit.lineText;
  std::size_t firstKept = 0;
  while (firstKept < line.size() && (line[firstKept] == ' ' || line[firstKept] == '\t' || line[firstKept] == '\r' ||
                                     line[firstKept] == '\n' || line[firstKept] == '\f' || line[firstKept] == '\v')) {
    ++firstKept;
  }
  const std::string_view trimmed = std::string_view(line).substr(firstKept);
  const long length = static_cast<long>(platform::utf16Length(trimmed));
  const long start = std::clamp(static_cast<long>(hit.column) - 1 - static_cast<long>(firstKept), 0L, length);
  const long end = std::clamp(start + hit.matchLength, start, length);
  const auto startByte = platform::byteOffsetOfUtf16(trimmed, static_cast<std::size_t>(start));
  const auto endByte = platform::byteOffsetOfUtf16(trimmed, static_cast<std::size_t>(end));
  return {std::string(trimmed.substr(0, startByte)), std::string(trimmed.substr(startByte, endByte - startByte)),
          std::string(trimmed.substr(endByte))};
}

engine::WidgetRef TarvikSearchResultGroupRow::build(engine::BuildContext& context) const {
  const auto& r = props.row;
  const auto quiet = search_view::text(context, CoreTextStyleToken::labelMedium, CoreColorToken::onSurfaceVariant);
  auto strong = search_view::text(context, CoreTextStyleToken::labelMedium, CoreColorToken::onSurface);
  strong.fontWeight = engine::FontWeight::w600;
  engine::WidgetList children{
      engine::Semantics({.properties = {.label = std::string(r.collapsed ? "펼치기" : "접기")},
                         .excludeSemantics = true,
                         .child = engine::Text({.text = r.collapsed ? "▸" : "▾", .style = quiet})}),
      engine::Flexible({.child = search_view::line(r.path, strong)}),
      engine::Text({.text = std::to_string(r.hitCount) + "건", .style = quiet}),
  };
  if (r.gone) {
    children.push_back(engine::Text({.key = search_view::key("tarvik.search.result_row_deleted_mark." + r.path),
                                     .text = "삭제됨",
                                     .style = search_view::text(context, CoreTextStyleToken::labelMedium,
                                                                CoreColorToken::onErrorContainer)}));
  }
  engine::WidgetRef body = engine::Padding(
      {.padding = engine::EdgeInsets::symmetric(6, 0), .child = engine::Row({.spacing = 4, .children = std::move(children)})});
  return engine::GestureDetector(
      {.onTap = props.onTap, .behavior = engine::HitTestBehavior::opaque, .child = selectedBackground(context, props.selected, body)});
}

engine::WidgetRef TarvikSearchResultRow::build(engine::BuildContext& context) const {
  const auto& h = props.hit;
  const auto quiet = search_view::text(context, CoreTextStyleToken::labelMedium, CoreColorToken::onSurfaceVariant);
  const auto plain = search_view::text(context, CoreTextStyleToken::labelMedium, CoreColorToken::onSurface);
  auto bold = plain;
  bold.fontWeight = engine::FontWeight::w700;
  const auto preview = searchHitPreviewOf(h);
  engine::WidgetList place{engine::Flexible({.child = search_view::line(h.path + ":" + std::to_string(h.line), quiet)})};
  if (props.gone) {
    place.push_back(engine::Text({.key = search_view::key("tarvik.search.result_row_deleted_mark." + h.path),
                                  .text = "삭제됨",
                                  .style = search_view::text(context, CoreTextStyleToken::labelMedium,
                                                             CoreColorToken::onErrorContainer)}));
  }
  engine::WidgetRef previewText = engine::Text(
      {.span = engine::TextSpan{.style = plain,
                                .children = {engine::TextSpan{.text = preview.before, .style = plain},
                                             engine::TextSpan{.text = preview.match, .style = bold},
                                             engine::TextSpan{.text = preview.after, .style = plain}}},
       .softWrap = false,
       .overflow = engine::TextOverflow::ellipsis,
       .maxLines = 1});
  engine::WidgetRef body = engine::Padding(
      {.padding = engine::EdgeInsets::only(20, 0, 6, 0),
       .child = engine::Row({.spacing = 6,
                             .children = {engine::Expanded({.flex = 2, .child = engine::Row({.spacing = 4, .children = std::move(place)})}),
                                          engine::Expanded({.flex = 3, .child = previewText})}})});
  return engine::GestureDetector({.onTap = props.onTap,
                                  .onDoubleTap = props.onDoubleTap,
                                  .behavior = engine::HitTestBehavior::opaque,
                                  .child = selectedBackground(context, props.selected, body)});
}

namespace {

class TarvikSearchResultListState final : public engine::State<TarvikSearchResultList> {
  // Its own activate (of a row) beside the lifecycle one.
  using engine::State<TarvikSearchResultList>::activate;

 public:
  void initState() override {
    refresh(true);
  }
  void didUpdateWidget(const TarvikSearchResultList& old) override {
    const auto& p = widget().props;
    const bool regroup = p.collector != old.props.collector || p.hitsGeneration != old.props.hitsGeneration ||
                         p.gonePaths != old.props.gonePaths;
    // The rows' callbacks call the widget's current callbacks through this state, so only
    // what a row shows decides whether it is built again.
    if (regroup || p.hitCount != old.props.hitCount) refresh(regroup);
  }
  void didChangeDependencies() override { forgetBuiltRows(); }

  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  const SearchResultCollector& hits() const {
    static const SearchResultCollector kNone;
    return widget().props.collector ? *widget().props.collector : kNone;
  }

  // Brings the rows up to the inputs and places the cursor: on the first hit when hits
  // first arrive, then wherever the user leaves it.
  void refresh(bool regroup) {
    const auto& p = widget().props;
    if (regroup) {
      rows_.rebuild(hits(), collapsed_, p.gonePaths);
      forgetBuiltRows();
    } else {
      // New hits append rows; of the rows there were, only the last file's own row (its
      // hit count) can change.
      const std::size_t lastGroup = rows_.lastGroupRow();
      const auto lastGroupShown = rows_.size() > 0 ? std::optional(rows_.row(lastGroup, hits())) : std::nullopt;
      if (rows_.update(hits(), collapsed_, p.gonePaths)) {
        forgetBuiltRows();
      } else if (lastGroupShown && rows_.row(lastGroup, hits()) != *lastGroupShown) {
        ++rowsVersion_;
      }
    }
    if (cursor_ >= rows_.size()) cursor_ = rows_.firstHitRow();
    if (rows_.size() == 0) cursorPlaced_ = false;
    if (!cursorPlaced_ && rows_.size() > 0) {
      cursor_ = rows_.firstHitRow();
      cursorPlaced_ = true;
    }
  }

  void preview(std::size_t row) {
    if (const auto* hit = rows_.hitOfRow(row, hits())) {
      if (widget().props.onPreview) widget().props.onPreview(*hit);
    }
  }
  void move(int delta) {
    if (rows_.size() == 0) return;
    const auto target = static_cast<std::size_t>(
        std::clamp(static_cast<long>(cursor_) + delta, 0L, static_cast<long>(rows_.size()) - 1));
    if (target == cursor_) return;
    setState([&] { cursor_ = target; });
    preview(target);
  }
  void toggle(const std::string& path) {
    setState([&] {
      if (!collapsed_.erase(path)) collapsed_.insert(path);
      rows_.rebuild(hits(), collapsed_, widget().props.gonePaths);
      forgetBuiltRows();
      if (cursor_ >= rows_.size() && rows_.size() > 0) cursor_ = rows_.size() - 1;
    });
  }
  void setCollapsed(bool collapse) {
    if (rows_.size() == 0) return;
    const std::string path = rows_.pathOfRow(cursor_, hits());
    if (collapsed_.count(path) == static_cast<std::size_t>(collapse)) return;
    toggle(path);
    if (collapse) {
      const int group = rows_.groupRowOf(path, hits());
      if (group >= 0) setState([&] { cursor_ = static_cast<std::size_t>(group); });
    }
  }
  void activate(std::size_t row) {
    if (const auto* hit = rows_.hitOfRow(row, hits())) {
      if (widget().props.onOpen) widget().props.onOpen(*hit);
    } else {
      toggle(rows_.pathOfRow(row, hits()));
    }
  }
  engine::KeyEventResult onKey(const engine::KeyEvent& event) {
    if (event.type != engine::KeyEventType::down && event.type != engine::KeyEventType::repeat) {
      return engine::KeyEventResult::ignored;
    }
    using K = engine::LogicalKeyboardKey;
    if (event.logicalKey == K::arrowDown) {
      move(1);
    } else if (event.logicalKey == K::arrowUp) {
      move(-1);
    } else if (event.logicalKey == K::arrowLeft) {
      setCollapsed(true);
    } else if (event.logicalKey == K::arrowRight) {
      setCollapsed(false);
    } else if (event.logicalKey == K::enter) {
      if (rows_.size() > 0) activate(cursor_);
    } else {
      return engine::KeyEventResult::ignored;
    }
    return engine::KeyEventResult::handled;
  }
  void takeFocus() {
    if (auto* node = widget().props.focusNode) node->requestFocus();
  }

  engine::WidgetRef buildRow(std::size_t row);
  void forgetBuiltRows() {
    built_.clear();
    ++rowsVersion_;
  }

  /// A row as last built, with what it showed. While hits stream in, the rows in view stay
  /// the same: handing the list the very same widget lets it keep their elements, layout
  /// and gesture recognizers without building anything.
  struct BuiltRow {
    SearchResultVisibleRow shown;
    bool selected = false;
    engine::WidgetRef widget;
  };

  SearchResultRows rows_;
  std::size_t cursor_ = 0;
  bool cursorPlaced_ = false;
  std::set<std::string> collapsed_;
  /// By row index; emptied whenever the rows are regrouped or the theme changes.
  std::unordered_map<std::size_t, BuiltRow> built_;
  /// Rises whenever a row already there may show differently, so that the list keeps the
  /// rows it built while hits only append rows.
  std::uint64_t rowsVersion_ = 0;
  std::size_t versionCursor_ = 0;
};

engine::WidgetRef TarvikSearchResultListState::build(engine::BuildContext&) {
  const auto& p = widget().props;
  if (hits().isEmpty()) {
    if (!p.showEmptyState) return engine::SizedBox::shrink();
    return search_view::compactEmptyState("tarvik.search.empty_state", "일치 없음", "다른 검색어를 넣거나 옵션을 바꿔 보세요",
                                          "tarvik.search.empty_state_clear_button", "검색어 지우기", p.onClearQuery);
  }
  // The cursor's old and new rows show differently.
  if (cursor_ != versionCursor_) {
    versionCursor_ = cursor_;
    ++rowsVersion_;
  }
  auto list = views::TarvikVirtualList(
      {.key = search_view::key("tarvik.search.result_list"),
       .itemCount = static_cast<int>(rows_.size()),
       .itemBuilder = [this](engine::BuildContext&, int index) -> engine::WidgetRef {
         return buildRow(static_cast<std::size_t>(index));
       },
       .itemExtent = kResultRowHeight,
       .itemsVersion = rowsVersion_,
       .addRepaintBoundaries = true});
  return engine::Focus({.focusNode = p.focusNode,
                        .onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) { return onKey(e); },
                        .child = list});
}

engine::WidgetRef TarvikSearchResultListState::buildRow(std::size_t row) {
  const bool selected = row == cursor_;
  const auto r = rows_.row(row, hits());
  auto kept = built_.find(row);
  if (kept != built_.end() && kept->second.selected == selected && kept->second.shown == r) return kept->second.widget;
  // Rows far out of view are not kept: a long run scrolled through holds only what is near.
  if (built_.size() > 512) built_.clear();
  engine::WidgetRef made;
  if (const auto* group = std::get_if<SearchResultGroupRow>(&r)) {
    const std::string path = group->path;
    made = TarvikSearchResultGroupRow({.key = search_view::key("tarvik.search.result_group." + path),
                                         .row = *group,
                                         .selected = selected,
                                         .onTap = [this, row, path] {
                                           takeFocus();
                                           setState([&] { cursor_ = row; });
                                           toggle(path);
                                         }});
  } else {
    const auto hitIndex = std::get<SearchResultHitRow>(r).hitIndex;
    const auto& hit = hits().hits()[hitIndex];
    made = TarvikSearchResultRow({.key = search_view::key("tarvik.search.result_row." + std::to_string(hitIndex)),
                                    .hit = hit,
                                    .gone = widget().props.gonePaths.count(hit.path) > 0,
                                    .selected = selected,
                                    .onTap = [this, row] {
                                      takeFocus();
                                      setState([&] { cursor_ = row; });
                                      preview(row);
                                    },
                                    .onDoubleTap = [this, row] {
                                      setState([&] { cursor_ = row; });
                                      activate(row);
                                    }});
  }
  built_[row] = BuiltRow{.shown = r, .selected = selected, .widget = made};
  return made;
}

}  // namespace

std::unique_ptr<engine::StateBase> TarvikSearchResultList::createState() const {
  return std::make_unique<TarvikSearchResultListState>();
}

}  // namespace tarvik
