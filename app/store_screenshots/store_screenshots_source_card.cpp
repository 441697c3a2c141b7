#include "app/store_screenshots/store_screenshots_source_card.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/store_screenshots/store_screenshots_step_title.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace tarvik {

namespace {

namespace fs = std::filesystem;
using engine::WidgetRef;
using Draft = StoreScreenshotsDraft;

WidgetRef sourceGrey(std::string text, double size = 13) {
  return renewalText(std::move(text), {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = size});
}

WidgetRef sourceTone(std::string text, engine::Color color, double size) {
  return renewalText(std::move(text), {.color = color, .maxLines = std::nullopt, .size = size});
}

void sourceSetDraft(StoreScreenshotsController* controller, Draft::Change change) {
  controller->updateDraft([change](const Draft& d) { return d.copyWith(change); });
}

WidgetRef sourceThumbnail(const std::string& folder, const std::string& name) {
  const auto path = (fs::path(folder) / name).string();
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  const long long modified =
      error ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(written.time_since_epoch()).count();
  auto stem = fs::path(name).stem().string();
  return engine::Column(
      {.key = engine::ValueKey("store.captured." + name),
       .mainAxisSize = engine::MainAxisSize::min,
       .spacing = 4,
       .children = {engine::Container(
                        {.width = 72,
                         .height = 128,
                         .decoration = engine::BoxDecoration{.color = RenewalTokens::frameBackground,
                                                             .border = engine::Border::all(RenewalTokens::separator, 1),
                                                             .borderRadius = engine::BorderRadius::circular(8)},
                         .child = engine::ClipRRect(
                             {.borderRadius = engine::BorderRadius::circular(8),
                              .child = engine::ImageView({.key = engine::ValueKey(std::to_string(modified)),
                                                          .source = engine::ImageSource::file(path),
                                                          .fit = engine::BoxFit::contain})})}),
                    engine::SizedBox({.width = 96,
                                      .child = renewalText(stem, {.color = RenewalTokens::secondaryText,
                                                                  .maxLines = 1,
                                                                  .size = 11,
                                                                  .textAlign = engine::TextAlign::center})})}});
}

WidgetRef simulatorSource(StoreScreenshotsController* controller, const std::string& workspacePath,
                          const std::function<void(std::string)>& openExternally) {
  auto& capture = controller->capture();
  const auto& draft = controller->draft().value();
  engine::WidgetList parts{sourceGrey(
      "시뮬레이터 · 에뮬레이터에서 화면을 넘기며 「찍기」를 누르세요. iOS 는 상태바를 9:41 · 배터리 100% 로 맞춰 찍고, "
      "「촬영 끝」을 누르면 되돌려요.")};
  if (capture.devices().empty()) {
    parts.push_back(sourceGrey(capture.loadingDevices()
                                   ? "기기를 찾고 있어요…"
                                   : "찍을 수 있는 기기가 없어요. Xcode 시뮬레이터나 Android 에뮬레이터를 띄운 뒤 「기기 새로고침」을 "
                                     "눌러 주세요."));
  } else {
    engine::WidgetList devices;
    for (const auto& device : capture.devices()) {
      const auto id = simulatorDeviceId(device);
      std::function<void()> select;
      if (!capture.capturing()) {
        select = [controller, device] {
          controller->capture().selectDevice(device);
          auto kind = ScreenKind::phone;
          if (const auto* simulator = std::get_if<IosSimulator>(&device); simulator && simulator->name.find("iPad") != std::string::npos) {
            kind = ScreenKind::tablet;
          }
          sourceSetDraft(controller, {.captureKind = kind});
        };
      }
      devices.push_back(renewalButton(simulatorDeviceLabel(device), select,
                                      {.height = 32, .key = engine::ValueKey("store.device." + id),
                                       .primary = capture.selectedDeviceId() == id}));
    }
    parts.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(devices)}));
  }
  for (const auto& problem : capture.problems()) parts.push_back(sourceTone(problem, RenewalTokens::attentionTone, 12));

  engine::WidgetList kinds{sourceGrey("종류")};
  for (const auto kind : kScreenKinds) {
    kinds.push_back(renewalButton(std::string(screenKindLabel(kind)),
                                  [controller, kind] { sourceSetDraft(controller, {.captureKind = kind}); },
                                  {.height = 32,
                                   .key = engine::ValueKey("store.kind." + std::string(screenKindFileWord(kind))),
                                   .primary = draft.captureKind() == kind}));
  }
  parts.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                .children = std::move(kinds)}));

  const bool canCapture = !capture.capturing() && capture.selectedDevice().has_value();
  std::function<void()> shoot;
  if (canCapture) {
    shoot = [controller, workspacePath] {
      const auto kind = controller->draft().value().captureKind();
      controller->start(controller->capture().capture(kind, workspacePath));
    };
  }
  std::function<void()> finish;
  if (capture.statusBarOverridden()) {
    finish = [controller] { controller->start(controller->capture().finish()); };
  }
  std::function<void()> refresh;
  if (!capture.loadingDevices()) {
    refresh = [controller] { controller->start(controller->capture().refreshDevices()); };
  }
  parts.push_back(engine::Wrap(
      {.spacing = 8,
       .runSpacing = 8,
       .children = {renewalButton(capture.capturing() ? "찍는 중…" : "찍기", shoot,
                                  {.height = 32, .key = engine::ValueKey("store.capture"), .primary = canCapture}),
                    renewalButton("촬영 끝", finish, {.height = 32, .key = engine::ValueKey("store.finishCapture")}),
                    renewalButton("기기 새로고침", refresh,
                                  {.height = 32, .key = engine::ValueKey("store.refreshDevices"), .quiet = true})}}));
  if (capture.error()) parts.push_back(sourceTone(*capture.error(), RenewalTokens::dangerTone, 13));
  if (capture.notice()) parts.push_back(sourceTone(*capture.notice(), RenewalTokens::attentionTone, 13));

  const auto folder = (fs::path(workspacePath) / "store-assets" / "screens").string();
  std::function<void()> openFolder;
  if (!capture.captures().empty() && openExternally) {
    openFolder = [openExternally, folder] { openExternally("file://" + folder); };
  }
  parts.push_back(engine::Wrap(
      {.spacing = 8,
       .runSpacing = 4,
       .crossAxisAlignment = engine::WrapCrossAlignment::center,
       .children = {sourceGrey("저장 위치 store-assets/screens · " + std::to_string(capture.captures().size()) + "장", 12),
                    renewalButton("폴더 열기", openFolder,
                                  {.height = 28, .key = engine::ValueKey("store.openCaptures"), .quiet = true}),
                    renewalButton("새로고침", [controller, workspacePath] { controller->capture().refreshCaptures(workspacePath); },
                                  {.height = 28, .key = engine::ValueKey("store.refreshCaptures"), .quiet = true})}}));
  if (!capture.captures().empty()) {
    engine::WidgetList thumbnails;
    for (const auto& name : capture.captures()) thumbnails.push_back(sourceThumbnail(folder, name));
    parts.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(thumbnails)}));
  }
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 12, .children = std::move(parts)});
}

