#include "app/source_control/change_badges.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/design/core/color/core_color_token.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {
namespace {

struct BadgeLook {
  const char* letter;
  CoreColorToken background;
  CoreColorToken foreground;
};

BadgeLook lookOf(TarvikChangeStatus status) {
  switch (status) {
    case TarvikChangeStatus::modified:
      return {"M", CoreColorToken::warningContainer, CoreColorToken::onWarningContainer};
    case TarvikChangeStatus::added:
      return {"A", CoreColorToken::successContainer, CoreColorToken::onSuccessContainer};
    case TarvikChangeStatus::deleted:
      return {"D", CoreColorToken::errorContainer, CoreColorToken::onErrorContainer};
    case TarvikChangeStatus::untracked:
      return {"U", CoreColorToken::successContainer, CoreColorToken::onSuccessContainer};
    case TarvikChangeStatus::conflicted:
      return {"!", CoreColorToken::errorContainer, CoreColorToken::onErrorContainer};
    case TarvikChangeStatus::none:
      break;
  }
  return {"•", CoreColorToken::surfaceContainerHigh, CoreColorToken::onSurfaceVariant};
}

}  // namespace

std::optional<std::string> labelOf(TarvikChangeStatus status) {
  switch (status) {
    case TarvikChangeStatus::none:
      return std::nullopt;
    case TarvikChangeStatus::modified:
      return "수정됨";
    case TarvikChangeStatus::added:
      return "추가됨";
    case TarvikChangeStatus::deleted:
      return "삭제됨";
    case TarvikChangeStatus::untracked:
      return "추적 안 함";
    case TarvikChangeStatus::conflicted:
      return "충돌";
  }
  return std::nullopt;
}

TarvikChangeStatus changeStatusOf(GitChangeKind kind) {
  switch (kind) {
    case GitChangeKind::modified:
      return TarvikChangeStatus::modified;
    case GitChangeKind::added:
      return TarvikChangeStatus::added;
    case GitChangeKind::deleted:
      return TarvikChangeStatus::deleted;
    case GitChangeKind::untracked:
      return TarvikChangeStatus::untracked;
    case GitChangeKind::conflicted:
      return TarvikChangeStatus::conflicted;
  }
  return TarvikChangeStatus::none;
}

ChangeBadges changeBadgesOf(const GitStatus& status) {
  ChangeBadges out;
  const auto* changes = std::get_if<GitStatusChanges>(&status);
  if (changes == nullptr) return out;
  auto& [statuses, folders] = out;
  for (const auto& entry : changes->entries) {
    statuses[entry.path] = changeStatusOf(entry.kind);
    // Ancestors from the nearest outward; a "/" at the very start does not cut.
    for (auto cut = entry.path.rfind('/'); cut != std::string::npos && cut > 0; cut = entry.path.rfind('/', cut - 1)) {
      if (!folders.insert(entry.path.substr(0, cut)).second) break;
    }
  }
  return out;
}

CoreBadgeStyle compactChangeBadgeStyle() {
  return CoreBadgeStyle{.borderRadius = CoreBorderRadius::circular(4),
                        .height = 18,
                        .textStyle = CoreTextStyle{.fontSize = 11}};
}

engine::WidgetRef TarvikChangeStatusBadge::build(engine::BuildContext&) const {
  const bool dot = props.status == TarvikChangeStatus::none;
  if (dot && !props.containsChanges) return engine::SizedBox({.width = 0, .height = 0});
  const BadgeLook look = lookOf(props.status);
  CoreBadgeStyle colours{.backgroundColor = CoreColor(look.background), .foregroundColor = CoreColor(look.foreground)};
  const CoreBadgeStyle style = props.style ? props.style->merge(colours) : colours;
  const std::string label = dot ? std::string("변경 포함") : *labelOf(props.status);
  return engine::Semantics(
      {.properties = {.label = label},
       .container = true,
       .child = engine::ExcludeSemantics({.child = kit::Badge({.tone = CoreBadgeTone::neutral,
                                                                .form = CoreBadgeForm::label,
                                                                .size = CoreComponentSize::xs,
                                                                .label = engine::Text({.text = look.letter}),
                                                                .style = style})})});
}

}  // namespace tarvik
