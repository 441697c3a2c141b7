#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CustomerServerService;

/// The public board of bug reports and improvement suggestions: every signed-in customer
/// lists, filters and searches the issues, votes, reads an issue with its screenshot and
/// comments, comments, and files new issues through the issue form. Administrators also
/// set an issue's progress status.
///
/// Loads are numbered: only the reply of the newest load is applied, and none after the
/// board went away. Changes (vote, comment, status) are single-flight through the busy
/// flag, and every control that calls the service is disabled while busy. Nothing shown
/// changes ahead of the service's reply.
class CustomerFeedback final : public engine::StatefulWidget {
 public:
  static constexpr int kPageSize = 30;

  /// Shows the issue form for a kind ("bug" or "improvement"); the new issue's number,
  /// or none when it was cancelled.
  using IssueFormOpener =
      std::function<awaitable<std::optional<std::int64_t>>(engine::BuildContext&, CustomerServerService&, std::string)>;

  struct Props {
    engine::Key key{};
    /// Not owned; outlives the board.
    CustomerServerService* server = nullptr;
    IssueFormOpener showIssueForm{};
    boost::asio::any_io_executor executor{};
  };
  explicit CustomerFeedback(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// Whether a reply member counts as true: only the text "true" does.
  static bool replyFlag(const nlohmann::ordered_json& reply, const char* key);
  /// The date part of a "createdAt": its first ten characters, or the whole text when shorter.
  static std::string shownDate(const std::string& createdAt);

  Props props;
};

}  // namespace tarvik
