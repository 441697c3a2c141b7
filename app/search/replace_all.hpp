#pragma once

#include "app/contracts/document_results.hpp"
#include "app/contracts/search_pattern.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/hash.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class EditorDocument;

/// A file replace all could not finish, with why.
struct ReplaceSaveFailure {
  /// As in the hit: relative, "/" separators.
  std::string path{};
  std::string message{};
  bool operator==(const ReplaceSaveFailure&) const = default;
};

/// The failures of one replace all, in the order the files were processed. Files that were
/// saved, and files where nothing matched, are not listed.
struct ReplaceAllReport {
  std::vector<ReplaceSaveFailure> failures{};
  bool operator==(const ReplaceAllReport&) const = default;
};

inline constexpr std::string_view kReplaceOpenFailed = "파일을 읽지 못했습니다";
inline constexpr std::string_view kReplaceNoBuffer = "버퍼를 찾지 못했습니다";
inline constexpr std::string_view kReplaceFileWent =
    "파일이 바깥에서 지워지거나 옮겨져 바꾼 내용을 편집기에만 두었습니다. 확인한 뒤 저장해 주세요";

/// The collaborators replace all works through: it never writes a file itself.
struct ReplaceAllPorts {
  /// The open document of a path, or null.
  std::function<std::shared_ptr<EditorDocument>(const std::string& path)> find{};
  /// Opens a path as an editor document; true when it is open.
  std::function<awaitable<bool>(const std::string& path)> open{};
  /// Saves the document of a path through the editor's ordinary save.
  std::function<awaitable<HumanWriteResult>(const std::string& path)> save{};
};

/// Replaces every match of `pattern` in the documents of `paths`, one file after another:
/// each file is opened as a document, its current text (unsaved edits included) gets the
/// replacement as one undoable edit, and the document is saved, unsaved edits with it. A
/// document whose file was deleted or moved outside keeps the replacement unsaved, and the
/// report lists it with `kReplaceFileWent`, rather than have replace all create the file
/// again. `replacement` is inserted literally ("$1" stays "$1"); with `preserveCase` it is
/// re-cased like each match. A file in which nothing matches is neither edited nor saved.
/// Failures are collected and do not stop the others.
awaitable<ReplaceAllReport> replaceAllInBuffers(ReplaceAllPorts ports, std::vector<std::string> paths,
                                                SearchPattern pattern, bool preserveCase, std::string replacement);

/// `text` with every match of `pattern` replaced as `replaceAllInBuffers` does.
std::string replaceAllInText(std::string_view text, const SearchPattern& pattern, bool preserveCase,
                             std::string_view replacement);

}  // namespace tarvik

template <>
struct std::hash<tarvik::ReplaceSaveFailure> {
  std::size_t operator()(const tarvik::ReplaceSaveFailure& f) const { return tarvik::platform::hashOf(f.path, f.message); }
};
