#pragma once

#include "engine/animation/curves.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

// The kanban board's value records. They are immutable: a workspace holds its boards and a
// board its columns through shared pointers to const records, so a move rebuilds only the
// board it touches and every other board stays the very same object. Cards are plain
// values inside their column.

template <class T>
struct FlexiBoardCard {
  std::string id;
  T value{};
  /// The column and board the card was last moved into; unset on cards the owner makes.
  std::optional<std::string> columnId;
  std::optional<std::string> boardId;

  FlexiBoardCard copyWith(std::optional<std::string> newColumnId, std::optional<std::string> newBoardId) const {
    FlexiBoardCard out = *this;
    if (newColumnId) out.columnId = std::move(newColumnId);
    if (newBoardId) out.boardId = std::move(newBoardId);
    return out;
  }
  bool operator==(const FlexiBoardCard&) const = default;
};

template <class T>
struct FlexiBoardColumn {
  std::string id;
  std::string title;
  std::vector<FlexiBoardCard<T>> cards;

  FlexiBoardColumn copyWith(std::vector<FlexiBoardCard<T>> newCards) const {
    return FlexiBoardColumn{id, title, std::move(newCards)};
  }
  bool operator==(const FlexiBoardColumn&) const = default;
};

template <class T>
using FlexiBoardColumnRef = std::shared_ptr<const FlexiBoardColumn<T>>;

namespace detail {
/// Element-wise equality of two lists of shared records: the same object, or equal values.
template <class R>
bool sameRecords(const std::vector<std::shared_ptr<const R>>& a, const std::vector<std::shared_ptr<const R>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x == y || (x && y && *x == *y);
  });
}
template <class R>
std::size_t hashRecords(const std::vector<std::shared_ptr<const R>>& list) {
  std::vector<std::size_t> hashes;
  hashes.reserve(list.size());
  for (const auto& r : list) hashes.push_back(r ? std::hash<R>{}(*r) : 0);
  return platform::hashOf(hashes);
}
}  // namespace detail

template <class T>
struct FlexiBoardBoard {
  std::string id;
  std::string title;
  std::vector<FlexiBoardColumnRef<T>> columns;

  FlexiBoardBoard copyWith(std::vector<FlexiBoardColumnRef<T>> newColumns) const {
    return FlexiBoardBoard{id, title, std::move(newColumns)};
  }
  bool operator==(const FlexiBoardBoard& other) const {
    return id == other.id && title == other.title && detail::sameRecords(columns, other.columns);
  }
};

template <class T>
using FlexiBoardBoardRef = std::shared_ptr<const FlexiBoardBoard<T>>;

/// One card moved from one place to another. `toIndex` counts after the card has left its
/// source list.
template <class T>
struct FlexiBoardMove {
  FlexiBoardCard<T> card;
  std::string fromBoardId;
  std::string toBoardId;
  std::string fromColumnId;
  std::string toColumnId;
  int fromIndex = 0;
  int toIndex = 0;

  bool isSameColumn() const { return fromColumnId == toColumnId; }
  bool operator==(const FlexiBoardMove&) const = default;
};

template <class T>
struct FlexiBoardWorkspace {
  std::vector<FlexiBoardBoardRef<T>> boards;
  /// The board shown by the single, tabs and paged arrangements; the first when unset.
  std::optional<std::string> activeBoardId;

  FlexiBoardWorkspace copyWith(std::vector<FlexiBoardBoardRef<T>> newBoards) const {
    return FlexiBoardWorkspace{std::move(newBoards), activeBoardId};
  }

  /// The first board with that id, by a scan in list order.
  FlexiBoardBoardRef<T> boardById(const std::string& id) const {
    for (const auto& board : boards) {
      if (board->id == id) return board;
    }
    return nullptr;
  }

  /// `activeBoardId` when set (it need not name a board), else the first board's id.
  std::string resolvedActiveBoardId() const {
    if (boards.empty()) throw platform::StateError("FlexiBoardWorkspace has no boards");
    return activeBoardId ? *activeBoardId : boards.front()->id;
  }

  FlexiBoardBoardRef<T> activeBoard() const {
    const std::string id = resolvedActiveBoardId();
    auto board = boardById(id);
    if (!board) throw platform::StateError("Active board not found: " + id);
    return board;
  }

