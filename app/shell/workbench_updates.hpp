#pragma once

#include "app/settings/views/about_section.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

/// The live counts the update dialog warns with before it restarts the program: the
/// documents with unsaved edits and the running terminal, run and preview sessions. Each
/// reads the open folder as it is when called.
struct UpdateDialogCounts {
  std::function<int()> unsavedDocuments{};
  std::function<int()> runningSessions{};
};

/// What the workbench uses of the updater: its dialog, opened by the command
/// "app.checkForUpdates", and the running version's label for the settings' about
/// section. Left empty, the command does nothing and the about section shows the toolkit
/// and language versions alone.
struct WorkbenchUpdates {
  std::function<void(engine::BuildContext& context, UpdateDialogCounts counts)> showDialog{};
  AboutSection::VersionLabelReader versionLabel{};
};

}  // namespace tarvik
