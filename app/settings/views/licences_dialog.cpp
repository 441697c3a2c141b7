#include "app/settings/views/licences_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <variant>

namespace tarvik {

namespace licences_dialog_detail {

using engine::WidgetList;
using engine::WidgetRef;

struct Loading {};
struct Failed {};
using Loaded = std::variant<Loading, Failed, std::vector<TarvikLicenseEntry>>;

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

WidgetRef entryView(const TarvikLicenseEntry& entry) {
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 6,
                         .children = {engine::Text({.text = joined(entry.packages, ", "),
                                                    .style = views::tarvikSettingsText(14, std::nullopt,
                                                                                       engine::FontWeight::w700)}),
                                      kit::SelectableText({.text = joined(entry.paragraphs, "\n\n")})}});
}

}  // namespace licences_dialog_detail

class TarvikLicensesDialogState final : public engine::State<TarvikLicensesDialog> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.licenses");
    load();
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    using namespace licences_dialog_detail;
    const double height = engine::MediaQuery::sizeOf(context).height * 0.55;
    return kit::Dialog(
        {.key = engine::ValueKey(std::string("tarvik.settings.about.licenses.dialog")),
         .title = engine::Text("오픈 소스 라이선스"),
         .content = engine::SizedBox({.height = height, .child = content()}),
         .actions = engine::WidgetList{kit::Button({.key = engine::ValueKey(std::string("tarvik.settings.about.licenses.close")),
                                                    .child = engine::Text("닫기"),
                                                    .onPressed = widget().props.onClose,
                                                    .variant = CoreButtonVariant::secondary,
                                                    .size = CoreComponentSize::md})},
         .open = true,
         .onDismiss = widget().props.onClose,
         .style = CoreDialogStyle{.panelBorderRadius = CoreBorderRadius::circular(20), .panelMaxWidth = 760}});
  }

 private:
  engine::WidgetRef content() {
    using namespace licences_dialog_detail;
    if (std::holds_alternative<Loading>(loaded_)) {
      return engine::Center({.child = kit::Loading({.key = engine::ValueKey(std::string("tarvik.settings.about.licenses.loading"))})});
    }
    if (std::holds_alternative<Failed>(loaded_)) {
      return engine::Center({.child = engine::Column(
                                 {.mainAxisSize = engine::MainAxisSize::min,
                                  .spacing = 12,
                                  .children = {engine::Text({.text = "라이선스를 읽지 못했어요. 다시 시도해 주세요.",
                                                             .style = views::tarvikSettingsText(14)}),
                                               views::TarvikButton({.key = engine::ValueKey(std::string(
                                                                        "tarvik.settings.about.licenses.retry")),
                                                                    .label = "다시 읽기",
                                                                    .onPressed = [this] { retry(); },
                                                                    .primary = true})}})});
    }
    const auto& entries = std::get<std::vector<TarvikLicenseEntry>>(loaded_);
    if (entries.empty()) {
      return engine::Center({.child = engine::Text({.key = engine::ValueKey(std::string("tarvik.settings.about.licenses.empty")),
                                                    .text = "등록된 라이선스가 없어요.",
                                                    .style = views::tarvikSettingsText(14)})});
    }
    // The shipped file holds megabytes of text: only the entries in and near view are laid out.
    const int count = static_cast<int>(entries.size());
    return engine::ListView(
        {.key = engine::ValueKey(std::string("tarvik.settings.about.licenses.entries")),
         .itemCount = count,
         .itemBuilder = [this, count](engine::BuildContext&, int index) -> WidgetRef {
           const auto* shown = std::get_if<std::vector<TarvikLicenseEntry>>(&loaded_);
           if (!shown || index < 0 || index >= static_cast<int>(shown->size())) return engine::SizedBox::shrink();
           return engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 0, index + 1 < count ? 24.0 : 0.0),
                                   .child = entryView((*shown)[static_cast<std::size_t>(index)])});
         }});
  }

  void retry() {
    ++reload_;
    setState([this] { loaded_ = licences_dialog_detail::Loading{}; });
    load();
  }

  void load() {
    const int generation = ++generation_;
    loaded_ = licences_dialog_detail::Loading{};
    TarvikLicenseSource source = widget().props.source;
    tasks_->spawn(collect(weak_.weak(), generation, std::move(source)));
  }

  static awaitable<void> collect(platform::WeakPtr<TarvikLicensesDialogState> alive, int generation,
                                 TarvikLicenseSource source) {
    licences_dialog_detail::Loaded result = licences_dialog_detail::Failed{};
    try {
      if (source) result = co_await source();
      else result = std::vector<TarvikLicenseEntry>{};
    } catch (const std::exception&) {
      result = licences_dialog_detail::Failed{};
    }
    if (!alive || !alive->mounted() || alive->generation_ != generation) co_return;
    alive->setState([&] { alive->loaded_ = std::move(result); });
  }

  licences_dialog_detail::Loaded loaded_ = licences_dialog_detail::Loading{};
  int reload_ = 0;
  int generation_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TarvikLicensesDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> TarvikLicensesDialog::createState() const {
  return std::make_unique<TarvikLicensesDialogState>();
}

}  // namespace tarvik