/// The images of the chosen folder, listed once per folder off the loop; a line of its own
/// so that the rest of the card never waits for the disk.
class StoreFolderImagesLine final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string folder;
  };
  explicit StoreFolderImagesLine(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class StoreFolderImagesLineState final : public engine::State<StoreFolderImagesLine> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "store.folder");
    list();
  }
  void didUpdateWidget(const StoreFolderImagesLine& old) override {
    if (old.props.folder != widget().props.folder) list();
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    if (!images_) return engine::SizedBox({});
    return images_->empty() ? sourceTone("이 폴더에 PNG · JPG 화면이 없어요.", RenewalTokens::attentionTone, 12)
                            : sourceGrey(storeFolderSummary(*images_), 12);
  }

 private:
  void list() {
    images_.reset();
    const auto ticket = generation_.next();
    tasks_->spawn(
        [](platform::WeakPtr<StoreFolderImagesLineState> self, std::string folder, std::uint64_t ticket) -> awaitable<void> {
          auto work = [folder = std::move(folder)] { return storeFolderImages(folder); };
          std::vector<std::string> images = co_await platform::runOffLoop(std::move(work));
          if (!self || !self->generation_.isCurrent(ticket)) co_return;
          self->setState([&] { self->images_ = std::move(images); });
        }(weak_.weak(), widget().props.folder, ticket));
  }

  std::optional<std::vector<std::string>> images_;
  platform::Generation generation_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<StoreFolderImagesLineState> weak_{this};
};

std::unique_ptr<engine::StateBase> StoreFolderImagesLine::createState() const {
  return std::make_unique<StoreFolderImagesLineState>();
}

