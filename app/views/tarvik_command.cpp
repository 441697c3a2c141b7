#include "app/views/tarvik_command.hpp"

#include "platform/base/errors.hpp"

#include <cctype>

namespace tarvik::views {

TarvikCommand::TarvikCommand(Props props) : props_(std::move(props)) {
  if (!props_.handler) props_.handler = [] {};
}

bool TarvikCommand::isEnabled() const {
  if (!props_.hasHandler) return false;
  return !props_.enabledWhen || props_.enabledWhen();
}

void TarvikCommand::invokeAllowed() const {
  if (isEnabled()) props_.handler();
}

std::ostream& operator<<(std::ostream& out, const TarvikCommand& command) {
  return out << "TarvikCommand(" << command.id() << ")";
}

void TarvikCommandRegistry::add(TarvikCommand command) {
  if (indexById_.contains(command.id())) {
    throw platform::StateError("DUPLICATE_COMMAND", "command id registered twice: " + command.id());
  }
  indexById_.emplace(command.id(), commands_.size());
  commands_.push_back(std::move(command));
}

const TarvikCommand* TarvikCommandRegistry::find(std::string_view id) const {
  const auto it = indexById_.find(id);
  return it == indexById_.end() ? nullptr : &commands_[it->second];
}

namespace {

std::string_view modifierLabel(TarvikModifier modifier, TarvikKeyPlatform platform) {
  static constexpr std::string_view kMac[] = {"⌃", "⌥", "⇧", "⌘"};
  static constexpr std::string_view kWindows[] = {"Ctrl", "Alt", "Shift", "Win"};
  static constexpr std::string_view kLinux[] = {"Ctrl", "Alt", "Shift", "Super"};
  const auto index = static_cast<std::size_t>(modifier);
  switch (platform) {
    case TarvikKeyPlatform::macos: return kMac[index];
    case TarvikKeyPlatform::windows: return kWindows[index];
    case TarvikKeyPlatform::linux: return kLinux[index];
  }
  return {};
}

}  // namespace

std::string TarvikKeyStroke::canonical() const {
  std::string out;
  // std::set iterates in declaration order, which is the order modifiers are written in.
  for (const TarvikModifier modifier : modifiers_) {
    out += platform::enumValueName(modifier);
    out += '+';
  }
  for (const char c : key_) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string TarvikKeyStroke::labelFor(TarvikKeyPlatform platform) const {
  const std::string_view separator = platform == TarvikKeyPlatform::macos ? "" : "+";
  std::string out;
  for (const TarvikModifier modifier : modifiers_) {
    out += modifierLabel(modifier, platform);
    out += separator;
  }
  out += key_;
  return out;
}

std::ostream& operator<<(std::ostream& out, const TarvikKeyStroke& stroke) { return out << stroke.canonical(); }

}  // namespace tarvik::views
