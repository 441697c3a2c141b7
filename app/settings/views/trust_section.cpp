#include "app/settings/views/trust_section.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/layout/card.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/settings/views/settings_section.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/workspace/repository_resolver.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace tarvik {

namespace trust_section_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;
using kit::Theme;

engine::Color trustSectionColor(BuildContext& context, const CoreColor& color) {
  return kit::CoreColorToToolkit::toValue(Theme::of(context).colorScheme().resolve(color));
}



/// One stored decision with its action. Rows are keyed by the record's key text, so a
/// row's busy flag and error follow its repository across reloads.
class TrustRow final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    WorkspaceTrustRecord record;
    WorkspaceTrustStore store;
  };
  explicit TrustRow(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class TrustRowState final : public engine::State<TrustRow> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.trust.row");
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& record = widget().props.record;
    const auto& theme = Theme::of(context);
    const auto& scheme = theme.colorScheme();
    const bool trusted = record.state == WorkspaceTrust::trusted;

    engine::TextStyle mono = views::tarvikFontStyle(views::kTarvikGeistMono);
    mono.fontSize = 12;
    mono.height = 1.5;
    mono.color = trustSectionColor(context, scheme.onSurface());
    WidgetList items{engine::Text({.text = displayRepositoryPath(record.path), .style = mono})};
    if (record.remote) {
      items.push_back(engine::Text({.text = displayRemoteUrl(*record.remote),
                                    .style = settingsThemedText(context, theme.typography().bodySmall, scheme.onSurfaceVariant())}));
    }
    engine::TextStyle status = settingsThemedText(context, theme.typography().bodySmall,
                                                trusted ? scheme.success() : scheme.warning());
    status.fontWeight = engine::FontWeight::w600;
    const engine::TextStyle muted = settingsThemedText(context, theme.typography().bodySmall, scheme.onSurfaceVariant());
    items.push_back(engine::RichText(
        {.text = engine::TextSpan{.children = {engine::TextSpan{.text = trusted ? "신뢰함" : "제한 모드", .style = status},
                                               engine::TextSpan{.text = "  " + std::string(trustReasonLabel(record.reason)) +
                                                                        " · " + formatTrustDate(record.at),
                                                                .style = muted}}}}));
    const std::string suffix = record.key;
    items.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = kit::Button({.key = engine::ValueKey((trusted ? "tarvik.settings.trust.revoke." : "tarvik.settings.trust.trust.") + suffix),
                               .child = engine::Text(trusted ? "신뢰 해제" : "신뢰하기"),
                               .onPressed = busy_ ? std::function<void()>{}
                                                  : std::function<void()>([this, trusted] {
                                                      if (trusted) {
                                                        change(WorkspaceTrust::untrusted);
                                                      } else {
                                                        askAndTrust();
                                                      }
                                                    }),
                               .enabled = !busy_,
                               .variant = CoreButtonVariant::outline,
                               .size = CoreComponentSize::sm})}));
    if (error_) {
      items.push_back(engine::Text({.key = engine::ValueKey("tarvik.settings.trust.error." + suffix),
                                    .text = *error_,
                                    .style = settingsThemedText(context, theme.typography().bodySmall, scheme.error())}));
    }
    return settingsFilledCard(engine::ValueKey("tarvik.settings.trust.row." + suffix), std::move(items), 8);
  }

 private:
  void askAndTrust() {
    if (busy_) return;
    const auto& record = widget().props.record;
    tasks_->spawn([](platform::WeakPtr<TrustRowState> alive, std::string path,
                     std::optional<std::string> remote) -> awaitable<void> {
      if (!alive || !alive->mounted()) co_return;
      // Named: g++ 12 destroys a braced temporary inside a co_await expression twice.
      WorkspaceTrustDialogOptions options{.allowRestrict = false,
                                          .restrictedNote = std::nullopt,
                                          .title = "이 저장소를 다시 신뢰할까요?",
                                          .trustLabel = "신뢰하기"};
      const auto answer =
          co_await showWorkspaceTrustDialog(alive->context(), std::move(path), std::move(remote), std::move(options));
      if (answer == WorkspaceTrust::trusted && alive && alive->mounted()) alive->change(WorkspaceTrust::trusted);
    }(weak_.weak(), record.path, record.remote));
  }

  void change(WorkspaceTrust state) {
    if (busy_) return;
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    const auto& record = widget().props.record;
    tasks_->spawn([](platform::WeakPtr<TrustRowState> alive, WorkspaceTrustStore store, RepositoryKey key,
                     WorkspaceTrust state) -> awaitable<void> {
      std::optional<std::string> error;
      try {
        // A change under way still writes its record when the row goes; only the row's own
        // updates stop.
        co_await platform::runUncancellable(store.record(std::move(key), state, TrustReason::settings));
      } catch (const platform::StateError& failure) {
        error = "저장하지 못했어요. " + failure.message();
      } catch (const std::exception& failure) {
        error = "저장하지 못했어요. " + std::string(failure.what());
      }
      if (!alive || !alive->mounted()) co_return;
      alive->setState([&] {
        alive->error_ = std::move(error);
        alive->busy_ = false;
      });
    }(weak_.weak(), widget().props.store, RepositoryKey{.value = record.key, .path = record.path}, state));
  }

  bool busy_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TrustRowState> weak_{this};
};