WidgetRef folderSource(StoreScreenshotsController* controller,
                       const std::function<awaitable<std::optional<std::string>>()>& pickFolder) {
  const auto& folderPath = controller->draft().value().folderPath();
  std::function<void()> pick;
  if (pickFolder) {
    pick = [controller, pickFolder] {
      controller->start(
          [](StoreScreenshotsController* c, std::function<awaitable<std::optional<std::string>>()> picker) -> awaitable<void> {
            auto picking = picker();
            auto chosen = co_await std::move(picking);
            if (chosen) sourceSetDraft(c, {.folderPath = *chosen});
          }(controller, pickFolder));
    };
  }
  engine::WidgetList parts{
      sourceGrey("이미 가진 PNG · JPG 화면 폴더를 고르세요. 이름이 01_phone_store.png 처럼 「순서_종류_설명」이면 종류(phone · "
                 "tablet · landscape)를 그대로 써요."),
      engine::Align({.alignment = engine::Alignment::centerLeft(),
                     .child = renewalButton(folderPath ? "다른 폴더 선택" : "폴더 선택", pick,
                                            {.height = 32, .key = engine::ValueKey("store.pickFolder"), .primary = !folderPath})})};
  if (folderPath) {
    parts.push_back(renewalText(*folderPath, {.maxLines = std::nullopt, .size = 13}));
    parts.push_back(StoreFolderImagesLine({.key = engine::ValueKey("store.folderImages"), .folder = *folderPath}));
  }
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 12, .children = std::move(parts)});
}

WidgetRef figmaSource(const std::function<void(std::string)>& openExternally) {
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 12,
       .children = {sourceGrey("Figma 프레임은 파일 사이에 자동으로 복사할 수 없어요. 키트를 열고 Inputs 페이지에 앱 화면 프레임을 "
                               "붙여넣은 뒤 만들기를 누르세요. 프레임 이름을 01_phone_store 처럼 지으면 종류를 더 정확히 알아봐요."),
                    engine::Align({.alignment = engine::Alignment::centerLeft(),
                                   .child = renewalButton(
                                       "Figma 키트 열기 — Inputs 페이지",
                                       [openExternally] {
                                         if (openExternally) openExternally(std::string(kStoreFigmaKitAddress));
                                       },
                                       {.height = 32, .key = engine::ValueKey("store.openKitInputs")})})}});
}

}  // namespace

std::vector<std::string> storeFolderImages(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    auto name = it->path().filename().string();
    auto lower = name;
    for (auto& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (lower.ends_with(".png") || lower.ends_with(".jpg") || lower.ends_with(".jpeg")) names.push_back(std::move(name));
  }
  if (error) return {};
  std::sort(names.begin(), names.end());
  return names;
}

std::string storeFolderSummary(const std::vector<std::string>& images) {
  std::string text = "화면 " + std::to_string(images.size()) + "장 · ";
  for (std::size_t i = 0; i < images.size() && i < 6; ++i) text += (i ? ", " : "") + images[i];
  if (images.size() >= 7) text += " …";
  return text;
}

WidgetRef StoreScreenshotsSourceCard::build(engine::BuildContext&) const {
  auto* controller = props.controller;
  auto props = this->props;
  return engine::ListenableBuilder(
      {.listenable = &controller->draft(), .builder = [controller, props](engine::BuildContext&, const WidgetRef&) {
         return engine::ListenableBuilder(
             {.listenable = &controller->capture(), .builder = [controller, props](engine::BuildContext&, const WidgetRef&) {
                const auto source = controller->draft().value().source();
                engine::WidgetList sources;
                for (const auto kind : kScreenSourceKinds) {
                  sources.push_back(renewalButton(
                      std::string(screenSourceKindLabel(kind)), [controller, kind] { sourceSetDraft(controller, {.source = kind}); },
                      {.height = 32,
                       .key = engine::ValueKey("store.source." + std::string(platform::EnumNames<ScreenSourceKind>::values[static_cast<std::size_t>(kind)])),
                       .primary = source == kind}));
                }
                WidgetRef body;
                switch (source) {
                  case ScreenSourceKind::simulator: body = simulatorSource(controller, props.workspacePath, props.openExternally); break;
                  case ScreenSourceKind::folder: body = folderSource(controller, props.pickFolder); break;
                  case ScreenSourceKind::figma: body = figmaSource(props.openExternally); break;
                }
                return renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                    .spacing = 12,
                                                    .children = {StoreScreenshotsStepTitle({.title = "② 화면"}),
                                                                 engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(sources)}),
                                                                 body}}),
                                    {.padding = engine::EdgeInsets::all(16)});
              }});
       }});
}

}  // namespace tarvik
