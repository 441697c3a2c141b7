#include "app/updater/update_app/tarvik_update_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/wrapped_text.hpp"
#include "app/updater/update_app/tarvik_update_service.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/overloaded.hpp"

#include <algorithm>
#include <any>
#include <limits>

namespace tarvik {

namespace update_dialog_detail {

using engine::WidgetList;
using engine::WidgetRef;

constexpr std::size_t kBriefLength = 240;
constexpr std::int64_t kMebibyte = 1'048'576;
constexpr std::int64_t kKibibyte = 1'024;

engine::Key viewKey(const char* name) { return engine::ValueKey(std::string(name)); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/// The byte length of the first `count` code points of `text` (all of it when shorter).
std::size_t prefixOfCodePoints(std::string_view text, std::size_t count, bool& cut) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    if (seen == count) {
      cut = true;
      return i;
    }
    ++seen;
  }
  cut = false;
  return text.size();
}

std::string mandatoryLine() { return "필수 업데이트입니다."; }

WidgetRef secondaryText(std::string text, engine::Key key = {}) {
  return kit::TextExtension(engine::Text({.key = std::move(key), .text = std::move(text)})).bodySmall().onSurfaceVariant();
}

WidgetRef progressBar(std::optional<double> value) {
  return kit::Progress({.key = viewKey("tarvik.update.progress"),
                        .value = value,
                        .size = CoreProgressSize::sm,
                        .tone = CoreProgressTone::primary});
}

awaitable<void> runOperation(std::shared_ptr<TarvikUpdateSession> session,
                             awaitable<void> (TarvikUpdateSession::*operation)()) {
  co_await ((*session).*operation)();
}

awaitable<void> openIgnoringFailures(TarvikUpdateDialog::AddressOpener open, std::string address) {
  try {
    if (open) co_await open(std::move(address));
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.update.dialog",
                            "nothing to show for it: the dialog's lines already name the download page");
  }
}

}  // namespace update_dialog_detail

std::string TarvikUpdateDialog::versionWithBuild(const std::string& version, std::optional<std::int64_t> buildNumber) {
  if (!buildNumber) return version;
  return version + " (빌드 " + std::to_string(*buildNumber) + ")";
}

std::string TarvikUpdateDialog::brief(std::string_view message) {
  using namespace update_dialog_detail;
  std::string flat;
  flat.reserve(message.size());
  bool pendingBlank = false;
  for (const char c : message) {
    if (isBlank(c)) {
      pendingBlank = !flat.empty();
      continue;
    }
    if (pendingBlank) flat += ' ';
    pendingBlank = false;
    flat += c;
  }
  bool cut = false;
  const std::size_t end = prefixOfCodePoints(flat, kBriefLength, cut);
  if (!cut) return flat;
  return flat.substr(0, end) + "…";
}

std::string TarvikUpdateDialog::formatBytes(std::int64_t bytes) {
  using namespace update_dialog_detail;
  if (bytes >= kMebibyte) {
    // Tenths of a mebibyte, halves upwards, without overflowing for any size.
    const std::int64_t whole = bytes / kMebibyte;
    const std::int64_t rest = bytes % kMebibyte;
    std::int64_t tenths = whole * 10 + (rest * 10 + kMebibyte / 2) / kMebibyte;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
  }
  if (bytes < kKibibyte) return std::to_string(bytes) + " B";
  return std::to_string((bytes + kKibibyte / 2) / kKibibyte) + " KB";
}

std::string TarvikUpdateDialog::downloadLine(std::int64_t received, std::int64_t total) {
  if (total <= 0) return formatBytes(received) + " 받음";
  std::int64_t percent = 0;
  if (received >= total) {
    percent = 100;
  } else if (received > 0) {
    percent = received <= std::numeric_limits<std::int64_t>::max() / 100 ? received * 100 / total
                                                                          : received / (total / 100);
  }
  percent = std::clamp<std::int64_t>(percent, 0, 100);
  return std::to_string(percent) + "% · " + formatBytes(received) + " / " + formatBytes(total);
}

