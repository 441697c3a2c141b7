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

/// One saved capture's picture, decoded off the event loop and fitted inside its box
/// without cropping; described by the capture's title, and "PNG를 열 수 없습니다" in its
/// place when the bytes do not decode. A thumbnail is decoded 256 pixels wide at most;
/// otherwise the picture keeps its full resolution (for zooming).
class ProjectScreenImage final : public engine::StatefulWidget {
 public:
  static constexpr double kThumbnailWidth = 256;

  struct Props {
    engine::Key key{};
    /// Shared with the catalog's outcome, so that a rebuild copies no bytes.
    std::shared_ptr<const ProjectScreenCapture> capture{};
    bool thumbnail = false;
  };
  explicit ProjectScreenImage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The app's screens tab: its saved captures as a grid of device-framed thumbnails, each
/// opening a viewer that zooms and pans the full picture. Read afresh on every reload.
class ProjectScreenGallery final : public engine::StatefulWidget {
 public:
  static constexpr double kGap = 16;

  struct Props {
    engine::Key key{};
    std::filesystem::path directory{};
    std::string folder = "store-assets/screens";
  };
  explicit ProjectScreenGallery(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The grid's columns for an available width: from 1 to 5, one per 216 units.
  static int columnsFor(double width);
  /// The width of one tile at that available width.
  static double tileWidthFor(double width);

  Props props;
};

class ProjectScreenGalleryState final : public engine::State<ProjectScreenGallery> {
 public:
  using Captures = std::vector<std::shared_ptr<const ProjectScreenCapture>>;

  ProjectScreenGalleryState();
  ~ProjectScreenGalleryState() override;

  void initState() override;
  void didUpdateWidget(const ProjectScreenGallery& old) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  void reload();
  int reloads() const { return reloads_; }
  bool loading() const { return !outcome_; }
  bool failed() const { return outcome_ && !outcome_->captures; }
  /// The captures shown; empty while loading or failed.
  const Captures& captures() const;

 private:
  struct Outcome {
    std::optional<Captures> captures;
  };
  void load();
  void open(engine::BuildContext& context, std::shared_ptr<const ProjectScreenCapture> capture);
  engine::WidgetRef grid(engine::BuildContext& context, double width);
  static awaitable<void> runLoad(platform::WeakPtr<ProjectScreenGalleryState> alive, ProjectScreenCatalog catalog,
                                 int generation);

  int reloads_ = 0;
  int generation_ = 0;
  std::optional<Outcome> outcome_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ProjectScreenGalleryState> weak_{this};
};

}  // namespace tarvik
