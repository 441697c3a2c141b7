#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvik {

/// What happened to an open file outside the editor.
enum class DocumentExternalChange { none, modified, deleted, renamed };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::DocumentExternalChange> {
  static constexpr std::string_view type = "DocumentExternalChange";
  static constexpr std::array<std::string_view, 4> values{"none", "modified", "deleted", "renamed"};
};

namespace tarvik {

/// The values `DocumentBuffer::copyWith` replaces; an absent one stays as it was.
struct DocumentBufferChanges {
  std::optional<std::string> contentHash{};
  std::optional<std::string> diskHash{};
  std::optional<DocumentExternalChange> externalChange{};
};

/// The editor's description of one open file beside its text. Hashes are plain content
/// hashes (64 lower-case hexadecimal digits, `contentHashOf(bytes).hex()`).
struct DocumentBuffer {
  /// The workspace's normalised key of the file.
  std::string pathKey{};
  /// The label shown for the file; the language is derived from it.
  std::string displayName{};
  /// Hash of the bytes on disk as last read or written.
  std::optional<std::string> diskHash{};
  /// Hash of the editor's current text; absent until the text was edited.
  std::optional<std::string> contentHash{};
  std::string languageId{};
  DocumentExternalChange externalChange = DocumentExternalChange::none;

  /// True when the editor's text hashes differently from what was last read or written.
  /// A buffer that was never edited is clean.
  bool isDirty() const { return contentHash.has_value() && contentHash != diskHash; }

  /// A copy in which each given value replaces the old one. A hash cannot be cleared.
  DocumentBuffer copyWith(DocumentBufferChanges changes = {}) const;

  bool operator==(const DocumentBuffer&) const = default;
  /// "DocumentBuffer(" pathKey ", dirty: " true|false ", external: " change ")".
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const DocumentBuffer& b) { return out << b.toString(); }

/// Whether the editor shows the file as an image rather than as text: the piece after the
/// last "." is png, jpg, jpeg, gif, webp, bmp or wbmp in any letter case.
bool isEditorImagePath(std::string_view path);

}  // namespace tarvik

template <>
struct std::hash<tarvik::DocumentBuffer> {
  std::size_t operator()(const tarvik::DocumentBuffer& b) const {
    return tarvik::platform::hashOf(b.pathKey, b.displayName, b.diskHash, b.contentHash, b.languageId,
                                    b.externalChange);
  }
};
