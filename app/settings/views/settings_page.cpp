#include "app/settings/views/settings_page.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/settings/views/notifications_section.hpp"
#include "app/settings/views/preview_section.hpp"
#include "app/settings/views/terminal_section.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace settings_page_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;

/// The main window shell's own background.
constexpr engine::Color kShellBackground{0xFF14171B};
constexpr engine::Color kShellSelected{0x14FFFFFF};
constexpr double kNavigationWidth = 220;

engine::Color colorOf(BuildContext& context, const CoreColor& color) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(color));
}

}  // namespace settings_page_detail

std::vector<SettingsSection> SettingsPage::navigationOrder(bool shellLook) {
  std::vector<SettingsSection> order;
  for (const SettingsSection section : platform::enumValues<SettingsSection>()) {
    if (!(shellLook && section == SettingsSection::trust)) order.push_back(section);
  }
  if (shellLook) order.push_back(SettingsSection::trust);
  return order;
}

std::string_view SettingsPage::navigationLabel(SettingsSection section, bool shellLook) {
  if (shellLook && section == SettingsSection::agents) return "에이전트";
  return labelOf(section);
}

class SettingsPageState final : public engine::State<SettingsPage> {
 public:
  void initState() override { selected_ = widget().props.initialSection; }

  engine::WidgetRef build(engine::BuildContext& context) override {
    using namespace settings_page_detail;
    const auto& p = widget().props;
    const bool shellLook = !p.showHeader;
    const engine::Color surface =
        shellLook ? kShellBackground : colorOf(context, kit::Theme::of(context).colorScheme().surface());

    WidgetRef body = engine::LayoutBuilder(
        {.builder = [this, shellLook](BuildContext& ctx, const engine::BoxConstraints& c) -> WidgetRef {
          const bool narrow = c.maxWidth < SettingsPage::kSideNavigationFrom;
          WidgetRef section = engine::KeyedSubtree(
              {.key = engine::ValueKey("tarvik.settings.section." + std::string(platform::enumValueName(selected_))),
               .child = sectionView()});
          if (narrow) {
            return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                   .children = {navigation(ctx, true, shellLook), engine::Expanded({.child = section})}});
          }
          return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                              .children = {navigation(ctx, false, shellLook), engine::Expanded({.child = section})}});
        }});
    WidgetList column;
    if (p.showHeader) column.push_back(header(context));
    column.push_back(engine::Expanded({.child = std::move(body)}));
    return engine::ColoredBox({.key = engine::ValueKey(std::string("tarvik.settings.page")),
                               .color = surface,
                               .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                        .children = std::move(column)})});
  }

 private:
  void select(SettingsSection section) {
    setState([&] { selected_ = section; });
    if (widget().props.onSectionChanged) widget().props.onSectionChanged(section);
  }

  engine::WidgetRef header(engine::BuildContext& context) {
    using namespace settings_page_detail;
    const auto& scheme = kit::Theme::of(context).colorScheme();
    return engine::ConstrainedBox(
        {.constraints = {.minHeight = 48},
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::symmetric(4, 12),
              .child = engine::Row(
                  {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                   .children = {kit::Button({.key = engine::ValueKey(std::string("tarvik.settings.back")),
                                             .child = engine::Text("돌아가기"),
                                             .leading = kit::Icon({.name = IconName{"lucide", "arrow-left"},
                                                                   .style = CoreIconStyle{.size = 16}}),
                                             .onPressed = widget().props.closeOverride,
                                             .variant = CoreButtonVariant::ghost,
                                             .size = CoreComponentSize::sm}),
                                engine::Spacer({}),
                                engine::Text({.text = "설정",
                                              .style = views::tarvikSettingsText(
                                                  13, colorOf(context, scheme.onSurfaceVariant()))})}})})});
  }

  engine::WidgetRef entry(engine::BuildContext& context, SettingsSection section, bool narrow, bool shellLook) {
    using namespace settings_page_detail;
    const bool selected = section == selected_;
    const auto& scheme = kit::Theme::of(context).colorScheme();
    std::optional<engine::BoxDecoration> decoration;
    if (selected) {
      decoration = engine::BoxDecoration{.color = shellLook ? kShellSelected : colorOf(context, scheme.surfaceRaised()),
                                         .borderRadius = engine::BorderRadius::circular(8)};
    }
    return engine::Semantics(
        {.properties = {.selected = selected},
         .child = engine::Container(
             {.decoration = decoration,
              .child = kit::Button({.key = engine::ValueKey("tarvik.settings.nav." +
                                                    std::string(platform::enumValueName(section))),
                                    .child = engine::Text(std::string(SettingsPage::navigationLabel(section, shellLook))),
                                    .onPressed = [this, section] { select(section); },
                                    .variant = CoreButtonVariant::ghost,
                                    .size = shellLook || narrow ? CoreComponentSize::md : CoreComponentSize::lg,
                                    .style = shellLook ? std::optional(CoreButtonStyle{.foregroundColor = CoreColor(0xFFF4F5F6)})
                                                       : std::nullopt,
                                    .alignment = engine::Alignment::centerLeft(),
                                    .expand = !narrow})})});
  }

  engine::WidgetRef navigation(engine::BuildContext& context, bool narrow, bool shellLook) {
    using namespace settings_page_detail;
    WidgetList entries;
    for (const SettingsSection section : SettingsPage::navigationOrder(shellLook)) {
      entries.push_back(entry(context, section, narrow, shellLook));
    }
    if (narrow) {
      // A sideways viewport needs its height given.
      return engine::SizedBox({.height = 56, .child = engine::SingleChildScrollView(
          {.scrollDirection = engine::Axis::horizontal,
           .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(8, 12),
                                     .child = engine::IntrinsicWidth({.child = engine::Row(
                                                                          {.mainAxisSize = engine::MainAxisSize::min,
                                                                           .spacing = 4,
                                                                           .children = std::move(entries)})})})})});
    }
    entries.insert(entries.begin(),
                   engine::Padding({.padding = engine::EdgeInsets::only(8, 0, 0, 12),
                                    .child = engine::Text({.text = "설정",
                                                           .style = views::tarvikSettingsText(
                                                               20, std::nullopt, engine::FontWeight::w700)})}));
    return engine::SizedBox(
        {.width = kNavigationWidth,
         .child = engine::SingleChildScrollView(
             {.child = engine::Padding({.padding = engine::EdgeInsets::only(12, 24, 12, 24),
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .spacing = 2,
                                                                 .children = std::move(entries)})})})});
  }

  engine::WidgetRef sectionView() {
    const auto& p = widget().props;
    auto orEmpty = [](const engine::WidgetRef& view) { return view ? view : engine::SizedBox({}); };
    switch (selected_) {
      case SettingsSection::account: return orEmpty(p.accountView);
      case SettingsSection::notifications: return NotificationSection({.service = p.notifications});
      case SettingsSection::agents: return orEmpty(p.agentsView);
      case SettingsSection::preview:
        if (!p.previewStore) return engine::SizedBox({});
        return PreviewSection({.store = *p.previewStore, .onPreviewChanged = p.onPreviewChanged});
      case SettingsSection::terminal:
        if (!p.terminalStore) return engine::SizedBox({});
        return TerminalSection({.store = *p.terminalStore,
                                .workspaceShellId = p.workspaceShellId,
                                .profileError = p.shellProfileError});
      case SettingsSection::sandbox: return orEmpty(p.sandboxView);
      case SettingsSection::trust: return orEmpty(p.trustView);
      case SettingsSection::about: return orEmpty(p.aboutView);
    }
    return engine::SizedBox({});
  }

  SettingsSection selected_ = SettingsSection::agents;
};

std::unique_ptr<engine::StateBase> SettingsPage::createState() const { return std::make_unique<SettingsPageState>(); }

}  // namespace tarvik
