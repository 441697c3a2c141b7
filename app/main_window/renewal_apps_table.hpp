#pragma once

#include "app/main_window/renewal_app_rename.hpp"
#include "app/projects/project_registry.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// How much of the projects table fits its width.
enum class RenewalAppsWidthClass { compact, regular, wide };

/// Wide from 1000, compact under 420, regular between.
RenewalAppsWidthClass renewalAppsWidthClass(double width);

/// The entries whose name contains `query`, both lower-cased (only the name is searched),
/// in registry order; an empty query keeps all.
std::vector<ProjectEntry> renewalAppsMatching(const std::vector<ProjectEntry>& entries, const std::string& query);

/// A time in local time as year, month and day joined by "." without leading zeros.
std::string renewalAppDate(const DateTime& time);
/// "폴더 추가", "URL 복제" or "새로 만들기".
std::string renewalAppSourceLabel(ProjectSource source);

/// `path` when `fits` takes it; otherwise its last segments behind "…/", as many as fit
/// (at least the last one). Paths of one parent folder then stay apart by their ends,
/// where they differ, rather than all ending in the same cut.
std::string renewalShortPath(const std::string& path, const std::function<bool(const std::string&)>& fits);

/// The apps list: a heading row and one row per matching entry, with the columns its width
/// allows, scrolling inside its panel.
class RenewalProjectsTable final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<ProjectEntry> entries{};
    std::string query{};
    std::optional<std::string> openPath{};
    std::function<void(const std::string&)> onOpen{};
    std::function<void(const std::string&)> onLaunch{};
    std::function<void(const std::string&)> onDetails{};
    std::function<void(const ProjectEntry&)> onRename{};
    std::function<void(const std::string&)> onRemove{};
    RevealFolder revealFolder{};
  };
  explicit RenewalProjectsTable(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
