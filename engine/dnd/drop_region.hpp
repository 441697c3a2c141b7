#pragma once

#include "engine/services/drop_event.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <functional>
#include <vector>

namespace tarvik::engine {

/// A drag from another program as a drop region sees it: the items (when the host knows
/// them yet) and the pointer in the region's own coordinates.
struct DropRegionEvent {
  std::vector<DropItem> items{};
  Offset localPosition{};
  Offset globalPosition{};
};

/// Takes files and text dragged in from other programs. The innermost region under the
/// pointer receives the drag: it enters, moves over, and either leaves or is dropped on.
class DropRegion final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    /// The operation offered for the items (none: the region refuses them). Default: copy.
    std::function<DropOperation(const DropRegionEvent&)> onDropOver{};
    std::function<void(const DropRegionEvent&)> onDropEnter{};
    std::function<void(const DropRegionEvent&)> onDropLeave{};
    std::function<void(const DropRegionEvent&)> onPerformDrop{};
    WidgetRef child{};
  };
  explicit DropRegion(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// Delivers the host's drop events to drop regions (an extension of the binding, installed
/// in its platform dispatcher on first use).
class ExternalDropManager final : public BindingExtension {
 public:
  explicit ExternalDropManager(WidgetsBinding& binding);
  ~ExternalDropManager() override;
  static ExternalDropManager& of(WidgetsBinding& binding);
  DropOperation handleDropEvent(const DropEvent& event);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::engine
