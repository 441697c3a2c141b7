#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::views {

/// An action of the menu bar and the key bindings. Two commands are the same command when
/// their ids are equal.
class TarvikCommand {
 public:
  struct Props {
    /// Dotted lower-camel identifier ("editor.save").
    std::string id;
    std::string label;
    std::function<void()> handler{};
    /// Asked each time enablement is needed; unset means always.
    std::function<bool()> enabledWhen{};
    /// False when no real handler was bound for the id; such a command is never enabled.
    bool hasHandler = true;
  };
  explicit TarvikCommand(Props props);

  const std::string& id() const { return props_.id; }
  const std::string& label() const { return props_.label; }
  bool hasHandler() const { return props_.hasHandler; }

  /// True only when a handler is bound and `enabledWhen` answers true (it is not asked
  /// when no handler is bound).
  bool isEnabled() const;
  /// Runs the handler once when the command is enabled now, else nothing. Menu entries
  /// and key bindings go through here, never to the handler directly, so an entry built
  /// while the command was enabled cannot run it after it was disabled.
  void invokeAllowed() const;

  bool operator==(const TarvikCommand& other) const { return id() == other.id(); }

 private:
  Props props_;
};

std::ostream& operator<<(std::ostream& out, const TarvikCommand& command);

/// The commands of one workbench by id, in the order they were added.
class TarvikCommandRegistry {
 public:
  /// Adds `command`; throws StateError when a command with its id is already present.
  void add(TarvikCommand command);
  /// The command with `id`, or null.
  const TarvikCommand* find(std::string_view id) const;
  const std::vector<TarvikCommand>& commands() const { return commands_; }

 private:
  std::vector<TarvikCommand> commands_;
  std::map<std::string, std::size_t, std::less<>> indexById_;
};

/// Modifiers in the order they are always written.
enum class TarvikModifier { control, alt, shift, meta };

/// The platform whose conventions a key label follows.
enum class TarvikKeyPlatform { macos, windows, linux };

/// A key combination. Equality, hash and the printed form go by the canonical form.
class TarvikKeyStroke {
 public:
  TarvikKeyStroke(std::set<TarvikModifier> modifiers, std::string key)
      : modifiers_(std::move(modifiers)), key_(std::move(key)) {}

  const std::set<TarvikModifier>& modifiers() const { return modifiers_; }
  /// The key's display label ("P"), used unchanged in labels.
  const std::string& key() const { return key_; }

  /// "control+shift+p": modifier names in their fixed order, then the key in lower case.
  std::string canonical() const;
  /// The label the user sees: "Ctrl+Shift+P" on Windows and Linux, "⌃⇧P" on macOS; meta
  /// is "Win" on Windows and "Super" on Linux.
  std::string labelFor(TarvikKeyPlatform platform) const;

  bool operator==(const TarvikKeyStroke& other) const { return canonical() == other.canonical(); }

 private:
  std::set<TarvikModifier> modifiers_;
  std::string key_;
};

std::ostream& operator<<(std::ostream& out, const TarvikKeyStroke& stroke);

}  // namespace tarvik::views

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikModifier> {
  static constexpr std::string_view type = "TarvikModifier";
  static constexpr std::array<std::string_view, 4> values{"control", "alt", "shift", "meta"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikKeyPlatform> {
  static constexpr std::string_view type = "TarvikKeyPlatform";
  static constexpr std::array<std::string_view, 3> values{"macos", "windows", "linux"};
};

template <>
struct std::hash<tarvik::views::TarvikCommand> {
  std::size_t operator()(const tarvik::views::TarvikCommand& command) const {
    return std::hash<std::string>{}(command.id());
  }
};

template <>
struct std::hash<tarvik::views::TarvikKeyStroke> {
  std::size_t operator()(const tarvik::views::TarvikKeyStroke& stroke) const {
    return std::hash<std::string>{}(stroke.canonical());
  }
};
