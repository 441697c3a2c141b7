#include "app/shell/desktop_about_section.hpp"

#include "app/settings/views/licences_file.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"

#include <utility>

namespace tarvik {

DesktopUpdateNoticeText desktopUpdateNoticeText(DesktopUpdateNoticeKind kind, const std::string& version,
                                                const std::optional<std::string>& runningLabel) {
  switch (kind) {
    case DesktopUpdateNoticeKind::available: {
      std::string title = "새 버전 " + version + " 이 있어요";
      if (runningLabel) title += " (지금 " + *runningLabel + ")";
      return {std::move(title),
              "받는 동안 계속 쓸 수 있어요. 다 받으면 다시 시작해 적용해요. 저장 안 한 파일과 실행 중인 작업은 먼저 "
              "정리하도록 안내해요.",
              "받아서 다시 시작"};
    }
    case DesktopUpdateNoticeKind::downloading:
      return {"업데이트를 받고 있어요", "받는 동안 계속 쓸 수 있어요. 업데이트 창에서 진행 상황을 확인할 수 있어요.",
              "진행 상황 보기"};
    case DesktopUpdateNoticeKind::ready:
      return {"업데이트를 모두 받았어요", "저장하지 않은 파일과 실행 중인 작업을 확인한 뒤 다시 시작해 적용해요.",
              "다시 시작해 적용"};
  }
  return {};
}

engine::WidgetRef DesktopUpdateNotice::build(engine::BuildContext& context) const {
  const Props p = props;
  const double textScale = engine::MediaQuery::textScaleFactorOf(context);
  return engine::LayoutBuilder(
      {.builder = [p, textScale](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
        const bool narrow = compact(constraints.maxWidth, textScale);
        engine::WidgetRef button = views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.settings.about.manage_update")),
                                                        .label = p.text.button,
                                                        .onPressed = p.onManageUpdate,
                                                        .height = narrow ? 44.0 : 32.0});
        engine::WidgetRef alert = views::TarvikAlert({.key = engine::ValueKey(std::string("tarvik.settings.about.update_available")),
                                                      .title = p.text.title,
                                                      .message = p.text.message,
                                                      .tone = views::TarvikAlertTone::info,
                                                      .action = narrow ? nullptr : button});
        if (!narrow) return alert;
        return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::start,
                               .spacing = 8,
                               .children = {alert, button}});
      }});
}

engine::WidgetRef DesktopAboutSection::build(engine::BuildContext&) const {
  engine::WidgetRef notice;
  if (props.notice) notice = DesktopUpdateNotice({.text = *props.notice, .onManageUpdate = props.onManageUpdate});
  return AboutSection({.toolkitVersion = std::string(kToolkitVersion),
                       .languageVersion = std::string(kLanguageVersion),
                       .versionLabel = props.versionLabel,
                       .onCheckForUpdates = props.onManageUpdate,
                       .updateNotice = std::move(notice),
                       .openAddress = props.openAddress,
                       .licenses = licencesFromFile(licencesBesideProgram())});
}

}  // namespace tarvik