TarvikUpdateDialogContent TarvikUpdateDialog::content(const TarvikUpdateStatus& status) {
  using namespace update_dialog_detail;
  using P = TarvikUpdateDialogContent::Progress;
  return std::visit(
      platform::Overloaded{
          [](const TarvikUpdateIdle&) { return TarvikUpdateDialogContent{"업데이트를 확인하는 중…", {}, P::indeterminate}; },
          [](const TarvikUpdateChecking&) {
            return TarvikUpdateDialogContent{"업데이트를 확인하는 중…", {}, P::indeterminate};
          },
          [](const TarvikUpdateUpToDate&) {
            return TarvikUpdateDialogContent{"최신 버전입니다", {"지금 쓰는 버전이 가장 새 버전입니다."}};
          },
          [](const TarvikUpdateAvailable& s) {
            TarvikUpdateDialogContent c{"새 버전을 사용할 수 있습니다", {"새 버전 " + versionWithBuild(s.version, s.buildNumber)}};
            if (s.mandatory) c.lines.push_back(mandatoryLine());
            return c;
          },
          [](const TarvikUpdateDownloading& s) {
            return TarvikUpdateDialogContent{"새 버전을 내려받는 중…", {downloadLine(s.received, s.total)}, P::determinate,
                                             s.fraction()};
          },
          [](const TarvikUpdateReady& s) {
            TarvikUpdateDialogContent c{"내려받기를 마쳤습니다",
                                        {"다시 시작하면 새 버전을 설치합니다. 저장하지 않은 문서는 먼저 저장하세요."}};
            if (s.mandatory) c.lines.push_back(mandatoryLine());
            return c;
          },
          [](const TarvikUpdateInstalling&) {
            return TarvikUpdateDialogContent{"설치를 시작했습니다", {"앱이 곧 종료되고 새 버전으로 다시 열립니다."}, P::indeterminate};
          },
          [](const TarvikUpdateFailed& s) {
            return TarvikUpdateDialogContent{
                s.interrupted ? "이전 업데이트 설치가 끝나지 않았습니다" : "업데이트에 문제가 생겼습니다",
                {"앱은 그대로 쓸 수 있습니다. 문제가 계속되면 다운로드 페이지에서 직접 받으세요.", brief(s.message)}};
          },
          [](const TarvikUpdateBlocked& s) {
            return TarvikUpdateDialogContent{"이 버전은 더 이상 지원되지 않습니다",
                                             {"계속 쓰려면 업데이트가 필요합니다 (새 버전 " + s.version + ")."}};
          },
          [](const TarvikUpdateFreshInstall& s) {
            return TarvikUpdateDialogContent{
                "새로 설치해야 하는 업데이트입니다",
                {"앱 안에서 바꿀 수 없는 업데이트입니다. 설치 파일을 새로 받아 설치하세요. (새 버전 " + s.version + ")"}};
          },
          [](const TarvikUpdateNotConfigured& s) {
            TarvikUpdateDialogContent c{"업데이트 서버가 아직 설정되지 않았습니다", {}};
            if (!s.missing.empty()) {
              std::string joined;
              for (const std::string& item : s.missing) {
                if (!joined.empty()) joined += " · ";
                joined += item;
              }
              c.lines.push_back("비어 있는 설정: " + joined);
            }
            c.lines.push_back(
                "이 빌드는 앱 안에서 새 버전을 확인할 수 없습니다. 새 버전은 다운로드 페이지에서 직접 받을 수 있습니다.");
            return c;
          },
      },
      status);
}

class TarvikUpdateDialogState final : public engine::State<TarvikUpdateDialog> {
 public:
  void initState() override {
    executor_ = context().binding().loop().executor();
    tasks_ = std::make_unique<platform::TaskSet>(executor_, "tarvik.update.dialog");
    tasks_->spawn(readSession(weak_.weak(), widget().props.openSession));
    tasks_->spawn(readLabel(weak_.weak(), widget().props.versionLabel));
  }

