#pragma once

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::engine {
class FocusNode;
class TextEditingController;
struct PointerEvent;
}  // namespace tarvik::engine

namespace tarvik::kit {

/// The kit's text input: one line by default, several when `maxLines` allows, with an
/// optional label above and error line below, a placeholder or hint while empty, prefix
/// and suffix views, a glass surface and a focus ring that shows only for keyboard focus.
///
/// A given `controller` or `focusNode` is used and never disposed; without one the field
/// makes and owns its own. `value`, when set and changed, replaces the text (the caret is
/// dropped). `maxLength` holds also while an input method composes; keys an input method
/// takes to finish or cancel a composition never submit the field.
class TextField final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::TextEditingController* controller = nullptr;
    std::optional<std::string> initialValue{};
    std::optional<std::string> value{};
    engine::FocusNode* focusNode = nullptr;
    bool enabled = true;
    bool readOnly = false;
    bool autofocus = false;
    /// Every character shown as "•"; the text never reaches the clipboard.
    bool obscureText = false;
    bool selectAllOnFocus = false;
    std::optional<bool> showCursor{};
    std::optional<int> maxLength{};
    int maxLines = 1;
    std::optional<int> minLines{};
    std::optional<std::string> label{};
    /// Shown below the field; makes the field invalid.
    std::optional<std::string> errorText{};
    std::optional<std::string> hintText{};
    /// Shown while empty; wins over `hintText`.
    engine::WidgetRef placeholder{};
    engine::WidgetRef prefix{};
    engine::WidgetRef suffix{};
    CoreComponentSize size = CoreComponentSize::md;
    std::optional<CoreTextFieldVariant> variant{};
    std::optional<CoreTextFieldStyle> textFieldStyle{};
    std::function<void(const std::string&)> onChanged{};
    std::function<void(const std::string&)> onSubmitted{};
    std::function<void()> onTap{};
    std::function<void(const engine::PointerEvent&)> onTapOutside{};
  };
  explicit TextField(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
