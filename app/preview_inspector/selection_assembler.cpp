#include "app/preview_inspector/selection_assembler.hpp"

#include "app/preview_inspector/inspector_session.hpp"
#include "app/preview_inspector/project_paths.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/ignore_failure.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace tarvik {
namespace {

struct AssemblyLocated {
  const InspectorNode* node = nullptr;
  std::vector<const InspectorNode*> chain;
};

/// Depth first, parents before children, carrying the project elements on the way down
/// (a project element joins the chain before its children are visited).
template <class Visit>
bool assemblyWalk(const InspectorNode& node, std::vector<const InspectorNode*>& chain,
                  const SelectionAssembler& assembler, Visit& visit) {
  const bool project = assembler.isProject(node);
  if (project) chain.push_back(&node);
  if (visit(node, chain)) return true;
  for (const auto& child : node.children) {
    if (assemblyWalk(child, chain, assembler, visit)) return true;
  }
  if (project) chain.pop_back();
  return false;
}

std::vector<InspectorNode> assemblyCopy(const std::vector<const InspectorNode*>& chain) {
  std::vector<InspectorNode> out;
  out.reserve(chain.size());
  for (const auto* node : chain) {
    InspectorNode copy = *node;
    copy.children.clear();
    out.push_back(std::move(copy));
  }
  return out;
}

awaitable<std::optional<std::string>> assemblyText(InspectorSession& session, InspectorNode target,
                                                   std::optional<InspectorNode> treeElement) {
  try {
    auto text = co_await session.textData(target.valueId);
    if (text && !text->empty()) co_return SelectionAssembler::clipText(std::move(*text));
    if (!treeElement) co_return std::nullopt;
    int asked = 0;
    for (const auto& child : treeElement->children) {
      if (child.typeName != "Text") continue;
      if (asked++ == 3) break;
      auto childText = co_await session.textData(child.valueId);
      if (childText && !childText->empty()) co_return SelectionAssembler::clipText(std::move(*childText));
    }
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "a selection without readable text has no label");
  }
  co_return std::nullopt;
}

awaitable<std::optional<PreviewBounds>> assemblySize(InspectorSession& session, std::string valueId) {
  try {
    auto size = co_await session.sizeOf(std::move(valueId));
    if (size) co_return PreviewBounds{size->first, size->second};
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "a selection without a readable size has no bounds");
  }
  co_return std::nullopt;
}

}  // namespace

std::string SelectionAssembler::clipText(std::string text) {
  std::size_t codePoints = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (codePoints == kMaxTextCodePoints - 1) cut = i;
    ++codePoints;
  }
  if (codePoints <= kMaxTextCodePoints) return text;
  text.resize(cut);
  return text + "…";
}

std::optional<PreviewSourceLocation> SelectionAssembler::locationOf(const InspectorNode& node) const {
  if (!node.file || !node.line || !node.column) return std::nullopt;
  auto relative = paths_.relativize(node.file);
  if (!relative) return std::nullopt;
  return PreviewSourceLocation{std::move(*relative), *node.line, *node.column};
}

bool SelectionAssembler::isProject(const InspectorNode& node) const {
  return node.createdByLocalProject && locationOf(node).has_value();
}

