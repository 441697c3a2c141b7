#include "app/cloud/workspace/customer_field.hpp"

#include "app/cloud/workspace/customer_text.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik {

namespace {

constexpr std::uint32_t kCustomerFieldFill = 0xFF15171B;
constexpr std::uint32_t kCustomerFieldDisabledFill = 0xFF2A2E34;
constexpr std::uint32_t kCustomerFieldBorder = 0xFF31353C;
constexpr std::uint32_t kCustomerFieldError = 0xFFF0565C;
constexpr std::uint32_t kCustomerFieldFocus = 0xFF4C8DF6;
constexpr std::uint32_t kCustomerFieldMuted = 0xFF90959B;
constexpr std::uint32_t kCustomerLabelColor = 0xFFB1B5BA;
constexpr std::uint32_t kCustomerLabelDimColor = 0xFF6B7077;

CoreTextStyle customerFieldText(double size, std::uint32_t argb) {
  return CoreTextStyle{.fontSize = size,
                       .fontWeight = 400,
                       .fontFamily = std::string(views::kTarvikPretendard),
                       .color = CoreColor(argb)};
}

}  // namespace

CoreTextFieldStyle CustomerField::baseStyle(bool enabled, bool invalid) {
  return CoreTextFieldStyle{
      .backgroundColor = CoreColor(enabled ? kCustomerFieldFill : kCustomerFieldDisabledFill),
      .borderColor = CoreColor(invalid ? kCustomerFieldError : kCustomerFieldBorder),
      .focusBorderColor = CoreColor(invalid ? kCustomerFieldError : kCustomerFieldFocus),
      .hoverBorderColor = CoreColor(invalid ? kCustomerFieldError : kCustomerFieldBorder),
      .borderRadius = CoreBorderRadius::circular(10),
      .textStyle = customerFieldText(14, kCustomerTextColor.value),
      .placeholderTextStyle = customerFieldText(14, kCustomerFieldMuted),
  };
}

engine::WidgetRef CustomerField::build(engine::BuildContext&) const {
  const CoreTextFieldStyle style = baseStyle(props.enabled, props.invalid).merge(props.style);
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 6,
       .children = {customerText(props.label,
                                 {.color = engine::Color(props.enabled ? kCustomerLabelColor : kCustomerLabelDimColor),
                                  .height = 18.0 / 13.0,
                                  .size = 13,
                                  .weight = engine::FontWeight::w500}),
                    kit::TextField({.controller = props.controller,
                                    .enabled = props.enabled,
                                    .autofocus = props.autofocus,
                                    .obscureText = false,
                                    .maxLines = props.lines,
                                    .minLines = props.lines,
                                    .hintText = props.hint,
                                    .textFieldStyle = style,
                                    .onChanged = props.onChanged,
                                    .onSubmitted = props.onSubmitted})}});
}

}  // namespace tarvik
