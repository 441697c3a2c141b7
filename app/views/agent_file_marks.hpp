#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarvik::views {

/// A file the in-process agent is changing right now.
struct TarvikAgentFileActivityEntry {
  /// Slash-separated path of the file.
  std::string path;
  /// Display name of the agent ("Tarvik AI").
  std::string provider;
  bool operator==(const TarvikAgentFileActivityEntry&) const = default;
};

/// The text of one activity row: who changes which file (the part of the path after its
/// last "/").
std::string tarvikAgentFileActivityText(const TarvikAgentFileActivityEntry& entry);

/// The banner over an editor whose file an agent is changing: one row per entry, at most
/// 144 high (more rows scroll). No entries: nothing at all.
class TarvikAgentFileActivity final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<TarvikAgentFileActivityEntry> entries;
  };
  explicit TarvikAgentFileActivity(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// Says that an agent task targets a file.
struct TarvikTaskFileMark {
  std::string taskId;
  bool operator==(const TarvikTaskFileMark&) const = default;
};

/// The banner over an editor whose file is the target of agent tasks: a button per task
/// that hands its mark to `onShowTask`, and "닫기", disabled without `onClose`.
class TarvikTaskFileBanner final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<TarvikTaskFileMark> marks;
    std::function<void(const TarvikTaskFileMark&)> onShowTask{};
    std::function<void()> onClose{};
  };
  explicit TarvikTaskFileBanner(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// "◐" after the name of a file that agent tasks target, in the explorer.
class TarvikTaskFileBadge final : public engine::StatelessWidget {
 public:
  TarvikTaskFileBadge() = default;
  engine::WidgetRef build(engine::BuildContext& context) const override;
};

/// The inspector pane of the selected task. No task is ever selected here, so it always
/// shows its empty state.
class TarvikTaskInspector final : public engine::StatelessWidget {
 public:
  TarvikTaskInspector() = default;
  engine::WidgetRef build(engine::BuildContext& context) const override;
};

}  // namespace tarvik::views
