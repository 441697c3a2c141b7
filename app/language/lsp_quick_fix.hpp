#pragma once

#include "app/contracts/diagnostic.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One replacement of a quick fix: `range` (lines and UTF-16 columns from 0) becomes
/// `newText`.
struct LspTextEdit {
  std::string newText{};
  DiagnosticRange range{};
  bool operator==(const LspTextEdit&) const = default;
};

/// A quick fix the server proposed for one diagnostic.
struct LspQuickFix {
  std::string title{};
  /// In the server's order; neither sorted nor checked for overlap here.
  std::vector<LspTextEdit> edits{};
  /// Why the fix cannot be applied, when it cannot.
  std::optional<std::string> disabledReason{};
  /// The document version the edits were computed for, when the server said.
  std::optional<int> documentVersion{};

  bool isEnabled() const { return !disabledReason && !edits.empty(); }
  bool operator==(const LspQuickFix&) const = default;
};

/// Fixes are handed around as shared objects: a fix the user picks is recognised as the
/// very object that was offered.
using LspQuickFixRef = std::shared_ptr<const LspQuickFix>;

enum class LspQuickFixStatus { unsupported, success, failure };

struct LspQuickFixResult {
  LspQuickFixStatus status = LspQuickFixStatus::failure;
  std::vector<LspQuickFixRef> fixes{};
  std::optional<std::string> message{};
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::LspQuickFixStatus> {
  static constexpr std::string_view type = "LspQuickFixStatus";
  static constexpr std::array<std::string_view, 3> values{"unsupported", "success", "failure"};
};

template <>
struct std::hash<tarvik::LspTextEdit> {
  std::size_t operator()(const tarvik::LspTextEdit& e) const { return tarvik::platform::hashOf(e.newText, e.range); }
};
template <>
struct std::hash<tarvik::LspQuickFix> {
  std::size_t operator()(const tarvik::LspQuickFix& f) const {
    return tarvik::platform::hashOf(f.title, f.edits, f.disabledReason, f.documentVersion);
  }
};
