#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"

#include "engine/widgets/framework.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik {

class CustomerController;

/// Where the first customisation of an app made from the base app stands, as the base
/// editor shows it. The name is part of the chat column's key ("customer.base.ready").
enum class CustomerBasePhase { opening, ready, converting, converted };

std::string_view customerBasePhaseName(CustomerBasePhase phase);

/// One kind of business the base editor suggests and recognises.
struct CustomerBaseSuggestion {
  std::string_view label;
  std::string_view description;
  /// What the owner adds next ("메뉴 항목" for a café).
  std::string_view itemWord;
};

/// The four kinds, in the order they are offered and recognised.
std::span<const CustomerBaseSuggestion> customerBaseSuggestions();

/// The index of the first kind whose label's first word occurs in `instruction`; none for
/// an empty text or no match.
std::optional<std::size_t> customerBaseKindOf(std::string_view instruction);

/// The success title after the first customisation: "…으로 바꿨어요" straight after a name
/// that already ends in "앱", "… 앱으로 바꿨어요" otherwise.
std::string customerBaseConvertedTitle(std::string_view appName);

/// The editor of an app while it is still the base store and booking app: while the copy
/// is made, while it is untouched, and right after its first customisation. It opens the
/// copy on the preview stage with sample data, asks for one line about the business, sends
/// it as the first customisation (later lines go through the regular edit) and shows the
/// progress, the result and next steps.
///
/// The screen holds only view state: the app and the build come from the session
/// controller, the conversations from the controller it keeps for the app. Give every app
/// a screen of its own (the shell keys it "base." and the app id): a new copy starts again
/// with its preview not yet loaded. A new copy whose page never reports loaded is opened
/// after 12 s on the binding's clock.
class CustomerBaseEditor final : public engine::StatefulWidget {
 public:
  /// How long a new copy's page may take to report loaded before the copy is opened anyway.
  static constexpr std::chrono::seconds kOpeningFallback{12};

  struct Props {
    engine::Key key{};
    CustomerController* controller = nullptr;
    bool sidebarCollapsed = false;
    CustomerPreviewBuilder previewBuilder{};
  };
  explicit CustomerBaseEditor(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The customer workspace's base app editor page.
CustomerWorkspacePages::Builder<CustomerEditorArgs> customerBaseEditorPage();

}  // namespace tarvik
