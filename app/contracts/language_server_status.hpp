#pragma once

#include "platform/base/hash.hpp"

#include <ostream>
#include <string>
#include <variant>

namespace tarvik {

struct LanguageServerStarting {
  bool operator==(const LanguageServerStarting&) const = default;
};

struct LanguageServerRunning {
  bool operator==(const LanguageServerRunning&) const = default;
};

/// No server is available, and why.
struct LanguageServerAbsent {
  std::string message{};
  bool operator==(const LanguageServerAbsent&) const = default;
};

struct LanguageServerExited {
  int exitCode = 0;
  bool operator==(const LanguageServerExited&) const = default;
};

using LanguageServerStatus =
    std::variant<LanguageServerStarting, LanguageServerRunning, LanguageServerAbsent, LanguageServerExited>;

/// "LanguageServerStatus.starting()", ".running()", ".absent(" message ")",
/// ".exited(" exitCode ")".
std::string toString(const LanguageServerStatus& status);

inline std::ostream& operator<<(std::ostream& out, const LanguageServerStarting& s) { return out << toString(s); }
inline std::ostream& operator<<(std::ostream& out, const LanguageServerRunning& s) { return out << toString(s); }
inline std::ostream& operator<<(std::ostream& out, const LanguageServerAbsent& s) { return out << toString(s); }
inline std::ostream& operator<<(std::ostream& out, const LanguageServerExited& s) { return out << toString(s); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::LanguageServerStarting> {
  std::size_t operator()(const tarvik::LanguageServerStarting&) const { return 0x57a7; }
};
template <>
struct std::hash<tarvik::LanguageServerRunning> {
  std::size_t operator()(const tarvik::LanguageServerRunning&) const { return 0x7e77; }
};
template <>
struct std::hash<tarvik::LanguageServerAbsent> {
  std::size_t operator()(const tarvik::LanguageServerAbsent& s) const { return tarvik::platform::hashOf(s.message); }
};
template <>
struct std::hash<tarvik::LanguageServerExited> {
  std::size_t operator()(const tarvik::LanguageServerExited& s) const { return tarvik::platform::hashOf(s.exitCode); }
};
