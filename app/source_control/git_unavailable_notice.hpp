#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvik {

/// What the source-control panel says when git status could not be read: what happened
/// and what to do, in Korean, and the command that mends it when there is one. git's
/// own lines are English and are never shown.
struct GitUnavailableNotice {
  std::string text{};
  /// A shell command for the user to run in a terminal, its arguments quoted.
  std::optional<std::string> command{};
  bool operator==(const GitUnavailableNotice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GitUnavailableNotice& n) {
  return out << "GitUnavailableNotice(" << n.text << (n.command ? ", $ " + *n.command : std::string()) << ")";
}

/// The notice for the message of a `GitStatusUnavailable`: git's error output, a start
/// failure's text or one of the status reader's own Korean sentences (kept as they are).
GitUnavailableNotice gitUnavailableNotice(std::string_view message);

/// `text` as one word for a POSIX shell: as it is when it holds only characters no shell
/// reads specially, else in single quotes.
std::string shellQuoted(std::string_view text);

}  // namespace tarvik
