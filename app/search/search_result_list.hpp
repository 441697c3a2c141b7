#pragma once

#include "app/contracts/workspace_search_port.hpp"
#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik {

class SearchResultCollector;

/// A file of the results: its hits follow unless it is collapsed.
struct SearchResultGroupRow {
  std::string path{};
  int hitCount = 0;
  bool collapsed = false;
  bool gone = false;
  bool operator==(const SearchResultGroupRow&) const = default;
};
/// One hit, by its index in the whole hit list.
struct SearchResultHitRow {
  std::size_t hitIndex = 0;
  bool operator==(const SearchResultHitRow&) const = default;
};
using SearchResultVisibleRow = std::variant<SearchResultGroupRow, SearchResultHitRow>;

/// The visible rows of a hit list: one group row per file in order of its first hit, then
/// its hits in arrival order. Hits arrive in bursts, so `update` appends the hits added
/// since the last call when they extend the last file or start a new one, and regroups
/// everything only when an older file gains a hit or the list shrank. Files are told apart
/// by the collector's file of each hit, so streaming compares no paths.
class SearchResultRows {
 public:
  /// Brings the rows up to `hits`; true when it had to regroup from scratch.
  bool update(const SearchResultCollector& hits, const std::set<std::string>& collapsed,
              const std::set<std::string>& gone);
  /// Regroups from scratch (after a collapse or a change of the deleted marks).
  void rebuild(const SearchResultCollector& hits, const std::set<std::string>& collapsed,
               const std::set<std::string>& gone);

  std::size_t size() const { return rows_.size(); }
  /// What row `row` shows; `hits` is the collector the rows were brought up to.
  SearchResultVisibleRow row(std::size_t row, const SearchResultCollector& hits) const;
  /// The hit row `row` shows, or nullptr for a file's row.
  const SearchHit* hitOfRow(std::size_t row, const SearchResultCollector& hits) const;
  /// The first hit row's index, or 0.
  std::size_t firstHitRow() const;
  /// The row of the last file, or 0.
  std::size_t lastGroupRow() const { return groups_.empty() ? 0 : groups_.back().row; }
  /// The file a row belongs to.
  const std::string& pathOfRow(std::size_t row, const SearchResultCollector& hits) const;
  /// The group row of `path`, or -1.
  int groupRowOf(const std::string& path, const SearchResultCollector& hits) const;

 private:
  static constexpr std::uint32_t kFileRow = UINT32_MAX;
  /// A row: the file (its place in the collector's paths, which is also its group's) and
  /// the hit, or `kFileRow` for the file's own row.
  struct Row {
    std::uint32_t file = 0;
    std::uint32_t hit = kFileRow;
  };
  struct Group {
    std::size_t row = 0;
    int hitCount = 0;
    bool collapsed = false;
    bool gone = false;
  };
  void openGroup(std::uint32_t file, const std::string& path, const std::set<std::string>& collapsed,
                 const std::set<std::string>& gone);

  std::vector<Row> rows_;
  /// By file, in order of first hit.
  std::vector<Group> groups_;
  std::size_t consumed_ = 0;
};

/// The preview of a hit: its line without leading white space, split around the match
/// (columns in UTF-16 code units, clamped to the trimmed line).
struct SearchHitPreview {
  std::string before{};
  std::string match{};
  std::string after{};
  bool operator==(const SearchHitPreview&) const = default;
};
SearchHitPreview searchHitPreviewOf(const SearchHit& hit);

/// The hits of a run grouped by file, virtualised, with a keyboard cursor and collapsed
/// files. Rebuilds its rows at most once per frame however many hits arrive, appending
/// when only new hits came.
class TarvikSearchResultList final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The hits; must outlive the view or be replaced first.
    const SearchResultCollector* collector = nullptr;
    /// Rises when the list was emptied and refilled, so the view regroups.
    std::uint64_t hitsGeneration = 0;
    /// How many hits there are now; a change rebuilds the rows.
    std::size_t hitCount = 0;
    std::function<void(const SearchHit&)> onPreview{};
    std::function<void(const SearchHit&)> onOpen{};
    std::set<std::string> gonePaths{};
    bool showEmptyState = false;
    std::function<void()> onClearQuery{};
    engine::FocusNode* focusNode = nullptr;
  };
  explicit TarvikSearchResultList(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// A file's row: the collapse marker, the path, its hit count and the deleted mark.
class TarvikSearchResultGroupRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    SearchResultGroupRow row{};
    bool selected = false;
    std::function<void()> onTap{};
  };
  explicit TarvikSearchResultGroupRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A hit's row: "path:line", the deleted mark, and the line with the match in bold.
class TarvikSearchResultRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    SearchHit hit{};
    bool gone = false;
    bool selected = false;
    std::function<void()> onTap{};
    std::function<void()> onDoubleTap{};
  };
  explicit TarvikSearchResultRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
