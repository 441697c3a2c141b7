#include "app/design/components/util/kuvo_localizations.hpp"

#include <map>
#include <string>

namespace tarvik::kit {

namespace kuvo_localizations_tables {

constexpr KuvoLocalizationTexts kDefault{
    .dismissLabel = "Dismiss",
    .loadingLabel = "Loading",
    .selectEmpty = "No results",
    .bannerLabel = "Banner",
    .dividerSeparatorLabel = "Separator",
    .menubarLabel = "Menubar",
    .navigationLabel = "Navigation",
    .resizableDividerLabel = "Resize panels",
    .commandMove = "Navigate",
    .commandActivate = "Select",
    .commandDismiss = "Close",
    .dragAnnouncePickedUp = "Picked up.",
    .dragAnnounceEnteredTarget = "Over a drop target.",
    .dragAnnounceDropped = "Dropped.",
    .dragAnnounceCancelled = "Cancelled.",
    .colorPickerPlaceholder = "No colour picked",
    .colorPickerRecentTitle = "Recently used",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "Cancel",
    .buttonSave = "Save",
    .resizableDividerPositionPrefix = "Divider at ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kAr{
    .dismissLabel = "إغلاق",
    .loadingLabel = "جارٍ التحميل",
    .selectEmpty = "لا نتائج",
    .bannerLabel = "لافتة",
    .dividerSeparatorLabel = "فاصل",
    .menubarLabel = "شريط القوائم",
    .navigationLabel = "تنقل",
    .resizableDividerLabel = "تغيير حجم اللوحة",
    .commandMove = "التنقل",
    .commandActivate = "تحديد",
    .commandDismiss = "إغلاق",
    .dragAnnouncePickedUp = "تم الالتقاط.",
    .dragAnnounceEnteredTarget = "أنت فوق هدف الإسقاط.",
    .dragAnnounceDropped = "تم الإسقاط.",
    .dragAnnounceCancelled = "تم الإلغاء.",
    .colorPickerPlaceholder = "لم يتم اختيار لون",
    .colorPickerRecentTitle = "المستخدمة مؤخرًا",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "إلغاء",
    .buttonSave = "حفظ",
    .resizableDividerPositionPrefix = "موضع الخط الفاصل ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kDe{
    .dismissLabel = "Schließen",
    .loadingLabel = "Lädt",
    .selectEmpty = "Kein Ergebnis",
    .bannerLabel = "Banner",
    .dividerSeparatorLabel = "Trennlinie",
    .menubarLabel = "Menüleiste",
    .navigationLabel = "Navigation",
    .resizableDividerLabel = "Panelgröße ändern",
    .commandMove = "Navigieren",
    .commandActivate = "Auswählen",
    .commandDismiss = "Schließen",
    .dragAnnouncePickedUp = "Aufgenommen.",
    .dragAnnounceEnteredTarget = "Über Ziel.",
    .dragAnnounceDropped = "Abgelegt.",
    .dragAnnounceCancelled = "Abgebrochen.",
    .colorPickerPlaceholder = "Keine Farbe gewählt",
    .colorPickerRecentTitle = "Zuletzt verwendet",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "Abbrechen",
    .buttonSave = "Speichern",
    .resizableDividerPositionPrefix = "Teiler bei ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kEs{
    .dismissLabel = "Cerrar",
    .loadingLabel = "Cargando",
    .selectEmpty = "Sin resultados",
    .bannerLabel = "Banner",
    .dividerSeparatorLabel = "Separador",
    .menubarLabel = "Barra de menús",
    .navigationLabel = "Navegación",
    .resizableDividerLabel = "Ajustar panel",
    .commandMove = "Navegar",
    .commandActivate = "Seleccionar",
    .commandDismiss = "Cerrar",
    .dragAnnouncePickedUp = "Recogido.",
    .dragAnnounceEnteredTarget = "Sobre el objetivo de soltar.",
    .dragAnnounceDropped = "Soltado.",
    .dragAnnounceCancelled = "Cancelado.",
    .colorPickerPlaceholder = "Ningún color elegido",
    .colorPickerRecentTitle = "Usados recientemente",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "Cancelar",
    .buttonSave = "Guardar",
    .resizableDividerPositionPrefix = "Separador en ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kFr{
    .dismissLabel = "Fermer",
    .loadingLabel = "Chargement",
    .selectEmpty = "Aucun résultat",
    .bannerLabel = "Bannière",
    .dividerSeparatorLabel = "Séparateur",
    .menubarLabel = "Barre de menu",
    .navigationLabel = "Navigation",
    .resizableDividerLabel = "Redimensionner le panneau",
    .commandMove = "Naviguer",
    .commandActivate = "Sélectionner",
    .commandDismiss = "Fermer",
    .dragAnnouncePickedUp = "Saisi.",
    .dragAnnounceEnteredTarget = "Au-dessus de la cible de dépôt.",
    .dragAnnounceDropped = "Déposé.",
    .dragAnnounceCancelled = "Annulé.",
    .colorPickerPlaceholder = "Aucune couleur choisie",
    .colorPickerRecentTitle = "Utilisées récemment",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "Annuler",
    .buttonSave = "Enregistrer",
    .resizableDividerPositionPrefix = "Séparateur à ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kIt{
    .dismissLabel = "Chiudi",
    .loadingLabel = "Caricamento",
    .selectEmpty = "Nessun risultato",
    .bannerLabel = "Banner",
    .dividerSeparatorLabel = "Separatore",
    .menubarLabel = "Barra dei menu",
    .navigationLabel = "Navigazione",
    .resizableDividerLabel = "Ridimensiona pannello",
    .commandMove = "Naviga",
    .commandActivate = "Seleziona",
    .commandDismiss = "Chiudi",
    .dragAnnouncePickedUp = "Afferrato.",
    .dragAnnounceEnteredTarget = "Sopra destinazione.",
    .dragAnnounceDropped = "Rilasciato.",
    .dragAnnounceCancelled = "Annullato.",
    .colorPickerPlaceholder = "Nessun colore scelto",
    .colorPickerRecentTitle = "Usati di recente",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "Annulla",
    .buttonSave = "Salva",
    .resizableDividerPositionPrefix = "Divider ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kJa{
    .dismissLabel = "閉じる",
    .loadingLabel = "読み込み中",
    .selectEmpty = "結果なし",
    .bannerLabel = "バナー",
    .dividerSeparatorLabel = "区切り線",
    .menubarLabel = "メニューバー",
    .navigationLabel = "ナビゲーション",
    .resizableDividerLabel = "パネルサイズ調整",
    .commandMove = "移動",
    .commandActivate = "選択",
    .commandDismiss = "閉じる",
    .dragAnnouncePickedUp = "持ち上げました。",
    .dragAnnounceEnteredTarget = "ドロップ対象に入りました。",
    .dragAnnounceDropped = "ドロップしました。",
    .dragAnnounceCancelled = "キャンセルしました。",
    .colorPickerPlaceholder = "色が選択されていません",
    .colorPickerRecentTitle = "最近使用した色",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "キャンセル",
    .buttonSave = "保存",
    .resizableDividerPositionPrefix = "分割線 ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kKo{
    .dismissLabel = "닫기",
    .loadingLabel = "로딩 중",
    .selectEmpty = "검색 결과가 없어요",
    .bannerLabel = "배너",
    .dividerSeparatorLabel = "구분선",
    .menubarLabel = "메뉴 막대",
    .navigationLabel = "탐색",
    .resizableDividerLabel = "패널 크기 조절",
    .commandMove = "이동",
    .commandActivate = "선택",
    .commandDismiss = "닫기",
    .dragAnnouncePickedUp = "집었어요.",
    .dragAnnounceEnteredTarget = "드롭 대상 위예요.",
    .dragAnnounceDropped = "놓았어요.",
    .dragAnnounceCancelled = "취소했어요.",
    .colorPickerPlaceholder = "고른 색이 없어요",
    .colorPickerRecentTitle = "최근 사용",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "취소",
    .buttonSave = "저장",
    .resizableDividerPositionPrefix = "분할선 ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kPt{
    .dismissLabel = "Fechar",
    .loadingLabel = "Carregando",
    .selectEmpty = "Sem resultados",
    .bannerLabel = "Banner",
    .dividerSeparatorLabel = "Separador",
    .menubarLabel = "Barra de menus",
    .navigationLabel = "Navegação",
    .resizableDividerLabel = "Redimensionar painel",
    .commandMove = "Navegar",
    .commandActivate = "Selecionar",
    .commandDismiss = "Fechar",
    .dragAnnouncePickedUp = "Item pego.",
    .dragAnnounceEnteredTarget = "Em cima do destino de soltar.",
    .dragAnnounceDropped = "Solto.",
    .dragAnnounceCancelled = "Cancelado.",
    .colorPickerPlaceholder = "Nenhuma cor escolhida",
    .colorPickerRecentTitle = "Usadas recentemente",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "Cancelar",
    .buttonSave = "Salvar",
    .resizableDividerPositionPrefix = "Divisor em ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kRu{
    .dismissLabel = "Закрыть",
    .loadingLabel = "Загрузка",
    .selectEmpty = "Нет результатов",
    .bannerLabel = "Баннер",
    .dividerSeparatorLabel = "Разделитель",
    .menubarLabel = "Строка меню",
    .navigationLabel = "Навигация",
    .resizableDividerLabel = "Изменить размер панели",
    .commandMove = "Навигация",
    .commandActivate = "Выбрать",
    .commandDismiss = "Закрыть",
    .dragAnnouncePickedUp = "Захвачено.",
    .dragAnnounceEnteredTarget = "На области для сброса.",
    .dragAnnounceDropped = "Отпущено.",
    .dragAnnounceCancelled = "Отменено.",
    .colorPickerPlaceholder = "Цвет не выбран",
    .colorPickerRecentTitle = "Недавние",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "Отмена",
    .buttonSave = "Сохранить",
    .resizableDividerPositionPrefix = "Разделитель ",
    .resizableDividerPositionSuffix = "%",
};

constexpr KuvoLocalizationTexts kZhHans{
    .dismissLabel = "关闭",
    .loadingLabel = "加载中",
    .selectEmpty = "无结果",
    .bannerLabel = "横幅",
    .dividerSeparatorLabel = "分隔线",
    .menubarLabel = "菜单栏",
    .navigationLabel = "导航",
    .resizableDividerLabel = "调整面板大小",
    .commandMove = "导航",
    .commandActivate = "选择",
    .commandDismiss = "关闭",
    .dragAnnouncePickedUp = "已拾取。",
    .dragAnnounceEnteredTarget = "在可放置目标上。",
    .dragAnnounceDropped = "已放下。",
    .dragAnnounceCancelled = "已取消。",
    .colorPickerPlaceholder = "未选择颜色",
    .colorPickerRecentTitle = "最近使用",
    .colorPickerTabRGB = "RGB",
    .colorPickerTabHSV = "HSV",
    .colorPickerTabHSL = "HSL",
    .buttonCancel = "取消",
    .buttonSave = "保存",
    .resizableDividerPositionPrefix = "分割线 ",
    .resizableDividerPositionSuffix = "%",
};

}  // namespace kuvo_localizations_tables

DefaultKuvoLocalizations::DefaultKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kDefault) {}
ArKuvoLocalizations::ArKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kAr) {}
DeKuvoLocalizations::DeKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kDe) {}
EsKuvoLocalizations::EsKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kEs) {}
FrKuvoLocalizations::FrKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kFr) {}
ItKuvoLocalizations::ItKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kIt) {}
JaKuvoLocalizations::JaKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kJa) {}
KoKuvoLocalizations::KoKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kKo) {}
PtKuvoLocalizations::PtKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kPt) {}
RuKuvoLocalizations::RuKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kRu) {}
ZhHansKuvoLocalizations::ZhHansKuvoLocalizations() : KuvoLocalizationsTable(kuvo_localizations_tables::kZhHans) {}

