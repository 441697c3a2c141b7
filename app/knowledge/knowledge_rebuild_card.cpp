#include "app/knowledge/knowledge_rebuild_card.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/layout/step_item.hpp"
#include "app/design/components/theme/wrapped_text.hpp"
#include "app/knowledge/knowledge_pattern.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

engine::Key cardKey(std::string name) { return engine::ValueKey(std::move(name)); }

const KnowledgePattern& headingLine() {
  static const KnowledgePattern pattern(R"(^#\s+(.+)$)", true);
  return pattern;
}

std::string_view fileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool startsWithTwoDigits(std::string_view name) {
  return name.size() >= 2 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9';
}

WidgetRef mutedText(std::string text) {
  return kit::TextExtension(engine::Text({.text = std::move(text)})).bodySmall().onSurfaceVariant();
}

// A checklist step; for the done, current and waiting states the kit's icon gives way to
// the card's own reading-state icon.
WidgetRef step(std::string title, CoreStepStatus status, std::optional<std::string> note = std::nullopt) {
  if (status == CoreStepStatus::failed) {
    return kit::StepItem({.label = std::move(title), .status = status, .note = std::move(note)});
  }
  const char* image = status == CoreStepStatus::done ? "read" : status == CoreStepStatus::current ? "reading" : "pending";
  const char* glyph = status == CoreStepStatus::done      ? "circle-check-big"
                      : status == CoreStepStatus::current ? "rotate-cw"
                                                          : "circle-dashed";
  const CoreColorToken tone = status == CoreStepStatus::done      ? CoreColorToken::success
                              : status == CoreStepStatus::current ? CoreColorToken::primary
                                                                  : CoreColorToken::onSurfaceVariant;
  WidgetRef item = kit::StepItem({.label = std::move(title),
                                  .status = status,
                                  .note = std::move(note),
                                  .style = CoreStepItemStyle{.iconStyle = CoreIconStyle{.size = 16, .color = CoreColor(0u)}}});
  WidgetRef icon = kit::Icon({.key = cardKey(std::string("knowledge.organizing.icon.") + image),
                              .name = IconName{"lucide", glyph},
                              .style = CoreIconStyle{.size = 16, .color = CoreColor(tone)}});
  return engine::Stack({.children = {std::move(item),
                                     engine::Positioned({.left = 0,
                                                         .top = 0,
                                                         .bottom = 0,
                                                         .width = 16,
                                                         .child = engine::Center({.child = std::move(icon)})})}});
}

}  // namespace

std::string KnowledgeRebuildCard::titleOf(const std::optional<KnowledgeReadProgress>& progress, const std::string& path) {
  if (progress) {
    for (const auto& source : progress->sources) {
      if (source->path != path) continue;
      if (auto match = headingLine().find(source->text)) return std::string(*match->group(1));
      break;
    }
  }
  std::string name(fileName(path));
  if (name.size() >= 3) {
    const std::string_view ext = std::string_view(name).substr(name.size() - 3);
    if (ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'd' || ext[2] == 'D')) name.resize(name.size() - 3);
  }
  return name;
}

std::string KnowledgeRebuildCard::waitingTitle(const std::vector<std::string>& waiting) {
  const bool numbered = !waiting.empty() && std::all_of(waiting.begin(), waiting.end(), [](const std::string& path) {
    return startsWithTwoDigits(fileName(path));
  });
  if (numbered) {
    const std::string first(fileName(waiting.front()).substr(0, 2));
    const std::string last(fileName(waiting.back()).substr(0, 2));
    if (std::stoi(last) - std::stoi(first) + 1 == static_cast<int>(waiting.size())) return first + "~" + last;
  }
  return "남은 문서 " + std::to_string(waiting.size()) + "개";
}

engine::WidgetRef KnowledgeRebuildCard::build(engine::BuildContext&) const {
  static const std::vector<std::string> kNoPaths;
  const auto& progress = props.progress;
  const std::vector<std::string>& paths = progress && progress->paths ? *progress->paths : kNoPaths;
  const std::size_t total = paths.size();
  const std::size_t done = progress ? std::min<std::size_t>(static_cast<std::size_t>(std::max(progress->done, 0)), total) : 0;
  const bool complete = progress && progress->readComplete;
  std::optional<std::string> current;
  if (progress && !complete && done < total) current = paths[done];
  std::vector<std::string> waiting;
  for (std::size_t i = done + (current ? 1 : 0); i < total; ++i) waiting.push_back(paths[i]);

  WidgetList children;
  const std::string header =
      total >= 1 ? "정리 중 · " + std::to_string(done) + " / " + std::to_string(total) : std::string("문서를 찾는 중…");
  children.push_back(kit::TextExtension(engine::Text(header)).titleSmall().bold());
  std::optional<double> value;
  if (total >= 1) value = static_cast<double>(done) / static_cast<double>(total);
  children.push_back(kit::Progress({.key = cardKey("knowledge.organizing.progress"),
                                    .value = value,
                                    .disableAnimations = engine::ReducedMotion::enabled(),
                                    .size = CoreProgressSize::sm,
                                    .tone = CoreProgressTone::primary}));
  for (std::size_t i = done >= 3 ? done - 3 : 0; i < done; ++i) {
    const bool skipped = progress && std::find(progress->skipped.begin(), progress->skipped.end(), paths[i]) !=
                                         progress->skipped.end();
    children.push_back(skipped ? step(titleOf(progress, paths[i]), CoreStepStatus::failed, "읽지 못함")
                               : step(titleOf(progress, paths[i]), CoreStepStatus::done));
  }
  if (current) children.push_back(step(titleOf(progress, *current), CoreStepStatus::current));
  if (!waiting.empty() && !complete) children.push_back(step(waitingTitle(waiting), CoreStepStatus::todo, "대기"));
  if (total >= 1 && !current) children.push_back(mutedText("문서 사이의 연결을 정리하고 있어요."));
  children.push_back(mutedText("다른 화면으로 가도 계속 정리하고, 다 되면 지식 지도로 바뀌어요"));
  if (progress && progress->truncated) children.push_back(mutedText("문서 300개까지만 반영해요."));

  return engine::Center(
      {.key = cardKey("knowledge.organizing"),
       .child = engine::ConstrainedBox({.constraints = engine::BoxConstraints{.maxWidth = 480},
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .spacing = 10,
                                                                 .children = std::move(children)})})});
}

}  // namespace tarvik
