#pragma once

#include "app/contracts/document_results.hpp"
#include "app/views/disposition_request.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Whether closing a tab went through, and the save error when a save chosen in the
/// unsaved-changes dialog failed.
struct TabCloseOutcome {
  bool closed = false;
  std::optional<std::string> message{};

  static const TabCloseOutcome kClosed;
  static const TabCloseOutcome kNotClosed;
  bool operator==(const TabCloseOutcome&) const = default;
};

/// What the folder still holds when it is about to close: the unsaved documents' path keys
/// and the running sessions' names, in the order the workbench lists them.
struct WorkspaceClosePrompt {
  std::vector<std::string> dirtyPathKeys{};
  std::vector<std::string> runningSessionNames{};
};

enum class WorkspaceCloseDecision { proceed, cancel };

/// Saves one document.
using DispositionSave = std::function<awaitable<HumanWriteResult>(std::string pathKey)>;
/// Closes one document in the editor session, dropping its unsaved edits when asked to.
using DispositionRelease = std::function<void(const std::string& pathKey, bool discardEdits)>;

/// Asks what to do with one unsaved document whose last tab closes, runs the save when
/// chosen and closes its dialog route with a `TabCloseOutcome`. A failed save closes it
/// as not closed with the error; the session keeps the failure and the page offers a retry.
class SingleDispositionHost final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string pathKey{};
    std::string title{};
    DispositionSave save{};
    DispositionRelease release{};
    /// Where the save runs (the loop).
    boost::asio::any_io_executor executor{};
  };
  explicit SingleDispositionHost(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Asks what to do with the folder's unsaved documents and running sessions, saves the
/// targets one after another when asked, and closes its dialog route with a
/// `WorkspaceCloseDecision`. After a pass with failures it asks again about the failed
/// documents only.
class BatchDispositionHost final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    views::TarvikBatchDisposition initial{};
    /// The unsaved path keys, in prompt order.
    std::vector<std::string> targets{};
    DispositionSave save{};
    boost::asio::any_io_executor executor{};
  };
  explicit BatchDispositionHost(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Closes a clean document at once; for a dirty one shows the unsaved-changes dialog
/// (not dismissible by the barrier) and answers with what its host decided, or not closed
/// when the route ends without a value. `context` is used only before the first wait.
awaitable<TabCloseOutcome> requestCloseTab(engine::BuildContext& context, bool isDirty, std::string title,
                                           std::string pathKey, DispositionRelease release, DispositionSave save);

/// Answers `proceed` at once when nothing is unsaved and nothing runs; otherwise shows
/// the batch dialog and answers with its decision, or `cancel` when the route ends without
/// one. `context` is used only before the first wait.
awaitable<WorkspaceCloseDecision> askWorkspaceDisposition(engine::BuildContext& context,
                                                          std::optional<std::string> projectName,
                                                          std::function<std::string(const std::string&)> labelOf,
                                                          WorkspaceClosePrompt prompt, views::TarvikClosePurpose purpose,
                                                          DispositionSave save,
                                                          std::optional<std::string> targetProjectName = std::nullopt);

}  // namespace tarvik
