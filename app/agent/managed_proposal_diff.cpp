#include "app/agent/managed_proposal_diff.hpp"

#include "app/contracts/unified_diff.hpp"
#include "app/views/diff_document.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <optional>

namespace tarvik {
namespace {

bool showsAsText(const std::optional<std::string>& content) {
  return !content || (content->find('\0') == std::string::npos && platform::isValidUtf8(*content));
}

std::size_t linesOfKind(const ManagedProposalDiff& diff, views::TarvikDiffLineKind kind) {
  if (!diff.document) return 0;
  const auto& lines = diff.document->lines();
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [kind](const views::TarvikDiffLine& line) { return line.kind == kind; }));
}

}  // namespace

ManagedProposalDiff ManagedProposalDiff::of(const ManagedFileProposal& proposal) {
  const auto& paths = proposal.review.paths();
  const auto& first = paths.at(0);
  std::optional<std::string> oldContent;
  if (first.bytes) oldContent = *first.bytes;
  std::optional<std::string> newContent;
  std::optional<std::string> oldPath;
  ManagedProposalDiff diff;
  diff.path = first.relativePath;
  const auto& operation = proposal.review.operation();
  if (const auto* write = std::get_if<WriteFileOperation>(&operation)) {
    newContent = write->bytes;
    diff.status = oldContent ? "M" : "A";
  } else if (std::holds_alternative<DeleteFileOperation>(operation)) {
    diff.status = "D";
  } else {
    diff.path = paths.at(1).relativePath;
    oldPath = first.relativePath;
    newContent = oldContent;
    diff.status = "R";
  }
  const std::optional<std::string_view> renamedFrom = oldPath ? std::optional<std::string_view>(*oldPath) : std::nullopt;
  if (!showsAsText(oldContent) || !showsAsText(newContent)) {
    diff.textual = false;
    diff.document = views::TarvikDiffDocument::parse(
        UnifiedDiff::binary(!oldContent, diff.path, renamedFrom, !newContent));
    diff.readable = diff.document->wellFormed();
    return diff;
  }
  const auto oldText = oldContent ? std::optional<std::string_view>(*oldContent) : std::nullopt;
  const auto newText = newContent ? std::optional<std::string_view>(*newContent) : std::nullopt;
  diff.document = views::TarvikDiffDocument::parse(UnifiedDiff::compute(oldText, diff.path, renamedFrom, newText));
  diff.readable = diff.document->wellFormed();
  return diff;
}

std::size_t ManagedProposalDiff::added() const { return linesOfKind(*this, views::TarvikDiffLineKind::added); }
std::size_t ManagedProposalDiff::removed() const { return linesOfKind(*this, views::TarvikDiffLineKind::removed); }

}  // namespace tarvik
