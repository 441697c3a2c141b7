#include "app/editor/forge/tarvik_gutter_diagnostic.hpp"

namespace tarvik {

std::string_view gutterMarkOf(TarvikGutterSeverity severity) {
  switch (severity) {
    case TarvikGutterSeverity::error:
      return "E";
    case TarvikGutterSeverity::warning:
      return "W";
  }
  return "";
}

std::optional<std::string> tarvikGutterLabel(int lineNumber, const TarvikGutterDiagnostics& diagnostics) {
  const auto it = diagnostics.find(lineNumber - 1);
  if (it == diagnostics.end()) return std::nullopt;
  return std::to_string(lineNumber) + " " + std::string(gutterMarkOf(it->second.severity));
}

std::vector<ForgeDiagnostic> forgeDiagnosticsOf(const TarvikGutterDiagnostics& diagnostics) {
  std::vector<ForgeDiagnostic> out;
  out.reserve(diagnostics.size());
  for (const auto& [line, d] : diagnostics) {
    out.push_back({.severity = d.severity == TarvikGutterSeverity::error ? 1 : 2,
                   .startLine = line,
                   .startColumn = 0,
                   .endLine = line,
                   .endColumn = 1,
                   .message = d.message});
  }
  return out;
}

std::vector<ForgeSemanticToken> forgeTokensOf(const std::vector<TarvikRoleToken>& tokens) {
  std::vector<ForgeSemanticToken> out;
  out.reserve(tokens.size());
  for (const TarvikRoleToken& t : tokens) {
    out.push_back({.line = t.line,
                   .column = t.column,
                   .length = t.length,
                   .type = int(t.role),
                   .modifiers = t.deprecated ? kForgeDeprecatedModifier : 0u,
                   .typeName = std::string(lspNameOf(t.role))});
  }
  return out;
}

}  // namespace tarvik