  /// The workspace after `move`. A move to the same place, or one naming an unknown
  /// board, column or source index, gives back this workspace with every record shared.
  /// Only the moved-in board is rebuilt, with new objects for all of its columns.
  FlexiBoardWorkspace applyMove(const FlexiBoardMove<T>& move) const;

  bool operator==(const FlexiBoardWorkspace& other) const {
    return activeBoardId == other.activeBoardId && detail::sameRecords(boards, other.boards);
  }
};

template <class T>
FlexiBoardWorkspace<T> FlexiBoardWorkspace<T>::applyMove(const FlexiBoardMove<T>& move) const {
  if (move.fromBoardId == move.toBoardId && move.fromColumnId == move.toColumnId &&
      move.fromIndex == move.toIndex) {
    return *this;
  }
  const auto source = boardById(move.fromBoardId);
  const auto target = boardById(move.toBoardId);
  if (!source || !target) return *this;

  std::vector<std::vector<FlexiBoardCard<T>>> sourceLists;
  sourceLists.reserve(source->columns.size());
  for (const auto& column : source->columns) sourceLists.push_back(column->cards);
  auto indexOf = [](const FlexiBoardBoard<T>& board, const std::string& columnId) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < board.columns.size(); ++i) {
      if (board.columns[i]->id == columnId) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  };
  const auto from = indexOf(*source, move.fromColumnId);
  const auto to = indexOf(*target, move.toColumnId);
  if (from < 0 || to < 0) return *this;
  auto& fromCards = sourceLists[static_cast<std::size_t>(from)];
  if (move.fromIndex < 0 || move.fromIndex >= static_cast<int>(fromCards.size())) return *this;
  if (move.toIndex < 0) throw platform::ArgumentError("toIndex", "must not be negative");

  FlexiBoardCard<T> card = fromCards[static_cast<std::size_t>(move.fromIndex)].copyWith(move.toColumnId, move.toBoardId);
  fromCards.erase(fromCards.begin() + move.fromIndex);

  auto rebuild = [](const FlexiBoardBoard<T>& board, std::vector<std::vector<FlexiBoardCard<T>>> lists) {
    std::vector<FlexiBoardColumnRef<T>> columns;
    columns.reserve(board.columns.size());
    for (std::size_t i = 0; i < board.columns.size(); ++i) {
      columns.push_back(std::make_shared<const FlexiBoardColumn<T>>(board.columns[i]->copyWith(std::move(lists[i]))));
    }
    return std::make_shared<const FlexiBoardBoard<T>>(board.copyWith(std::move(columns)));
  };
  auto insertInto = [&](std::vector<FlexiBoardCard<T>>& list) {
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(move.toIndex), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(card));
  };

  std::vector<std::pair<std::string, FlexiBoardBoardRef<T>>> replaced;
  if (source == target) {
    insertInto(sourceLists[static_cast<std::size_t>(to)]);
    replaced.emplace_back(source->id, rebuild(*source, std::move(sourceLists)));
  } else {
    // Across boards: the card leaves the source board and joins the target board; both
    // are rebuilt.
    std::vector<std::vector<FlexiBoardCard<T>>> targetLists;
    targetLists.reserve(target->columns.size());
    for (const auto& column : target->columns) targetLists.push_back(column->cards);
    insertInto(targetLists[static_cast<std::size_t>(to)]);
    replaced.emplace_back(source->id, rebuild(*source, std::move(sourceLists)));
    replaced.emplace_back(target->id, rebuild(*target, std::move(targetLists)));
  }

  std::vector<FlexiBoardBoardRef<T>> newBoards = boards;
  for (auto& board : newBoards) {
    for (const auto& [id, rebuilt] : replaced) {
      if (board->id == id) board = rebuilt;
    }
  }
  return copyWith(std::move(newBoards));
}

/// The move gate: `canMove` sees the move and the current workspace. Without a
/// predicate every move is accepted.
template <class T>
struct FlexiBoardPolicies {
  std::function<bool(const FlexiBoardMove<T>&, const FlexiBoardWorkspace<T>&)> canMove;