std::unique_ptr<engine::StateBase> TrustRow::createState() const { return std::make_unique<TrustRowState>(); }

}  // namespace trust_section_detail

std::string formatTrustDate(WorkspaceTrustRecord::Instant at) {
  const std::time_t seconds =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count());
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return text;
}

class WorkspaceTrustSectionState final : public engine::State<WorkspaceTrustSection> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.trust");
    revision_ = WorkspaceTrustStore::revision().addListener([this] {
      if (mounted()) reload();
    });
    reload();
  }

  void dispose() override {
    revision_ = {};
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    using namespace trust_section_detail;
    const auto& theme = Theme::of(context);
    const auto muted = settingsThemedText(context, theme.typography().bodyMedium, theme.colorScheme().onSurfaceVariant());
    WidgetList children;
    if (!records_ && !failed_) {
      children.push_back(engine::Text({.text = "신뢰 목록을 불러오는 중…", .style = muted}));
    } else if (failed_) {
      children.push_back(engine::Text({.text = "신뢰 목록을 불러오지 못했어요. 다시 시도해 주세요.", .style = muted}));
      children.push_back(engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = kit::Button({.key = engine::ValueKey(std::string("tarvik.settings.trust.reload")),
                                 .child = engine::Text("다시 불러오기"),
                                 .onPressed = [this] { reload(); },
                                 .variant = CoreButtonVariant::outline,
                                 .size = CoreComponentSize::sm})}));
    } else if (records_->empty()) {
      children.push_back(settingsFilledCard(
          engine::ValueKey(std::string("tarvik.settings.trust.empty")),
          {engine::Text({.text = "아직 신뢰 여부를 정한 저장소가 없어요. 저장소를 처음 복제하거나 열 때, 그리고 에이전트를 "
                                 "처음 돌릴 때 물어봐요.",
                         .style = muted})},
          8));
    } else {
      for (const WorkspaceTrustRecord& record : *records_) {
        children.push_back(TrustRow({.key = engine::ValueKey("tarvik.settings.trust.row-state." + record.key),
                                     .record = record,
                                     .store = widget().props.store}));
      }
    }
    return SettingsSectionFrame(
        {.title = "저장소 신뢰",
         .description = "신뢰한 저장소에서는 에이전트가 확인 없이 파일을 고치고 명령을 실행해요. 신뢰하지 않은 저장소는 "
                        "읽기 전용 제한 모드로만 실행하고, 저장소가 담고 온 훅 · MCP 서버 · 프로젝트 설정은 읽지 않아요.",
         .shellLook = false,
         .children = std::move(children)});
  }

 private:
  void reload() {
    const int generation = ++generation_;
    tasks_->spawn([](platform::WeakPtr<WorkspaceTrustSectionState> alive, WorkspaceTrustStore store,
                     int generation) -> awaitable<void> {
      std::optional<std::vector<WorkspaceTrustRecord>> records;
      try {
        records = co_await store.records();
      } catch (const std::exception&) {
        records.reset();
      }
      if (!alive || !alive->mounted() || alive->generation_ != generation) co_return;
      alive->setState([&] {
        alive->failed_ = !records.has_value();
        if (records) alive->records_ = std::move(records);
      });
    }(weak_.weak(), widget().props.store, generation));
  }

  std::optional<std::vector<WorkspaceTrustRecord>> records_;
  bool failed_ = false;
  int generation_ = 0;
  platform::Subscription revision_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<WorkspaceTrustSectionState> weak_{this};
};

std::unique_ptr<engine::StateBase> WorkspaceTrustSection::createState() const {
  return std::make_unique<WorkspaceTrustSectionState>();
}

}  // namespace tarvik
