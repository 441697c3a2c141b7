#include "app/design/core/styles/core_dialog_style.hpp"

namespace tarvik {

CoreDialogStyle CoreDialogStyle::copyWith(const Changes& changes) const {
  CoreDialogStyle out = *this;
  out.actionsGapStyle = laterWins(actionsGapStyle, changes.actionsGapStyle);
  out.barrierColor = laterWins(barrierColor, changes.barrierColor);
  out.barrierOpacity = laterWins(barrierOpacity, changes.barrierOpacity);
  out.contentStyle = laterWins(contentStyle, changes.contentStyle);
  out.panelBorderRadius = laterWins(panelBorderRadius, changes.panelBorderRadius);
  out.panelBorderWidth = laterWins(panelBorderWidth, changes.panelBorderWidth);
  out.panelBoxShadow = laterWins(panelBoxShadow, changes.panelBoxShadow);
  out.panelMaxWidth = laterWins(panelMaxWidth, changes.panelMaxWidth);
  out.panelPadding = laterWins(panelPadding, changes.panelPadding);
  out.sectionGapStyle = laterWins(sectionGapStyle, changes.sectionGapStyle);
  out.titleStyle = laterWins(titleStyle, changes.titleStyle);
  return out;
}

}  // namespace tarvik
