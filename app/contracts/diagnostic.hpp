#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <optional>
#include <ostream>
#include <string>

namespace tarvik {

/// A range in a document as the language server protocol counts it: lines and characters
/// from 0, characters in UTF-16 code units.
struct DiagnosticRange {
  int startLine = 0;
  int startCharacter = 0;
  int endLine = 0;
  int endCharacter = 0;

  bool operator==(const DiagnosticRange&) const = default;
  /// "DiagnosticRange(" startLine ":" startCharacter "-" endLine ":" endCharacter ")".
  std::string toString() const;
};

enum class DiagnosticSeverity { error, warning, info, hint };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::DiagnosticSeverity> {
  static constexpr std::string_view type = "DiagnosticSeverity";
  static constexpr std::array<std::string_view, 4> values{"error", "warning", "info", "hint"};
};

namespace tarvik {

struct Diagnostic {
  DiagnosticRange range{};
  DiagnosticSeverity severity = DiagnosticSeverity::error;
  std::string message{};
  /// A numeric code from the server is kept as its decimal text.
  std::optional<std::string> code{};

  bool operator==(const Diagnostic&) const = default;
  /// "Diagnostic(DiagnosticSeverity.<severity> <range> <code or nothing> <message>)".
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const DiagnosticRange& r) { return out << r.toString(); }
inline std::ostream& operator<<(std::ostream& out, const Diagnostic& d) { return out << d.toString(); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::DiagnosticRange> {
  std::size_t operator()(const tarvik::DiagnosticRange& r) const {
    return tarvik::platform::hashOf(r.startLine, r.startCharacter, r.endLine, r.endCharacter);
  }
};
template <>
struct std::hash<tarvik::Diagnostic> {
  std::size_t operator()(const tarvik::Diagnostic& d) const {
    return tarvik::platform::hashOf(d.range, d.severity, d.message, d.code);
  }
};