awaitable<std::optional<PreviewSelection>> SelectionAssembler::fromSummary(InspectorNode node) {
  std::optional<std::string> noted;
  try {
    auto raw = co_await session_.selectedRaw();
    if (!raw) co_return std::nullopt;
    if (raw->valueId != node.valueId) {
      if (raw->createdByLocalProject) co_return std::nullopt;
      noted = raw->typeName;
    }
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "an unreadable raw selection takes the node as chosen");
  }
  std::optional<InspectorNode> tree;
  try {
    tree = co_await session_.summaryTree();
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "without the summary tree the selection is not located");
  }
  std::optional<InspectorNode> located;
  std::vector<InspectorNode> chain;
  if (tree) {
    std::vector<const InspectorNode*> walkChain;
    auto visit = [&](const InspectorNode& candidate, const std::vector<const InspectorNode*>& carried) {
      if (candidate.valueId != node.valueId) return false;
      located = candidate;
      chain = assemblyCopy(carried);
      return true;
    };
    assemblyWalk(*tree, walkChain, *this, visit);
  }
  const bool wasLocated = located.has_value();
  std::optional<InspectorNode> treeElement = located;
  InspectorNode target = node;
  if (!wasLocated) chain = {node};
  std::optional<std::string> substitution;
  if (!isProject(target) && wasLocated && !chain.empty()) {
    substitution = noted ? noted : std::optional<std::string>(node.typeName);
    // The tree element keeps its children so that its Text children can give the text.
    const std::string nearest = chain.back().valueId;
    std::vector<const InspectorNode*> walkChain;
    std::optional<InspectorNode> nearestInTree;
    auto visit = [&](const InspectorNode& candidate, const std::vector<const InspectorNode*>&) {
      if (candidate.valueId != nearest) return false;
      nearestInTree = candidate;
      return true;
    };
    assemblyWalk(*tree, walkChain, *this, visit);
    target = chain.back();
    treeElement = nearestInTree ? nearestInTree : std::optional<InspectorNode>(chain.back());
  }
  co_return co_await compose(std::move(chain), std::move(treeElement), std::move(target), std::move(substitution));
}

std::optional<SelectionAssembler::Match> SelectionAssembler::find(const InspectorNode& tree,
                                                                 const PreviewResolveQuery& query) const {
  std::optional<Match> best;
  long bestScore = -1;
  std::vector<const InspectorNode*> walkChain;
  auto visit = [&](const InspectorNode& candidate, const std::vector<const InspectorNode*>& chain) {
    if (!isProject(candidate) || candidate.typeName != query.widgetType) return false;
    if (locationOf(candidate) != query.location) return false;
    long score = 0;
    auto a = chain.rbegin();
    auto b = query.path.rbegin();
    for (; a != chain.rend() && b != query.path.rend() && (*a)->typeName == *b; ++a, ++b) ++score;
    if (score > bestScore) {
      bestScore = score;
      best = Match{assemblyCopy(chain), candidate};
    }
    return false;
  };
  assemblyWalk(tree, walkChain, *this, visit);
  return best;
}

awaitable<PreviewSelection> SelectionAssembler::fromMatch(Match match) {
  InspectorNode target = match.node;
  co_return co_await compose(std::move(match.chain), std::move(match.node), std::move(target), std::nullopt);
}

awaitable<PreviewSelection> SelectionAssembler::compose(std::vector<InspectorNode> chain,
                                                        std::optional<InspectorNode> treeElement,
                                                        InspectorNode target, std::optional<std::string> substitution) {
  using boost::asio::experimental::awaitable_operators::operator&&;
  const auto location = locationOf(target);
  const bool project = target.createdByLocalProject && location.has_value();
  auto textTask = assemblyText(session_, target, std::move(treeElement));
  auto sizeTask = assemblySize(session_, target.valueId);
  auto both = co_await (std::move(textTask) && std::move(sizeTask));
  auto& [text, bounds] = both;

  std::vector<PreviewPathNode> path;
  if (project) {
    for (const auto& element : chain) {
      auto elementLocation = locationOf(element);
      session_.remember(element.valueId, element.typeName,
                        elementLocation ? std::optional<std::string>(toString(*elementLocation)) : std::nullopt);
      path.push_back({element.valueId, element.typeName, std::move(elementLocation)});
    }
    if (path.empty() || path.back().valueId != target.valueId) {
      path.push_back({target.valueId, target.typeName, location});
    }
  }
  session_.remember(target.valueId, target.typeName,
                    location ? std::optional<std::string>(toString(*location)) : std::nullopt);
  PreviewSelection selection;
  selection.valueId = target.valueId;
  selection.widgetType = target.typeName;
  selection.text = std::move(text);
  if (project) selection.location = location;
  selection.path = std::move(path);
  selection.bounds = bounds;
  selection.isProject = project;
  selection.substitutedFrom = std::move(substitution);
  co_return selection;
}

}  // namespace tarvik
