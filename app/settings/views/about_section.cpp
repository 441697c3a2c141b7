#include "app/settings/views/about_section.hpp"

#include "app/design/components/overlay/dialog.hpp"
#include "app/views/tarvik_about_section.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {

std::string AboutSection::versionLine(const std::optional<std::string>& label, const std::string& toolkitVersion,
                                      const std::string& languageVersion) {
  std::string line;
  if (label) line = *label + " · ";
  return line + "Flutter " + toolkitVersion + " · Dart " + languageVersion;
}

class AboutSectionState final : public engine::State<AboutSection> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.about");
    readLabel();
  }

  void didUpdateWidget(const AboutSection& old) override {
    // A reader is a new one when its target differs; a rebuilt host hands the same one.
    if (old.props.versionLabel.target_type() != widget().props.versionLabel.target_type() ||
        static_cast<bool>(old.props.versionLabel) != static_cast<bool>(widget().props.versionLabel)) {
      readLabel();
    }
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    std::optional<std::string> error;
    if (documentationFailed_) error = std::string(AboutSection::kDocumentationError);
    return views::TarvikAboutSection({.versions = AboutSection::versionLine(label_, p.toolkitVersion, p.languageVersion),
                                      .onCheckForUpdates = p.onCheckForUpdates,
                                      .extra = p.updateNotice,
                                      .onOpenDocumentation = [this] { openDocumentation(); },
                                      .onShowLicenses = [this] { showLicenses(); },
                                      .openingDocumentation = opening_,
                                      .error = std::move(error)});
  }

 private:
  void readLabel() {
    const int generation = ++labelGeneration_;
    label_.reset();
    if (!widget().props.versionLabel) return;
    tasks_->spawn([](platform::WeakPtr<AboutSectionState> alive, int generation,
                     AboutSection::VersionLabelReader reader) -> awaitable<void> {
      std::optional<std::string> label = co_await reader();
      if (!alive || !alive->mounted() || alive->labelGeneration_ != generation) co_return;
      alive->setState([&] { alive->label_ = std::move(label); });
    }(weak_.weak(), generation, widget().props.versionLabel));
  }

  void openDocumentation() {
    if (opening_) return;
    setState([this] {
      opening_ = true;
      documentationFailed_ = false;
    });
    tasks_->spawn([](platform::WeakPtr<AboutSectionState> alive, AboutSection::OpenAddress open) -> awaitable<void> {
      bool opened = false;
      try {
        if (open) opened = co_await open(std::string(AboutSection::kDocumentationAddress));
      } catch (const std::exception&) {
        opened = false;
      }
      if (!alive || !alive->mounted()) co_return;
      alive->setState([&] {
        alive->documentationFailed_ = !opened;
        alive->opening_ = false;
      });
    }(weak_.weak(), widget().props.openAddress));
  }

  void showLicenses() {
    auto route = std::make_shared<std::weak_ptr<kit::DialogRoute>>();
    TarvikLicenseSource source = widget().props.licenses;
    *route = kit::showDialog(
        [source, route](engine::BuildContext&) -> engine::WidgetRef {
          return TarvikLicensesDialog({.source = source, .onClose = [route] {
                                         if (auto shown = route->lock(); shown && shown->isActive()) {
                                           shown->navigator()->removeRoute(shown);
                                         }
                                       }});
        },
        context());
  }

  std::optional<std::string> label_;
  int labelGeneration_ = 0;
  bool opening_ = false;
  bool documentationFailed_ = false;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AboutSectionState> weak_{this};
};

std::unique_ptr<engine::StateBase> AboutSection::createState() const { return std::make_unique<AboutSectionState>(); }

}  // namespace tarvik
