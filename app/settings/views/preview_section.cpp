#include "app/settings/views/preview_section.hpp"

#include "app/views/tarvik_editor_preview_section.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {

class PreviewSectionState final : public engine::State<PreviewSection> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.preview");
    tasks_->spawn(readBack(weak_.weak(), widget().props.store));
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    return views::TarvikEditorPreviewSection(
        {.reflectOnSave = timing_ == PreviewReflectTiming::onSave,
         .onReflectOnSaveChanged =
             [this](bool onSave) {
               save([onSave](const PreviewSettingsStore& s) {
                 return s.setReflectTiming(onSave ? PreviewReflectTiming::onSave : PreviewReflectTiming::manual);
               });
             },
         .keepLastGood = display_.keepLastGood,
         .onKeepLastGoodChanged = [this](bool v) { save([v](const PreviewSettingsStore& s) { return s.setKeepLastGood(v); }); },
         .showAgentFiles = display_.showAgentFiles,
         .onShowAgentFilesChanged =
             [this](bool v) { save([v](const PreviewSettingsStore& s) { return s.setShowAgentFiles(v); }); },
         .enabled = !busy_,
         .hint = std::string(PreviewSettingsStore::kManualReflectHint),
         .error = error_});
  }

 private:
  using Write = std::function<awaitable<void>(const PreviewSettingsStore&)>;

  static awaitable<void> readBack(platform::WeakPtr<PreviewSectionState> alive, PreviewSettingsStore store) {
    const PreviewReflectTiming timing = co_await store.reflectTiming();
    const PreviewDisplayPreferences display = co_await store.displayPreferences();
    if (!alive || !alive->mounted()) co_return;
    alive->setState([&] {
      alive->timing_ = timing;
      alive->display_ = display;
      alive->busy_ = false;
    });
  }

  void save(Write write) {
    if (busy_) return;
    setState([this] {
      busy_ = true;
      error_.reset();
    });
    tasks_->spawn(saveSteps(weak_.weak(), widget().props.store, widget().props.onPreviewChanged, std::move(write)));
  }

  static awaitable<void> saveSteps(platform::WeakPtr<PreviewSectionState> alive, PreviewSettingsStore store,
                                   std::function<void()> onPreviewChanged, Write write) {
    bool failed = false;
    try {
      co_await write(store);
      if (onPreviewChanged) onPreviewChanged();
      const PreviewReflectTiming timing = co_await store.reflectTiming();
      const PreviewDisplayPreferences display = co_await store.displayPreferences();
      if (alive && alive->mounted()) {
        alive->setState([&] {
          alive->timing_ = timing;
          alive->display_ = display;
        });
      }
    } catch (const std::exception&) {
      failed = true;
    }
    if (!alive || !alive->mounted()) co_return;
    alive->setState([&] {
      if (failed) alive->error_ = std::string(PreviewSection::kSaveError);
      alive->busy_ = false;
    });
  }

  PreviewReflectTiming timing_ = PreviewReflectTiming::onSave;
  PreviewDisplayPreferences display_{};
  bool busy_ = true;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<PreviewSectionState> weak_{this};
};

std::unique_ptr<engine::StateBase> PreviewSection::createState() const { return std::make_unique<PreviewSectionState>(); }

}  // namespace tarvik
