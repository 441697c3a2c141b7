#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CustomerServerService;

/// The dialog in which a customer files a bug report or an improvement suggestion: a
/// title, a description, an optional second text, steps to reproduce for a bug, and at
/// most one PNG or JPEG screenshot of at most 1 MiB. It sends the issue itself and closes
/// with the new issue's number.
///
/// Picking a file and submitting are mutually exclusive: while either runs every control
/// that starts one is disabled and the dialog does not close. What was typed, the kind and
/// the screenshot stay after a failure.
class CustomerIssueForm final : public engine::StatefulWidget {
 public:
  /// The system's open-file dialog for PNG and JPEG files; none when cancelled.
  using PickFile = std::function<awaitable<std::optional<std::filesystem::path>>()>;

  struct Props {
    engine::Key key{};
    /// Not owned; outlives the form.
    CustomerServerService* server = nullptr;
    /// "bug" or "improvement".
    std::string kind = "bug";
    PickFile pickFile{};
    /// Closes the dialog: the new issue's number, or none for "취소".
    std::function<void(std::optional<std::int64_t>)> onClose{};
    boost::asio::any_io_executor executor{};
  };
  explicit CustomerIssueForm(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Shows the form as a modal dialog that a tap outside does not close; the new issue's
/// number, or none when cancelled.
awaitable<std::optional<std::int64_t>> showCustomerIssueForm(engine::BuildContext& context, CustomerServerService& server,
                                                             std::string kind, CustomerIssueForm::PickFile pickFile);

}  // namespace tarvik
