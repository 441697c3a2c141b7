#include "app/main_window/project_icon.hpp"

#include "app/workspace/human_edit_writer.hpp"
#include "engine/painting/image_loading.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <filesystem>
#include <system_error>
#include <variant>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// A candidate that passed the status check: its path relative to the project folder.
struct ProjectIconCandidate {
  std::string relative;
  std::string realPath;
};

std::string joinedRelative(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return std::string(folder) + "/" + std::string(name);
}

/// Regular files of an acceptable size, links followed, in candidate order.
std::vector<ProjectIconCandidate> projectIconCandidates(const fs::path& project, const std::string& appFolder) {
  std::vector<ProjectIconCandidate> out;
  const std::string icons = joinedRelative(appFolder, "assets/icons");
  for (const auto name : kProjectIconNames) {
    const std::string relative = joinedRelative(icons, name);
    const fs::path file = project / relative;
    std::error_code error;
    const auto status = fs::status(file, error);
    if (error || !fs::is_regular_file(status)) continue;
    const auto size = fs::file_size(file, error);
    if (error || size < 1 || size > kProjectIconMaxBytes) continue;
    auto real = fs::canonical(file, error);
    if (error) continue;
    out.push_back({relative, real.string()});
  }
  return out;
}

/// The folders directly under "app", not following links; nothing when it cannot be listed.
std::vector<std::string> projectIconAppFolders(const fs::path& project) {
  std::vector<std::string> out;
  try {
    const auto root = platform::BeneathDirectory::open(project);
    for (const auto& entry : root->list("app")) {
      if (entry.type == platform::BeneathEntryType::directory) out.push_back(entry.name);
    }
  } catch (const fs::filesystem_error&) {
    return {};
  }
  return out;
}

std::string projectIconBaseName(const std::string& folder) {
  fs::path path = fs::path(folder).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

engine::WidgetRef projectIconCentred(engine::WidgetRef child) {
  return engine::Center({.child = child ? std::move(child) : engine::WidgetRef(engine::SizedBox({}))});
}

/// Parses an SVG icon off the loop; the fallback stands in until then and on failure.
class ProjectSvgIcon final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ProjectIconFile file;
    engine::WidgetRef fallback{};
  };
  explicit ProjectSvgIcon(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ProjectSvgIconState final : public engine::State<ProjectSvgIcon> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.main_window.icon");
    parse();
  }
  void didUpdateWidget(const ProjectSvgIcon& old) override {
    if (!(old.props.file == widget().props.file)) parse();
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    if (!svg_) return widget().props.fallback;
    return engine::SvgPicture({.svg = svg_, .fit = engine::BoxFit::contain, .alignment = engine::Alignment::center()});
  }

 private:
  void parse() {
    svg_ = {};
    const auto ticket = generation_.next();
    const std::string text = widget().props.file.svgText.value_or(std::string());
    tasks_->spawn(
        [](platform::WeakPtr<ProjectSvgIconState> self, std::string text, std::uint64_t ticket) -> awaitable<void> {
          auto work = [text = std::move(text)]() -> engine::Svg {
            try {
              return engine::Svg::fromString(text);
            } catch (const std::exception&) {
              return {};
            }
          };
          engine::Svg svg = co_await platform::runOffLoop(std::move(work));
          if (!self || !self->generation_.isCurrent(ticket)) co_return;
          self->setState([&] { self->svg_ = std::move(svg); });
        }(weak_.weak(), text, ticket));
  }

  engine::Svg svg_;
  platform::Generation generation_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ProjectSvgIconState> weak_{this};
};

std::unique_ptr<engine::StateBase> ProjectSvgIcon::createState() const {
  return std::make_unique<ProjectSvgIconState>();
}

