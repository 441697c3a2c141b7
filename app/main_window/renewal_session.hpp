#pragma once

#include "app/design/core/styles/core_item_records.hpp"

#include "engine/widgets/widget.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Extra entries that a card's creator adds to its session menu, built for the context the
/// menu opens in.
using RenewalSessionMenuActions =
    std::function<std::vector<CoreMenuItem<engine::WidgetRef>>(engine::BuildContext&)>;

/// One agent session of one app, as the main window shows it on the board, in the task
/// panel, on the dashboard and in the command search. The application state builds the
/// whole list anew on every rebuild; the window never changes a card.
struct RenewalSession {
  /// Identity of the session within its app (not unique across apps).
  std::string id{};
  std::string projectPath{};
  std::string projectName{};
  std::string title{};
  /// Korean status text; `column` files the card by it.
  std::string status{};
  std::function<void()> onOpen{};
  engine::WidgetRef agentLabel{};
  std::optional<std::string> agentName{};
  /// Logo of the coding agent, drawn 18 by 18.
  engine::WidgetRef agentLogo{};
  /// Second line under the title.
  std::optional<std::string> detail{};
  bool isAgentTeamTask = false;
  std::optional<std::string> worktreePath{};
  std::optional<std::string> branch{};
  RenewalSessionMenuActions menuActions{};

  /// The board column (0 to 3) that the status files the card in.
  int column() const;
};

/// The board column of a status text, by exact comparison: 0 waits for the user, 1 is in
/// progress, 3 is finished, every other text (also unknown ones) waits in 2.
int renewalSessionColumn(std::string_view status);

/// Tone of a board column's tag.
enum class RenewalColumnTone { attention, progress, waiting, done };

/// One of the four board columns: its index, id (the index as decimal text), header label
/// and tag tone.
struct RenewalBoardColumn {
  int index = 0;
  std::string_view id;
  std::string_view label;
  RenewalColumnTone tone = RenewalColumnTone::waiting;
};

/// The board's columns in index order: "확인 대기", "진행 중", "대기", "완료".
const std::array<RenewalBoardColumn, 4>& renewalBoardColumns();

/// The card's id on the board: the JSON array text of `projectPath` and `id`, unique across
/// apps although session ids are not.
std::string renewalSessionCardId(const RenewalSession& session);

/// The key suffix of the card's rows in the list views: `projectPath` + "/" + `id`.
std::string renewalSessionRowKey(const RenewalSession& session);

}  // namespace tarvik
