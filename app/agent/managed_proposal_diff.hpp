#pragma once

#include "app/agent/managed_agent_file_bridge.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace tarvik {

namespace views {
class TarvikDiffDocument;
}

/// What the review page shows of one proposal: the touched path (a rename's destination),
/// its status letter ("A" created, "M" changed, "D" deleted, "R" renamed) and the parsed
/// diff of what the file holds now against what the proposal would leave. A side holding
/// a zero byte or bytes that are not UTF-8 is shown as a binary change.
struct ManagedProposalDiff {
  bool textual = true;
  /// False when the diff does not read as one (its document is not well formed): the
  /// review then shows no guess of the change, and it cannot be approved.
  bool readable = true;
  std::string path;
  std::string status;
  std::shared_ptr<const views::TarvikDiffDocument> document;

  static ManagedProposalDiff of(const ManagedFileProposal& proposal);
  std::size_t added() const;
  std::size_t removed() const;
};

}  // namespace tarvik
