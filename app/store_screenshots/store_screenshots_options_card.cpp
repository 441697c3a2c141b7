#include "app/store_screenshots/store_screenshots_options_card.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/store_screenshots/store_screenshots_step_title.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <algorithm>
#include <filesystem>

namespace tarvik {

namespace {

using Draft = StoreScreenshotsDraft;
using Change = StoreScreenshotsDraft::Change;

engine::WidgetRef optionsLabel(std::string text) {
  return renewalText(std::move(text), {.maxLines = 1, .size = 13, .weight = engine::FontWeight::w600});
}

engine::WidgetRef optionsNote(std::string text) {
  return renewalText(std::move(text), {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = 12});
}

std::optional<engine::Color> optionsSwatchColor(const std::string& typed) {
  const auto hex = normalizeBrandColor(typed);
  if (!hex) return std::nullopt;
  return engine::Color(0xFF000000u | static_cast<std::uint32_t>(std::stoul(hex->substr(1), nullptr, 16)));
}

std::string optionsSizesNote(const std::vector<StoreTarget>& chosen) {
  std::vector<std::string> lines;
  const auto lineOf = [](StoreTarget target) {
    std::string line = std::string(storeTargetLabel(target)) + ": ";
    bool first = true;
    for (const auto size : storeTargetSizes(target)) {
      if (!first) line += " · ";
      line += size;
      first = false;
    }
    return line;
  };
  if (chosen.empty()) lines.emplace_back("고르지 않으면 화면을 보고 정해요.");
  for (const auto target : kStoreTargets) {
    if (chosen.empty() || std::find(chosen.begin(), chosen.end(), target) != chosen.end()) lines.push_back(lineOf(target));
  }
  std::string note;
  for (const auto& line : lines) note += (note.empty() ? "" : "\n") + line;
  return note;
}

}  // namespace

engine::WidgetRef StoreScreenshotsOptionsCard::build(engine::BuildContext&) const {
  auto* controller = props.controller;
  const auto folderName = std::filesystem::path(props.workspacePath).filename().string();
  return engine::ListenableBuilder(
      {.listenable = &controller->draft(), .builder = [controller, folderName](engine::BuildContext&, const engine::WidgetRef&) {
         const auto& draft = controller->draft().value();
         const auto update = [controller](Change change) {
           controller->updateDraft([change](const Draft& d) { return d.copyWith(change); });
         };
         const auto swatch = optionsSwatchColor(draft.brandColor());
         engine::WidgetList targets;
         for (const auto target : kStoreTargets) {
           const bool chosen = std::find(draft.targets().begin(), draft.targets().end(), target) != draft.targets().end();
           targets.push_back(renewalButton(
               std::string(storeTargetLabel(target)),
               [controller, target] {
                 controller->updateDraft([target](const Draft& d) {
                   auto next = d.targets();
                   const auto it = std::find(next.begin(), next.end(), target);
                   if (it == next.end()) {
                     next.push_back(target);
                   } else {
                     next.erase(it);
                   }
                   return d.copyWith({.targets = std::move(next)});
                 });
               },
               {.height = 32,
                .key = engine::ValueKey("store.target." + std::string(platform::EnumNames<StoreTarget>::values[static_cast<std::size_t>(target)])),
                .primary = chosen}));
         }
         engine::WidgetList parts{
             StoreScreenshotsStepTitle({.title = "③ 옵션"}),
             renewalText("모두 비워 둬도 돼요. 비워 둔 항목은 화면을 보고 정한 뒤 무엇을 썼는지 알려 줘요.",
                         {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = 13}),
             optionsLabel("앱 이름"),
             kit::TextField({.key = engine::ValueKey("store.appName"),
                             .initialValue = draft.appName(),
                             .maxLength = 60,
                             .errorText = draft.appNameProblem(),
                             .hintText = folderName,
                             .onChanged = [update](const std::string& text) { update({.appName = text}); }}),
             optionsLabel("브랜드 색"),
             engine::Row(
                 {.crossAxisAlignment = engine::CrossAxisAlignment::start,
                  .children = {engine::Expanded({.child = kit::TextField(
                                                     {.key = engine::ValueKey("store.brandColor"),
                                                      .initialValue = draft.brandColor(),
                                                      .maxLength = 7,
                                                      .errorText = draft.brandColorProblem(),
                                                      .hintText = "#FF5A1F",
                                                      .onChanged = [update](const std::string& text) {
                                                        update({.brandColor = text});
                                                      }})}),
                               engine::SizedBox({.width = 8}),
                               engine::Container({.key = engine::ValueKey("store.brandSwatch"),
                                                  .width = 32,
                                                  .height = 32,
                                                  .decoration = engine::BoxDecoration{
                                                      .color = swatch,
                                                      .border = engine::Border::all(RenewalTokens::separator, 1),
                                                      .borderRadius = engine::BorderRadius::circular(8)}})}}),
             optionsLabel("대상 스토어"),
             engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(targets)}),
             optionsNote(optionsSizesNote(draft.targets())),
             optionsLabel("문구"),
             kit::TextField({.key = engine::ValueKey("store.copy"),
                             .initialValue = draft.copy(),
                             .maxLength = 2000,
                             .maxLines = 4,
                             .minLines = 4,
                             .hintText = "장마다 메인 2줄 + 서브 1줄. 첫 장은 앱 전체 소개, 나머지는 기능 하나씩. 비워 두면 화면을 "
                                         "보고 초안을 써서 확인받아요.",
                             .onChanged = [update](const std::string& text) { update({.copy = text}); }}),
             engine::Align({.alignment = engine::Alignment::centerLeft(),
                            .child = renewalButton(
                                draft.exportJpg() ? "✓ 로컬 JPG로도 내보내기" : "로컬 JPG로도 내보내기",
                                [controller] {
                                  controller->updateDraft([](const Draft& d) { return d.copyWith({.exportJpg = !d.exportJpg()}); });
                                },
                                {.height = 32, .key = engine::ValueKey("store.exportJpg"), .primary = draft.exportJpg()})}),
         };
         if (draft.exportJpg()) {
           parts.push_back(optionsNote(
               "store-assets/<앱 이름>/<플랫폼>/01.jpg 로 저장해요. 규격과 크기가 다르면 그 파일은 버리고 Figma 내보내기를 "
               "안내해요."));
         }
         return renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                             .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                             .spacing = 12,
                                             .children = std::move(parts)}),
                             {.padding = engine::EdgeInsets::all(16)});
       }});
}

}  // namespace tarvik
