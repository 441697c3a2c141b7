#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::engine {
class TextEditingController;
}

namespace tarvik::kit {

/// The kit's multi-line input for free-form requests and notes: exactly `lines` lines
/// tall, scrolling its text beyond them, never longer than `maxLength` characters (also
/// while an input method composes), with `hintText` while empty. It takes the full width,
/// is always enabled and editable, and Enter inserts a line break. A given `controller` is
/// used and never disposed; without one the area makes its own from `initialValue`.
class TextArea final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    int maxLength = 0;
    std::string hintText{};
    int lines = 1;
    engine::TextEditingController* controller = nullptr;
    std::optional<std::string> initialValue{};
    std::function<void(const std::string&)> onChanged{};
  };
  explicit TextArea(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
