#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class StoreScreenshotsController;

/// The design kit whose Inputs page takes the app's frames.
inline constexpr std::string_view kStoreFigmaKitAddress = "https://www.figma.com/community/file/tarvik-store-screenshots-kit";

/// Step ②: where the app's screens come from (a device captured now, a folder of images,
/// frames pasted into the design kit) and the screens themselves. Holds no state of its
/// own beyond the listing of a chosen folder.
class StoreScreenshotsSourceCard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    StoreScreenshotsController* controller = nullptr;
    std::string workspacePath;
    /// The system's folder dialog; nothing when cancelled.
    std::function<awaitable<std::optional<std::string>>()> pickFolder{};
    std::function<void(std::string)> openExternally{};
  };
  explicit StoreScreenshotsSourceCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The images of a folder (".png", ".jpg", ".jpeg" in any case), sorted; none when it
/// cannot be read.
std::vector<std::string> storeFolderImages(const std::string& folder);
/// "화면 N장 · " and the first six names, " …" after them when there are more.
std::string storeFolderSummary(const std::vector<std::string>& images);

}  // namespace tarvik