  void dispose() override {
    subscription_.cancel();
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    using namespace update_dialog_detail;
    const TarvikUpdateStatus status = session_ ? session_->status() : TarvikUpdateStatus(TarvikUpdateChecking{});
    const TarvikUpdateDialogContent shown = TarvikUpdateDialog::content(status);

    WidgetList statusChildren{kit::TextExtension(engine::Text(shown.title)).titleSmall()};
    for (const std::string& line : shown.lines) statusChildren.push_back(secondaryText(line));
    if (shown.progress == TarvikUpdateDialogContent::Progress::indeterminate) statusChildren.push_back(progressBar(std::nullopt));
    if (shown.progress == TarvikUpdateDialogContent::Progress::determinate) statusChildren.push_back(progressBar(shown.value));

    WidgetList body{secondaryText(versionLine(), viewKey("tarvik.update.version")),
                    engine::Semantics({.properties = {.liveRegion = true},
                                       .child = engine::Column({.key = viewKey("tarvik.update.status"),
                                                                .mainAxisSize = engine::MainAxisSize::min,
                                                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                .spacing = 6,
                                                                .children = std::move(statusChildren)})})};
    if (notice_) {
      body.push_back(kit::TextExtension(engine::Text({.key = viewKey("tarvik.update.notice"), .text = *notice_}))
                         .bodySmall()
                         .color(CoreColor(CoreColorToken::warning)));
    }

    return kit::Dialog({.key = viewKey("tarvik.update.dialog"),
                        .title = engine::Text("업데이트 확인"),
                        .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .spacing = 8,
                                                   .children = std::move(body)}),
                        .trailing = closeIcon(),
                        .actions = actions(status),
                        .open = true,
                        .onDismiss = [this] { close(); },
                        .style = CoreDialogStyle{.panelMaxWidth = 480}});
  }

 private:
  std::string versionLine() const {
    if (!labelRead_) return "현재 버전을 확인하는 중…";
    if (!label_) return "현재 버전을 읽을 수 없습니다";
    return "현재 버전 " + *label_;
  }

  engine::WidgetRef closeIcon() {
    using namespace update_dialog_detail;
    return kit::Tooltip(
        {.message = "닫기",
         .child = engine::Semantics(
             {.properties = {.label = std::string("닫기"), .button = true},
              .child = kit::Button({.key = viewKey("tarvik.update.close_icon"),
                                    .child = kit::Icon({.name = IconName{"lucide", "x"},
                                                        .style = CoreIconStyle{.size = 18,
                                                                               .color = CoreColor(CoreColorToken::onSurfaceVariant)}}),
                                    .onPressed = [this] { close(); },
                                    .variant = CoreButtonVariant::ghost,
                                    .size = CoreComponentSize::sm,
                                    .shape = CoreButtonShape::square})}),
         .position = CoreTooltipPosition::top});
  }

  engine::WidgetList actions(const TarvikUpdateStatus& status) {
    using namespace update_dialog_detail;
    const auto closeButton = [this](const char* label) -> engine::WidgetRef {
      return kit::Button({.key = viewKey("tarvik.update.close"),
                          .child = engine::Text(label),
                          .onPressed = [this] { close(); },
                          .variant = CoreButtonVariant::secondary,
                          .size = CoreComponentSize::sm,
                          .shape = CoreButtonShape::rectangle});
    };
    const auto primary = [](const char* label, const char* key, std::function<void()> action) -> engine::WidgetRef {
      return kit::Button({.key = viewKey(key),
                          .child = engine::Text(label),
                          .onPressed = std::move(action),
                          .variant = CoreButtonVariant::primary,
                          .size = CoreComponentSize::sm,
                          .shape = CoreButtonShape::rectangle});
    };
    const auto later = [](bool mandatory) { return mandatory ? "닫기" : "나중에"; };
    if (const auto* available = std::get_if<TarvikUpdateAvailable>(&status)) {
      return {closeButton(later(available->mandatory)),
              primary("내려받기", "tarvik.update.download", [this] { start(&TarvikUpdateSession::download); })};
    }
    if (std::holds_alternative<TarvikUpdateBlocked>(status)) {
      return {closeButton("닫기"),
              primary("내려받기", "tarvik.update.download", [this] { start(&TarvikUpdateSession::download); })};
    }
    if (const auto* ready = std::get_if<TarvikUpdateReady>(&status)) {
      return {closeButton(later(ready->mandatory)),
              primary("다시 시작해 설치", "tarvik.update.install", [this] { install(); })};
    }
    if (std::holds_alternative<TarvikUpdateFreshInstall>(status)) {
      return {closeButton("닫기"), primary("다운로드 페이지 열기", "tarvik.update.fresh_install",
                                           [this] { start(&TarvikUpdateSession::openFreshInstall); })};
    }
    if (const auto* failed = std::get_if<TarvikUpdateFailed>(&status)) {
      if (failed->retryable) {
        return {closeButton("닫기"), primary("다시 시도", "tarvik.update.retry", [this] {
                  if (notice_) setState([this] { notice_.reset(); });
                  start(&TarvikUpdateSession::check);
                })};
      }
      return {closeButton("닫기"),
              primary("다운로드 페이지 열기", "tarvik.update.download_page", [this] { openDownloadPage(); })};
    }
    if (std::holds_alternative<TarvikUpdateNotConfigured>(status)) {
      return {closeButton("닫기"),
              primary("다운로드 페이지 열기", "tarvik.update.download_page", [this] { openDownloadPage(); })};
    }
    return {closeButton("닫기")};
  }

  void close() {
    if (widget().props.onClose) widget().props.onClose();
  }

  /// Runs a session operation on the loop, outside the dialog: closing the dialog does not
  /// stop it.
  void start(awaitable<void> (TarvikUpdateSession::*operation)()) {
    if (!session_) return;
    session_->start(executor_, update_dialog_detail::runOperation(session_, operation));
  }

  void install() {
    if (!session_) return;
    const auto& props = widget().props;
    const int unsaved = props.unsavedDocuments ? props.unsavedDocuments() : 0;
    if (unsaved >= 1) {
      setNotice("저장하지 않은 문서가 " + std::to_string(unsaved) + "개 있습니다. 저장한 뒤 다시 시도하세요.");
      return;
    }
    const int running = props.runningSessions ? props.runningSessions() : 0;
    if (running >= 1) {
      setNotice("실행 중인 세션이 " + std::to_string(running) + "개 있습니다. 작업을 마친 뒤 다시 시도하세요.");
      return;
    }
    if (notice_) setState([this] { notice_.reset(); });
    start(&TarvikUpdateSession::install);
  }

  void setNotice(std::string text) {
    setState([&] { notice_ = std::move(text); });
  }

  void openDownloadPage() {
    // The open runs to its end even when the dialog closes over it.
    if (!tasks_) return;
    tasks_->spawn(platform::runUncancellable(
        update_dialog_detail::openIgnoringFailures(widget().props.openAddress, std::string(kTarvikDownloadPage))));
  }

  static awaitable<void> readSession(platform::WeakPtr<TarvikUpdateDialogState> self,
                                     TarvikUpdateDialog::SessionSource source) {
    if (!source) co_return;
    std::shared_ptr<TarvikUpdateSession> session = co_await source();
    if (!self || !self->mounted() || !session) co_return;
    self->subscription_ = session->addListener([raw = self.get()] {
      if (raw->mounted()) raw->setState([] {});
    });
    self->setState([&] { self->session_ = session; });
    // Every opening asks for a check; the session leaves a running or finished download alone.
    self->start(&TarvikUpdateSession::check);
  }

  static awaitable<void> readLabel(platform::WeakPtr<TarvikUpdateDialogState> self,
                                   TarvikUpdateDialog::LabelSource source) {
    std::optional<std::string> label;
    if (source) label = co_await source();
    if (!self || !self->mounted()) co_return;
    self->setState([&] {
      self->labelRead_ = true;
      self->label_ = std::move(label);
    });
  }

  boost::asio::any_io_executor executor_;
  std::shared_ptr<TarvikUpdateSession> session_;
  platform::Subscription subscription_;
  bool labelRead_ = false;
  std::optional<std::string> label_;
  std::optional<std::string> notice_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TarvikUpdateDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> TarvikUpdateDialog::createState() const {
  return std::make_unique<TarvikUpdateDialogState>();
}

awaitable<void> showTarvikUpdateDialog(engine::BuildContext& context, TarvikUpdateService& service,
                                       TarvikUpdateDialog::Counter unsavedDocuments, TarvikUpdateDialogOptions options) {
  TarvikUpdateService* s = &service;
  kit::DialogBuilder builder = [s, unsavedDocuments, running = options.runningSessionCount](engine::BuildContext&) {
    return engine::WidgetRef(engine::Builder({.builder = [s, unsavedDocuments, running](engine::BuildContext& inner) {
      return engine::WidgetRef(TarvikUpdateDialog({.openSession = [s] { return s->openSession(); },
                                                   .versionLabel = [s] { return s->currentVersionLabel(); },
                                                   .unsavedDocuments = unsavedDocuments,
                                                   .runningSessions = running,
                                                   .openAddress = s->externalUrlLauncher(),
                                                   .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); }}));
    }}));
  };
  const auto route = kit::showDialog(std::move(builder), context);
  co_await route->result<bool>();
}

}  // namespace tarvik
