#pragma once

#include "app/cloud/customer_records.hpp"
#include "app/customer/records/customer_conversation.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// One sent request of a conversation: the instruction in a bubble on the right and,
/// when `showOutcome`, what became of it: the three done steps or the applied version for
/// a success, else a badge ("고치는 중", "취소됨", "수정 실패") with the version it made and,
/// for a failed or cancelled request, "요청 다시 쓰기".
class CustomerSavedRequest final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerConversationMessage message{};
    /// For the labels of its revisions.
    CustomerProject project{};
    /// Runs with the message's instruction; none disables "요청 다시 쓰기".
    std::function<void(const std::string&)> onRewrite{};
    std::optional<std::string> appliedText{};
    bool showOutcome = true;
    bool detailedSteps = false;
  };
  explicit CustomerSavedRequest(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// The label of the project's revision with `revisionId`, "저장된 버전" when none has it.
  static std::string revisionLabel(const CustomerProject& project, const std::optional<std::string>& revisionId);
  /// The badge text of a request that did not succeed.
  static std::string stateLabel(const CustomerConversationMessage& message);

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
