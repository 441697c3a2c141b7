#pragma once

#include "app/language/lsp_message.hpp"
#include "app/language/lsp_quick_fix.hpp"

#include <string>

namespace tarvik {

/// Reads one code action of the server as a quick fix for the document `uri`.
class LspQuickFixDecoder {
 public:
  /// A malformed action throws `FormatError`. A well-formed action that cannot be applied
  /// as plain text edits of this one document (edits of other files, file operations,
  /// several versions, annotated edits, commands) gives a disabled fix with the reason.
  static LspQuickFix decode(const Json& action, const std::string& uri);
};

}  // namespace tarvik
