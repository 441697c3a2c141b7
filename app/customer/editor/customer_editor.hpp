#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "app/customer/preview/customer_preview_rules.hpp"

#include "engine/widgets/framework.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik {

class CustomerController;

/// The chat editor of the selected app: its conversations beside the device preview, the
/// composer that sends a change to the build, the change history with restore and
/// "다시 적용", the read-only code view, and the app switcher of the collapsed workspace.
///
/// The screen keeps only view state; the session controller owns the build and the app,
/// and the conversations controller it makes for the app (and remakes for another app or
/// client) owns the conversations and their drafts. The composer's text is never lost by
/// a failed send; switching apps with text asks first. Give each app its own editor (key it
/// by the app id): the shell does.
class CustomerEditor final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerController* controller = nullptr;
    bool sidebarCollapsed = false;
    CustomerPreviewBuilder previewBuilder{};
  };
  explicit CustomerEditor(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The composer text after asking to fix `path`'s lines `first` to `last`.
std::string customerAskToFixText(std::string_view current, std::string_view path, int first, int last);

/// The customer workspace's editor page.
CustomerWorkspacePages::Builder<CustomerEditorArgs> customerEditorPage();

}  // namespace tarvik