/// Decodes a raster icon at the tile's size; the fallback stands in until the first frame
/// is decoded and when the file is no image.
class ProjectRasterIcon final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string path;
    double size = 24;
    engine::WidgetRef fallback{};
  };
  explicit ProjectRasterIcon(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ProjectRasterIconState final : public engine::State<ProjectRasterIcon> {
 public:
  void initState() override { tasks_.emplace(context().binding().loop().executor(), "tarvik.main_window.icon"); }
  void didChangeDependencies() override { decode(); }
  void didUpdateWidget(const ProjectRasterIcon& old) override {
    if (old.props.path != widget().props.path || old.props.size != widget().props.size) decode();
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    if (!image_) return widget().props.fallback;
    engine::RenderImage::Config config;
    config.image = image_;
    config.width = widget().props.size;
    config.height = widget().props.size;
    config.scale = scale_;
    config.fit = engine::BoxFit::contain;
    return engine::RawImage({.config = config});
  }

 private:
  void decode() {
    const auto* media = engine::MediaQuery::maybeOf(context());
    const double ratio = media ? media->devicePixelRatio : 1.0;
    const double edge = widget().props.size * ratio;
    if (decodedPath_ == widget().props.path && decodedEdge_ == edge) return;
    decodedPath_ = widget().props.path;
    decodedEdge_ = edge;
    image_ = {};
    const auto ticket = generation_.next();
    tasks_->spawn([](platform::WeakPtr<ProjectRasterIconState> self, std::string path, double edge,
                                 double ratio, std::uint64_t ticket) -> awaitable<void> {
      engine::Image image;
      try {
        image = co_await engine::loadImageFile(path, engine::Size{edge, edge});
      } catch (const std::exception&) {
        image = {};
      }
      if (!self || !self->generation_.isCurrent(ticket)) co_return;
      self->setState([&] {
        self->image_ = std::move(image);
        self->scale_ = ratio;
      });
    }(weak_.weak(), widget().props.path, edge, ratio, ticket));
  }

  engine::Image image_;
  double scale_ = 1.0;
  std::string decodedPath_;
  double decodedEdge_ = 0;
  platform::Generation generation_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ProjectRasterIconState> weak_{this};
};

std::unique_ptr<engine::StateBase> ProjectRasterIcon::createState() const {
  return std::make_unique<ProjectRasterIconState>();
}

class RenewalProjectIconState final : public engine::State<RenewalProjectIcon> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.main_window.icon");
    search();
  }
  void didUpdateWidget(const RenewalProjectIcon& old) override {
    if (old.props.directory != widget().props.directory) search();
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetRef fallback = projectIconCentred(p.fallback);
    engine::WidgetRef content;
    if (!file_) {
      content = fallback;
    } else if (file_->isSvg()) {
      content = buildProjectSvg(*file_, fallback, engine::ValueKey(file_->path));
    } else {
      content = ProjectRasterIcon(
          {.key = engine::ValueKey(file_->path), .path = file_->path, .size = p.size, .fallback = fallback});
    }
    return engine::SizedBox(
        {.key = engine::ValueKey(std::string("renewal.workspace.logo")),
         .width = p.size,
         .height = p.size,
         .child = engine::ClipRRect(
             {.borderRadius = engine::BorderRadius::circular(p.radius),
              .child = engine::ColoredBox({.color = engine::Color(0xFF000000), .child = std::move(content)})})});
  }

 private:
  void search() {
    file_.reset();
    const auto ticket = generation_.next();
    tasks_->spawn([](platform::WeakPtr<RenewalProjectIconState> self, std::string directory,
                                 std::uint64_t ticket) -> awaitable<void> {
      std::optional<ProjectIconFile> found;
      try {
        found = co_await findProjectIcon(std::move(directory));
      } catch (const std::exception&) {
        found.reset();
      }
      if (!self || !self->generation_.isCurrent(ticket)) co_return;
      if (!found) co_return;
      self->setState([&] { self->file_ = std::move(found); });
    }(weak_.weak(), widget().props.directory, ticket));
  }

  std::optional<ProjectIconFile> file_;
  platform::Generation generation_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<RenewalProjectIconState> weak_{this};
};

}  // namespace

awaitable<std::optional<ProjectIconFile>> findProjectIconInApp(std::string projectFolder, std::string appFolder) {
  auto stat = [project = fs::path(projectFolder), appFolder] { return projectIconCandidates(project, appFolder); };
  const auto candidates = co_await platform::runOffLoop(std::move(stat));
  if (candidates.empty()) co_return std::nullopt;
  HumanEditWriter reader(projectFolder);
  for (const auto& candidate : candidates) {
    auto read = co_await reader.read(candidate.relative);
    if (auto* image = std::get_if<DocumentImageRead>(&read)) {
      co_return ProjectIconFile{image->absolutePath, std::nullopt};
    }
    if (auto* text = std::get_if<DocumentRead>(&read)) {
      // Only the SVG names are read as text; a size that changed since the status check
      // is checked again.
      if (text->text.empty() || text->text.size() > kProjectIconMaxBytes) continue;
      co_return ProjectIconFile{candidate.realPath, std::move(text->text)};
    }
  }
  co_return std::nullopt;
}

awaitable<std::optional<ProjectIconFile>> findProjectIcon(std::string projectFolder) {
  const std::string own = projectIconBaseName(projectFolder);
  const std::string preferred = "app/" + own;
  if (!own.empty()) {
    if (auto found = co_await findProjectIconInApp(projectFolder, preferred)) co_return found;
  }
  if (auto found = co_await findProjectIconInApp(projectFolder, "")) co_return found;

  auto list = [project = fs::path(projectFolder)] { return projectIconAppFolders(project); };
  const auto folders = co_await platform::runOffLoop(std::move(list));
  std::optional<ProjectIconFile> only;
  for (const auto& name : folders) {
    if (name == own) continue;
    auto found = co_await findProjectIconInApp(projectFolder, "app/" + name);
    if (!found) continue;
    // Two apps with icons: neither speaks for the project.
    if (only) co_return std::nullopt;
    only = std::move(found);
  }
  co_return only;
}

engine::WidgetRef buildProjectSvg(const ProjectIconFile& file, engine::WidgetRef fallback, engine::Key key) {
  return ProjectSvgIcon({.key = std::move(key), .file = file, .fallback = std::move(fallback)});
}

std::unique_ptr<engine::StateBase> RenewalProjectIcon::createState() const {
  return std::make_unique<RenewalProjectIconState>();
}

}  // namespace tarvik
