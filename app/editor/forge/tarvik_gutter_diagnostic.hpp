#pragma once

#include "app/editor/forge/forge_controller.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

enum class TarvikGutterSeverity { error, warning };

/// The short mark shown after the line number of a line with a diagnostic.
std::string_view gutterMarkOf(TarvikGutterSeverity severity);

struct TarvikGutterDiagnostic {
  TarvikGutterSeverity severity = TarvikGutterSeverity::error;
  std::string message{};
  bool operator==(const TarvikGutterDiagnostic&) const = default;
};

/// Gutter diagnostics of one document by 0-based line.
using TarvikGutterDiagnostics = std::map<int, TarvikGutterDiagnostic>;

/// The gutter label of 1-based line `lineNumber`: the number, a blank and the mark when
/// the line has a diagnostic; none (the control's own label) otherwise.
std::optional<std::string> tarvikGutterLabel(int lineNumber, const TarvikGutterDiagnostics& diagnostics);

/// The control's diagnostics for the gutter map, in line order: one character at the
/// start of each line, severity 1 for errors and 2 for warnings.
std::vector<ForgeDiagnostic> forgeDiagnosticsOf(const TarvikGutterDiagnostics& diagnostics);

/// The control's semantic tokens for the sink's role tokens: the type is the role's
/// position, deprecated sets modifier bit 4 (16).
std::vector<ForgeSemanticToken> forgeTokensOf(const std::vector<TarvikRoleToken>& tokens);

}  // namespace tarvik
