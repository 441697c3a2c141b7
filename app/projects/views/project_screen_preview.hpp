#pragma once

#include "app/projects/project_screen_catalog.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/weak_ptr.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform {
class TaskSet;
}

/// The overview's preview panel: one of the app's saved screens in a device frame (the
/// first phone capture, else the first capture), read afresh on every reload.
class ProjectScreenPreview final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::filesystem::path directory{};
    std::string folder = "store-assets/screens";
  };
  explicit ProjectScreenPreview(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The capture the panel shows: the first phone capture, else the first one.
  static const ProjectScreenCapture* chosen(const std::vector<ProjectScreenCapture>& captures);

  Props props;
};

class ProjectScreenPreviewState final : public engine::State<ProjectScreenPreview> {
 public:
  ProjectScreenPreviewState();
  ~ProjectScreenPreviewState() override;

  void initState() override;
  void didUpdateWidget(const ProjectScreenPreview& old) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  void reload();
  int reloads() const { return reloads_; }
  bool loading() const { return !outcome_; }
  bool failed() const { return outcome_ && !outcome_->captures; }

 private:
  struct Outcome {
    std::optional<std::vector<ProjectScreenCapture>> captures;
  };
  void load();
  static awaitable<void> runLoad(platform::WeakPtr<ProjectScreenPreviewState> alive, ProjectScreenCatalog catalog,
                                 int generation);

  int reloads_ = 0;
  int generation_ = 0;
  std::optional<Outcome> outcome_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ProjectScreenPreviewState> weak_{this};
};

}  // namespace tarvik
