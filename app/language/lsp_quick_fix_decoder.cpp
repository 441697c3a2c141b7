#include "app/language/lsp_quick_fix_decoder.hpp"

#include "platform/base/errors.hpp"

#include <limits>
#include <variant>

namespace tarvik {
namespace {

using platform::FormatError;

/// Decoding stops with a disabled fix for the reason carried.
struct Unsupported {
  std::string reason;
};

const Json* memberOf(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

int positionPart(const Json& position, const char* name) {
  const auto* value = memberOf(position, name);
  if (value == nullptr || !value->is_number_integer()) {
    throw FormatError("TextEdit positions must be non-negative integers.");
  }
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      throw FormatError("TextEdit positions must be non-negative integers.");
    }
    return static_cast<int>(value->get<std::uint64_t>());
  }
  const auto n = value->get<std::int64_t>();
  if (n < 0 || n > std::numeric_limits<int>::max()) {
    throw FormatError("TextEdit positions must be non-negative integers.");
  }
  return static_cast<int>(n);
}

LspTextEdit decodeTextEdit(const Json& edit) {
  if (!edit.is_object() || !edit.contains("newText") || !edit["newText"].is_string()) {
    throw FormatError("Invalid TextEdit.");
  }
  if (edit.contains("annotationId")) throw Unsupported{"Annotated edits are not supported."};
  const auto* range = memberOf(edit, "range");
  if (range == nullptr || !range->is_object()) throw FormatError("TextEdit requires a range.");
  const auto* start = memberOf(*range, "start");
  const auto* end = memberOf(*range, "end");
  if (start == nullptr || end == nullptr || !start->is_object() || !end->is_object()) {
    throw FormatError("Invalid TextEdit position.");
  }
  const DiagnosticRange r{positionPart(*start, "line"), positionPart(*start, "character"), positionPart(*end, "line"),
                          positionPart(*end, "character")};
  if (r.endLine < r.startLine || (r.endLine == r.startLine && r.endCharacter < r.startCharacter)) {
    throw FormatError("TextEdit range is reversed.");
  }
  return LspTextEdit{edit["newText"].get<std::string>(), r};
}

void appendTextEdits(const Json& edits, std::vector<LspTextEdit>& out) {
  if (!edits.is_array()) throw FormatError("Text edits must be a list.");
  for (const auto& edit : edits) out.push_back(decodeTextEdit(edit));
}

LspQuickFix decodeEdit(const Json& action, const std::string& title, const std::string& uri) {
  const auto* edit = memberOf(action, "edit");
  if (edit == nullptr) throw Unsupported{"This action has no single-file text edits."};
  if (!edit->is_object()) throw FormatError("CodeAction.edit must be a WorkspaceEdit.");
  const auto* changes = memberOf(*edit, "changes");
  const auto* documentChanges = memberOf(*edit, "documentChanges");
  if (changes != nullptr && documentChanges != nullptr) {
    throw Unsupported{"An action with both edit encodings is not supported."};
  }
  LspQuickFix fix{title, {}, std::nullopt, std::nullopt};
  if (changes != nullptr) {
    if (!changes->is_object()) throw FormatError("WorkspaceEdit.changes must be an object.");
    for (const auto& [fileUri, edits] : changes->items()) {
      if (fileUri != uri) throw Unsupported{"Edits to another file are not supported."};
      appendTextEdits(edits, fix.edits);
    }
  } else if (documentChanges != nullptr) {
    if (!documentChanges->is_array()) throw FormatError("WorkspaceEdit.documentChanges must be a list.");
    for (const auto& change : *documentChanges) {
      if (!change.is_object()) throw FormatError("Invalid TextDocumentEdit.");
      if (change.contains("kind")) throw Unsupported{"File creation, rename and deletion are not supported."};
      const auto* document = memberOf(change, "textDocument");
      if (document == nullptr || !document->is_object() || !document->contains("uri") ||
          !(*document)["uri"].is_string()) {
        throw FormatError("TextDocumentEdit requires a document URI.");
      }
      if ((*document)["uri"].get<std::string>() != uri) throw Unsupported{"Edits to another file are not supported."};
      // The protocol allows a null version: the server does not know it.
      const auto* version = memberOf(*document, "version");
      if (version != nullptr && !version->is_null()) {
        if (!version->is_number_integer()) throw FormatError("Invalid TextDocumentEdit version.");
        const auto v = version->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
          throw FormatError("Invalid TextDocumentEdit version.");
        }
        if (fix.documentVersion && *fix.documentVersion != v) {
          throw Unsupported{"Edits for different document versions are not supported."};
        }
        fix.documentVersion = static_cast<int>(v);
      }
      const auto* edits = memberOf(change, "edits");
      if (edits == nullptr) throw FormatError("Text edits must be a list.");
      appendTextEdits(*edits, fix.edits);
    }
  }
  if (fix.edits.empty()) throw Unsupported{"This action has no single-file text edits."};
  return fix;
}

}  // namespace

LspQuickFix LspQuickFixDecoder::decode(const Json& action, const std::string& uri) {
  if (!action.is_object()) throw FormatError("Invalid CodeAction result item.");
  const auto* title = memberOf(action, "title");
  if (title == nullptr || !title->is_string() || title->get<std::string>().empty()) {
    throw FormatError("CodeAction requires a non-empty title.");
  }
  const auto titleText = title->get<std::string>();
  const auto disabled = [&](std::string reason) { return LspQuickFix{titleText, {}, std::move(reason), std::nullopt}; };

  if (const auto* reason = memberOf(action, "disabled")) {
    if (!reason->is_object() || !reason->contains("reason") || !(*reason)["reason"].is_string()) {
      throw FormatError("Invalid CodeAction.disabled reason.");
    }
    auto text = (*reason)["reason"].get<std::string>();
    return disabled(text.empty() ? "The server disabled this action." : std::move(text));
  }
  if (const auto* command = memberOf(action, "command")) {
    const bool loggingOnly = command->is_object() && command->contains("command") &&
                             (*command)["command"] == "dart.logAction" && action.contains("edit");
    if (!loggingOnly) return disabled("Command-bearing actions are not supported.");
  }
  try {
    return decodeEdit(action, titleText, uri);
  } catch (const Unsupported& unsupported) {
    return disabled(unsupported.reason);
  }
}

}  // namespace tarvik