  bool accepts(const FlexiBoardMove<T>& move, const FlexiBoardWorkspace<T>& workspace) const {
    return !canMove || canMove(move, workspace);
  }
};

enum class FlexiBoardLayout { single, tabs, sideBySide, paged };

/// Drag tuning. Lengths are logical pixels, steps are pixels per 16 ms auto-scroll tick.
struct FlexiBoardPhysics {
  std::chrono::milliseconds dragStartDelay{0};
  double autoScrollFastZone = 56;
  double autoScrollFastStep = 12;
  double autoScrollMediumZone = 96;
  double autoScrollMediumStep = 6;
  double autoScrollEdgeZone = 140;
  double autoScrollSlowStep = 3;
  engine::CurveRef pageCurve = engine::Curves::easeOutCubic;
  double columnWidth = 280;
  double cardSpacing = 10;
  double columnSpacing = 14;
  double pageEdgeZone = 80;
  std::chrono::milliseconds pageDuration{400};
  /// True: the dragged card stays visible in its source column during the drag.
  bool keepSourceCard = true;

  /// The curve compares by identity.
  bool operator==(const FlexiBoardPhysics&) const = default;
};

/// Colours (ARGB) and radii of the board.
struct FlexiBoardTheme {
  std::uint32_t canvasColor = 0xFF0D1013;
  std::uint32_t columnColor = 0xFF14171B;
  std::uint32_t headerColor = 0xFF14171B;
  std::uint32_t dropSlotColor = 0x333182F6;
  std::uint32_t rejectedDropSlotColor = 0x33F04452;
  double columnRadius = 16;
  double cardRadius = 10;
};

/// What the owner's card builder is told about the card it draws.
struct FlexiBoardCardDragDetails {
  bool isDragged = false;
  /// `isDragged` while the source card is left out of its column (never for the feedback).
  bool sourceHidden = false;
  bool operator==(const FlexiBoardCardDragDetails&) const = default;
};

/// A long press on a column header asks the owner to move that column; the board never
/// reorders columns itself, and the last column never asks.
struct FlexiBoardColumnReorder {
  std::string boardId;
  std::string columnId;
  int fromIndex = 0;
  bool operator==(const FlexiBoardColumnReorder&) const = default;
};

/// The first card with `cardId`, scanning boards, columns and cards in order.
template <class T>
std::optional<FlexiBoardCard<T>> findCardInWorkspace(const std::vector<FlexiBoardBoardRef<T>>& boards,
                                                     const std::string& cardId) {
  for (const auto& board : boards) {
    for (const auto& column : board->columns) {
      for (const auto& card : column->cards) {
        if (card.id == cardId) return card;
      }
    }
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, FlexiBoardLayout layout);

}  // namespace tarvik

namespace tarvik::platform {
template <>
struct EnumNames<FlexiBoardLayout> {
  static constexpr std::string_view type = "FlexiBoardLayout";
  static constexpr std::array<std::string_view, 4> values{"single", "tabs", "sideBySide", "paged"};
};
}  // namespace tarvik::platform

template <class T>
struct std::hash<tarvik::FlexiBoardCard<T>> {
  std::size_t operator()(const tarvik::FlexiBoardCard<T>& c) const {
    return tarvik::platform::hashOf(c.id, c.value, c.columnId, c.boardId);
  }
};
template <class T>
struct std::hash<tarvik::FlexiBoardColumn<T>> {
  std::size_t operator()(const tarvik::FlexiBoardColumn<T>& c) const {
    return tarvik::platform::hashOf(c.id, c.title, c.cards);
  }
};
template <class T>
struct std::hash<tarvik::FlexiBoardBoard<T>> {
  std::size_t operator()(const tarvik::FlexiBoardBoard<T>& b) const {
    return tarvik::platform::hashOf(b.id, b.title, tarvik::detail::hashRecords(b.columns));
  }
};
template <class T>
struct std::hash<tarvik::FlexiBoardMove<T>> {
  std::size_t operator()(const tarvik::FlexiBoardMove<T>& m) const {
    return tarvik::platform::hashOf(m.card, m.fromBoardId, m.toBoardId, m.fromColumnId, m.toColumnId, m.fromIndex,
                                    m.toIndex);
  }
};