const KuvoLocalizations& kuvoLocalizationsFor(const engine::Locale& locale) {
  // Script and region play no part: every Chinese locale reads the simplified table and
  // every Portuguese one the single Portuguese table.
  static const std::map<std::string, const KuvoLocalizations*, std::less<>> byLanguage = [] {
    static const ArKuvoLocalizations ar;
    static const DeKuvoLocalizations de;
    static const EsKuvoLocalizations es;
    static const FrKuvoLocalizations fr;
    static const ItKuvoLocalizations it;
    static const JaKuvoLocalizations ja;
    static const KoKuvoLocalizations ko;
    static const PtKuvoLocalizations pt;
    static const RuKuvoLocalizations ru;
    static const ZhHansKuvoLocalizations zh;
    return std::map<std::string, const KuvoLocalizations*, std::less<>>{
        {"ar", &ar}, {"de", &de}, {"es", &es}, {"fr", &fr}, {"it", &it},
        {"ja", &ja}, {"ko", &ko}, {"pt", &pt}, {"ru", &ru}, {"zh", &zh}};
  }();
  auto it = byLanguage.find(locale.languageCode());
  return it == byLanguage.end() ? defaultKuvoLocalizations() : *it->second;
}

const KuvoLocalizations& defaultKuvoLocalizations() {
  static const DefaultKuvoLocalizations english;
  return english;
}

}  // namespace tarvik::kit
