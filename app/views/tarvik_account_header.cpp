#include "app/views/tarvik_account_header.hpp"

#include "app/views/tarvik_admin_account_section.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/avatar.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {
namespace account_header_detail {

constexpr std::uint32_t kNearWhite = 0xFFF4F5F6;
constexpr std::uint32_t kGrey = 0xFF90959B;
constexpr std::uint32_t kDestructiveRed = 0xFFFD9286;

std::string_view trimmedBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

engine::TextStyle headerText(double size, engine::FontWeight weight, std::uint32_t color, double lineHeight) {
  engine::TextStyle style = tarvikInterfaceText(size, weight, color);
  style.height = lineHeight;
  return style;
}

}  // namespace account_header_detail

std::string TarvikAccountHeader::avatarLetter(std::string_view name) {
  return TarvikAdminAccountSection::avatarText(std::string(account_header_detail::trimmedBlanks(name)));
}

std::string TarvikAccountHeader::shownName(std::string_view name) {
  return account_header_detail::trimmedBlanks(name).empty() ? std::string(kUnnamed) : std::string(name);
}

engine::WidgetRef TarvikAccountHeader::build(engine::BuildContext&) const {
  using namespace account_header_detail;
  return engine::Row(
      {.spacing = 10,
       .children = {kit::Avatar({.initials = avatarLetter(props.name),
                                 .size = CoreComponentSize::sm,
                                 .shape = CoreAvatarShape::circle}),
                    engine::Expanded({.child = engine::Column(
                                          {.mainAxisSize = engine::MainAxisSize::min,
                                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                           .children = {engine::Text({.text = shownName(props.name),
                                                                      .style = headerText(14, engine::FontWeight::w700,
                                                                                          kNearWhite, props.lineHeight),
                                                                      .overflow = engine::TextOverflow::ellipsis,
                                                                      .maxLines = 1}),
                                                        engine::Text({.text = props.detail,
                                                                      .style = headerText(12, engine::FontWeight::w400,
                                                                                          kGrey, props.lineHeight),
                                                                      .overflow = engine::TextOverflow::ellipsis,
                                                                      .maxLines = 1})}})})}});
}

engine::WidgetRef TarvikAccountMenuItem::build(engine::BuildContext&) const {
  using namespace account_header_detail;
  const std::uint32_t color = props.destructive ? kDestructiveRed : kNearWhite;
  return kit::Button(
      {.key = props.key,
       .child = engine::Text({.text = props.label,
                              .style = headerText(14, engine::FontWeight::w500, color, 1.4),
                              .overflow = engine::TextOverflow::ellipsis,
                              .maxLines = 1}),
       .onPressed = props.onTap,
       .variant = CoreButtonVariant::menu,
       .size = CoreComponentSize::md,
       .shape = CoreButtonShape::rectangle,
       .style = CoreButtonStyle{.backgroundColor = CoreColor(0x00000000),
                                .foregroundColor = CoreColor(color),
                                .hoverBackgroundColor = CoreColor(CoreColorToken::onSurface, 0.08),
                                .height = 36},
       .alignment = engine::Alignment::centerLeft(),
       .expand = true});
}

}  // namespace tarvik::views
