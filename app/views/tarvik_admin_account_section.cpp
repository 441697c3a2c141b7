#include "app/views/tarvik_admin_account_section.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/views/settings_page_frame.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <utf8proc.h>

namespace tarvik::views {

namespace admin_account_detail {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kNote{0xFF90959B};
constexpr engine::Color kCapability{0xFFF4F5F6};

WidgetRef identityRow(const TarvikAdminAccountSection::Props& p) {
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 12,
       .children = {
           kit::Avatar({.key = engine::ValueKey(std::string("tarvik.admin.account.avatar")),
                        .initials = TarvikAdminAccountSection::avatarText(p.displayName),
                        .size = CoreComponentSize::sm,
                        .shape = CoreAvatarShape::circle}),
           engine::Flexible({.child = engine::Column(
                                 {.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 2,
                                  .children = {engine::Text({.key = engine::ValueKey(std::string("tarvik.admin.account.name")),
                                                             .text = p.displayName + " · " + p.email,
                                                             .style = tarvikSettingsText(16, std::nullopt,
                                                                                         engine::FontWeight::w600)}),
                                               engine::Text({.text = p.identityNote,
                                                             .style = tarvikSettingsText(13, kNote)})}})}),
       }});
}

WidgetRef signOutButton(const TarvikAdminAccountSection::Props& p) {
  return kit::Button({.key = engine::ValueKey(std::string("tarvik.admin.account.sign-out")),
                      .child = engine::Text("로그아웃"),
                      .onPressed = p.onSignOut,
                      .variant = CoreButtonVariant::secondary,
                      .size = CoreComponentSize::md});
}

WidgetRef identityCard(const TarvikAdminAccountSection::Props& p) {
  return engine::LayoutBuilder(
      {.key = engine::ValueKey(std::string("tarvik.admin.account.identity")),
       .builder = [p](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
         if (c.maxWidth >= TarvikAdminAccountSection::kSideBySideWidth) {
           return tarvikSettingsCard({}, {engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                       .spacing = 12,
                                                       .children = {engine::Expanded({.child = identityRow(p)}),
                                                                    signOutButton(p)}})});
         }
         return tarvikSettingsCard(
             {}, {identityRow(p), engine::Align({.alignment = engine::Alignment::centerRight(), .child = signOutButton(p)})});
       }});
}

WidgetRef roleBadge(const std::string& text) {
  return kit::Badge(
      {.key = engine::ValueKey(std::string("tarvik.admin.account.role")),
       .tone = CoreBadgeTone::neutral,
       .form = CoreBadgeForm::label,
       .size = CoreComponentSize::md,
       .label = engine::Text(text),
       .icon = engine::Container({.width = 6,
                                  .height = 6,
                                  .decoration = engine::BoxDecoration{.color = engine::Color(0xFF4395F5),
                                                                      .shape = engine::BoxShape::circle}}),
       .showDot = false,
       .style = CoreBadgeStyle{.backgroundColor = CoreColor(0xFF1B2A44), .foregroundColor = CoreColor(0xFF4395F5)}});
}

WidgetRef capabilitiesCard(const TarvikAdminAccountSection::Props& p) {
  WidgetList rows{engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 12,
       .children = {engine::Expanded({.child = engine::Text({.text = p.roleTitle,
                                                             .style = tarvikSettingsText(18, std::nullopt,
                                                                                         engine::FontWeight::w700)})}),
                    roleBadge(p.roleBadge)}})};
  for (const std::string& line : p.capabilities) {
    rows.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .spacing = 8,
         .children = {kit::Icon({.name = IconName{"lucide", "circle-check"},
                                 .style = CoreIconStyle{.size = 15, .color = CoreColor(0xFF4395F5)}}),
                      engine::Expanded({.child = engine::Text({.text = line, .style = tarvikSettingsText(14, kCapability)})})}}));
  }
  return tarvikSettingsCard(engine::ValueKey(std::string("tarvik.admin.account.capabilities")), std::move(rows), 10);
}

}  // namespace admin_account_detail

std::string TarvikAdminAccountSection::avatarText(const std::string& displayName) {
  if (displayName.empty()) return "T";
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(displayName.data());
  const auto size = static_cast<utf8proc_ssize_t>(displayName.size());
  utf8proc_ssize_t at = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  while (at < size) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &cp);
    if (length <= 0) return at == 0 ? displayName.substr(0, 1) : displayName.substr(0, static_cast<std::size_t>(at));
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, cp, &state)) break;
    previous = cp;
    at += length;
  }
  return displayName.substr(0, static_cast<std::size_t>(at));
}

engine::WidgetRef TarvikAdminAccountSection::build(engine::BuildContext&) const {
  using namespace admin_account_detail;
  WidgetList cards{identityCard(props), capabilitiesCard(props)};
  std::optional<std::string> subtitle = "로그인할 때 서버에서 확인한 권한이에요. 서버 기능은 요청할 때 권한을 다시 확인해요.";
  if (!props.localWorkNote.empty()) {
    subtitle.reset();
    cards.push_back(tarvikSettingsCard(
        engine::ValueKey(std::string("tarvik.admin.account.local_work")),
        {tarvikSettingsCardTitle("로컬 작업"),
         engine::Text({.text = props.localWorkNote, .style = tarvikSettingsText(14, kCapability)})}));
  }
  return TarvikSettingsPageFrame({.heading = "계정",
                                  .headingKey = engine::ValueKey(std::string("tarvik.settings.account.heading")),
                                  .subtitle = std::move(subtitle),
                                  .children = std::move(cards)});
}

}  // namespace tarvik::views
