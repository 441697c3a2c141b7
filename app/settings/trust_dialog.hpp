#pragma once

#include "app/contracts/workspace_trust.hpp"
#include "app/settings/trust_record.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class WorkspaceTrustStore;

/// What a repository is and what trusting it means, with the buttons to decide: shown by
/// the trust dialog and by the clone flow. The restrict button and its note appear only
/// with a restrict action; a restriction note (the caller needs trust and says why)
/// disables that button. `safeFocus` goes to the restrict button when it is enabled, else
/// to the cancel button.
class WorkspaceTrustCard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string path{};
    std::optional<std::string> remote{};
    std::function<void()> onTrust{};
    std::function<void()> onRestrict{};
    std::function<void()> onCancel{};
    std::optional<std::string> restrictedNote{};
    engine::FocusNode* safeFocus = nullptr;
    std::string trustLabel = "신뢰하고 계속";
  };
  explicit WorkspaceTrustCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

struct WorkspaceTrustDialogOptions {
  bool allowRestrict = true;
  std::optional<std::string> restrictedNote{};
  std::string title = "이 저장소를 신뢰할까요?";
  std::string trustLabel = "신뢰하고 계속";
};

/// The modal trust question for one repository: closes with the answer, or with nothing
/// on cancel or Escape (a click beside it does not close it). After its first frame the
/// safe choice has the focus.
class WorkspaceTrustDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string path{};
    std::optional<std::string> remote{};
    WorkspaceTrustDialogOptions options{};
    /// With the answer, or nothing for cancel.
    std::function<void(std::optional<WorkspaceTrust>)> onAnswer{};
  };
  explicit WorkspaceTrustDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class WorkspaceTrustDialogState final : public engine::State<WorkspaceTrustDialog> {
 public:
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;
  engine::FocusNode& safeFocus() { return safe_; }

 private:
  void answer(std::optional<WorkspaceTrust> answer);

  engine::FocusNode safe_{"tarvik.workspace_trust.dialog.safe"};
  platform::WeakPtrFactory<WorkspaceTrustDialogState> weak_{this};
};

/// Shows the trust dialog over `context`'s root navigator; nothing when cancelled.
awaitable<std::optional<WorkspaceTrust>> showWorkspaceTrustDialog(engine::BuildContext& context, std::string path,
                                                                  std::optional<std::string> remote,
                                                                  WorkspaceTrustDialogOptions options = {});

/// `confirmWorkspaceTrust` asking with the trust dialog over `context`, while the view of
/// `context` is still mounted; nothing when it is not or the dialog was cancelled. The
/// element of `context` must outlive the call (its owner cancels the call when it goes).
awaitable<std::optional<WorkspaceTrust>> confirmWorkspaceTrust(engine::BuildContext& context,
                                                               const WorkspaceTrustStore& store, std::string folder,
                                                               TrustReason reason,
                                                               std::optional<std::string> restrictedNote = std::nullopt);

}  // namespace tarvik
