#pragma once

#include "app/contracts/diagnostic.hpp"
#include "app/contracts/document_buffer.hpp"
#include "app/editor/code_line_editing_controller.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/hash.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// Selected code handed to the chat as context: the text, the identity of the document
/// state it came from, and one-based line and column numbers (columns in UTF-16 code
/// units).
struct TarvikEditorSelectionSnapshot {
  std::string text{};
  std::string documentIdentity{};
  int startLine = 1;
  int startColumn = 1;
  int endLine = 1;
  int endColumn = 1;

  bool operator==(const TarvikEditorSelectionSnapshot&) const = default;

  /// A checked snapshot: throws `FormatError` "The selected code is invalid or too large."
  /// for more than 16,384 UTF-16 code units, numbers below 1, or an end before the start.
  static TarvikEditorSelectionSnapshot make(std::string text, std::string documentIdentity, int startLine,
                                            int startColumn, int endLine, int endColumn);
};

/// One replacement in a document: zero-based lines and columns in UTF-16 code units.
struct TextEdit {
  std::string newText{};
  DiagnosticRange range{};
  bool operator==(const TextEdit&) const = default;
};

/// The plain content hash of a text's UTF-8 bytes.
std::string contentHashOfText(std::string_view text);

/// A read text made ready for a document away from the loop: its lines, and the content
/// hash of those lines joined with line feeds (the document's text).
struct PreparedDocumentText {
  std::vector<std::string> lines{""};
  std::string contentHash{};
  /// The code control's copy of `lines`, when the text opens into one.
  std::shared_ptr<ForgeText> controlText{};
  /// `lines` joined with line feeds.
  std::string text{};
  bool operator==(const PreparedDocumentText&) const = default;
};

/// Splits `text` into the document's lines. `diskHash` is the content hash of `text`: it
/// is the document text's own hash unless a CR goes away in the split, and only then is
/// the text joined and hashed again. `text` itself is the joined text otherwise. Touches
/// no loop state.
PreparedDocumentText prepareDocumentText(std::string text, std::string diskHash);

/// One open text file: the editing controller every surface edits, the `DocumentBuffer`
/// that says whether the text differs from disk and whether the file changed outside, and
/// the line surfaces are asked to reveal. Notifies when the buffer changes (never for
/// text edits as such); the dirty flag settles 300 ms after the last change. Loop thread
/// only.
class EditorDocument : public engine::ChangeNotifier {
 public:
  static constexpr std::chrono::milliseconds kDirtySettle{300};
  static constexpr std::size_t kSelectionLimit = 16'384;

  EditorDocument(platform::Clock& clock, std::string pathKey, std::string displayName, std::string diskHash,
                 std::string languageId, std::string_view text);
  /// The same document from a text prepared off the loop: nothing is split or hashed here.
  EditorDocument(platform::Clock& clock, std::string pathKey, std::string displayName, std::string diskHash,
                 std::string languageId, PreparedDocumentText text);
  ~EditorDocument() override;

  CodeLineEditingController& controller() { return controller_; }
  const CodeLineEditingController& controller() const { return controller_; }
  engine::ValueNotifier<std::optional<int>>& revealedLine() { return revealedLine_; }
  const DocumentBuffer& buffer() const { return buffer_; }
  bool isDisposed() const { return disposed_; }

  /// Whether the text differs from disk now: hashes on demand while the dirty flag has
  /// not settled yet.
  bool hasUnsavedChanges() const;
  /// The content hash of the text now; hashed once per text version.
  std::string currentContentHash() const;
  /// Settles the dirty flag at once.
  void settleNow();
  /// After a save of `savedText` (or a reload): the new disk hash; the document stays
  /// dirty when its text moved on meanwhile.
  void markSavedAs(std::string diskHash, std::optional<std::string> savedText = std::nullopt);
  void markExternalChange(DocumentExternalChange change);
  /// The person keeps their text over a file that changed or went outside: `diskHash`
  /// (the hash of the file as the editor last saw it, or `kNoFileOnDisk`) becomes the base
  /// a save is checked against, so the next save writes the kept text over that file and
  /// still refuses one that changed after it. The text stays; no external change is shown.
  void keepTextOver(std::string diskHash);
  /// Replaces the text with the disk's in one undoable step; clean afterwards, with no
  /// external change.
  void replaceWithDiskContent(std::string diskHash, std::string_view text);
  /// Selects the one-based position (clamped to the text) and asks surfaces to show it.
  void revealAt(int line, int column);
  TarvikEditorSelectionSnapshot selectionSnapshot() const;

  /// The text after `edits`, which must apply to exactly `expectedText`.
  std::string previewTextEdits(const std::vector<TextEdit>& edits, std::string_view expectedText) const;
  /// Applies the edits as one undoable change; false when they change nothing.
  bool applyTextEdits(const std::vector<TextEdit>& edits, std::string_view expectedText);

  void dispose() override;

 private:
  void onEdited();
  void recomputeDirty();
  void update(DocumentBuffer buffer);

  platform::Clock& clock_;
  CodeLineEditingController controller_;
  // The hash of the text at one text version of the controller.
  mutable std::optional<std::pair<std::uint64_t, std::string>> hashOfVersion_;
  engine::ValueNotifier<std::optional<int>> revealedLine_{std::nullopt};
  DocumentBuffer buffer_;
  platform::Subscription dirtyTimer_;
  platform::Subscription controllerListener_;
  bool disposed_ = false;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TarvikEditorSelectionSnapshot> {
  std::size_t operator()(const tarvik::TarvikEditorSelectionSnapshot& s) const {
    return tarvik::platform::hashOf(s.text, s.documentIdentity, s.startLine, s.startColumn, s.endLine, s.endColumn);
  }
};
