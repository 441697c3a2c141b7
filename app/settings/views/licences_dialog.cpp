#include "app/settings/views/licences_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_terminal_section.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/clip.hpp"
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

/// One row of the list: an entry's title, or a piece of its text. An entry's text is cut
/// into pieces of at most `kLinesPerPiece` lines, so that a list row never lays out more
/// than a screenful: some shipped licence files run to megabytes, and laying one out whole
/// takes seconds.
struct Row {
  std::size_t entry = 0;
  bool title = false;
  std::string text;
  bool lastOfEntry = false;
};

constexpr int kLinesPerPiece = 40;

std::vector<Row> rowsOf(const std::vector<TarvikLicenseEntry>& entries) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    rows.push_back({.entry = i, .title = true, .text = joined(entries[i].packages, ", ")});
    const std::string body = joined(entries[i].paragraphs, "\n\n");
    std::size_t start = 0;
    while (start < body.size()) {
      // A piece ends before the newline after its last line and the next starts after it,
      // so that the pieces, one below the other, read as the one text.
      std::size_t stop = body.size();
      int lines = 0;
      for (std::size_t at = start;;) {
        const std::size_t newline = body.find('\n', at);
        if (newline == std::string::npos) break;
        if (++lines == kLinesPerPiece) {
          stop = newline;
          break;
        }
        at = newline + 1;
      }
      rows.push_back({.entry = i, .text = body.substr(start, stop - start)});
      start = stop == body.size() ? stop : stop + 1;
    }
    rows.back().lastOfEntry = true;
  }
  return rows;
}

WidgetRef rowView(const Row& row) {
  if (row.title) {
    return engine::Padding(
        {.padding = engine::EdgeInsets::only(0, 0, 0, row.lastOfEntry ? 0.0 : 6.0),
         .child = engine::Text({.text = row.text,
                                .style = views::tarvikSettingsText(14, std::nullopt, engine::FontWeight::w700)})});
  }
  return kit::SelectableText({.text = row.text});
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
    using licences_dialog_detail::Row;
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
    const int count = static_cast<int>(rows_.size());
    return engine::ClipRect({.child = engine::ListView(
        {.key = engine::ValueKey(std::string("tarvik.settings.about.licenses.entries")),
         .itemCount = count,
         .itemBuilder = [this, count](engine::BuildContext&, int index) -> WidgetRef {
           if (index < 0 || index >= static_cast<int>(rows_.size())) return engine::SizedBox::shrink();
           const Row& row = rows_[static_cast<std::size_t>(index)];
           return engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 0, row.lastOfEntry && index + 1 < count ? 24.0 : 0.0),
                                   .child = rowView(row)});
         }})});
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
    alive->setState([&] {
      const auto* entries = std::get_if<std::vector<TarvikLicenseEntry>>(&result);
      alive->rows_ = entries ? licences_dialog_detail::rowsOf(*entries) : std::vector<licences_dialog_detail::Row>{};
      alive->loaded_ = std::move(result);
    });
  }

  licences_dialog_detail::Loaded loaded_ = licences_dialog_detail::Loading{};
  std::vector<licences_dialog_detail::Row> rows_;
  int reload_ = 0;
  int generation_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TarvikLicensesDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> TarvikLicensesDialog::createState() const {
  return std::make_unique<TarvikLicensesDialogState>();
}

}  // namespace tarvik
