#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvik {

struct KnowledgeTrace;

/// The project-knowledge block an agent reads before its task: the trace's evidence
/// between "<project_knowledge>" and "</project_knowledge>", with the instruction to cite
/// it. Inside the block every "<" of a label, an excerpt or a missing word is written as
/// "‹", so text taken from the project can never close the block or open a tag of its
/// own: only the block's two tags are real.
namespace KnowledgeContext {

/// The block, or the empty text when the trace has no evidence.
std::string of(const KnowledgeTrace& trace);

/// The block, an empty line and the prompt; the prompt alone without a trace or when its
/// block is empty.
std::string prepend(const KnowledgeTrace* trace, std::string_view prompt);
inline std::string prepend(const std::shared_ptr<const KnowledgeTrace>& trace, std::string_view prompt) {
  return prepend(trace.get(), prompt);
}

}  // namespace KnowledgeContext

}  // namespace tarvik
