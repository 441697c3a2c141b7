#include "app/knowledge/graphify_graph_reader.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>

namespace tarvik::GraphifyGraphReader {

namespace {

using Json = nlohmann::json;

std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

const Json* field(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<std::string> sourceFileOf(const Json& node, std::string_view root) {
  const Json* value = field(node, "source_file");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string path = value->get<std::string>();
  if (path.empty()) return std::nullopt;
  const std::filesystem::path asPath(path);
  if (asPath.is_absolute() && !root.empty()) {
    const auto normal = asPath.lexically_normal();
    const auto base = std::filesystem::path(root).lexically_normal();
    const auto relative = normal.lexically_relative(base);
    if (!relative.empty() && *relative.begin() != ".." && relative != ".") path = relative.generic_string();
  }
  for (auto& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::optional<int> lineOf(const Json& node) {
  const Json* value = field(node, "source_location");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  const auto start = text.find_first_of("0123456789");
  if (start == std::string::npos) return std::nullopt;
  int line = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), line);
  if (error != std::errc()) return std::nullopt;
  return line;
}

std::string rationaleOf(const Json& node) {
  const Json* value = field(node, "rationale");
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  if (!value->is_array()) return {};
  std::string out;
  bool first = true;
  for (const auto& part : *value) {
    if (!part.is_string()) continue;
    if (!first) out += "\n\n";
    out += part.get<std::string>();
    first = false;
  }
  return out;
}

KnowledgeNodeKind kindOf(const Json& node) {
  if (const Json* kind = field(node, "node_kind"); kind != nullptr && kind->is_string()) {
    if (*kind == "page") return KnowledgeNodeKind::page;
    if (*kind == "heading") return KnowledgeNodeKind::heading;
  }
  if (const Json* type = field(node, "file_type"); type != nullptr && type->is_string()) {
    if (*type == "code") return KnowledgeNodeKind::code;
    if (*type == "rationale") return KnowledgeNodeKind::rationale;
  }
  return KnowledgeNodeKind::Concept;
}

KnowledgeConfidence confidenceOf(const Json& link) {
  const Json* value = field(link, "confidence");
  if (value == nullptr || (value->is_string() && *value == "EXTRACTED")) return KnowledgeConfidence::extracted;
  if (value->is_string() && *value == "INFERRED") return KnowledgeConfidence::inferred;
  return KnowledgeConfidence::ambiguous;
}

}  // namespace

std::pair<std::optional<KnowledgeGraph>, GraphifyStatus> read(std::string_view text, std::string_view root) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return {std::nullopt, GraphifyStatus::unreadable};
  const Json* graph = field(json, "graph");
  if (graph != nullptr && graph->is_object()) {
    const Json* schema = field(*graph, "schema_version");
    if (schema != nullptr && schema->is_number_integer() && schema->get<std::int64_t>() > 1) {
      return {std::nullopt, GraphifyStatus::unsupported};
    }
  }
  const Json* nodes = field(json, "nodes");
  const Json* links = field(json, "links");
  if (links == nullptr) links = field(json, "edges");
  if (nodes == nullptr || links == nullptr || !nodes->is_array() || !links->is_array()) {
    return {std::nullopt, GraphifyStatus::unreadable};
  }
  if (nodes->size() > kMaxNodes || links->size() > kMaxLinks) return {std::nullopt, GraphifyStatus::tooLarge};

  KnowledgeGraphParts parts{.graphify = GraphifyStatus::merged};
  if (graph != nullptr && graph->is_object()) {
    if (const Json* version = field(*graph, "graphify_version"); version != nullptr && version->is_string()) {
      parts.graphifyVersion = version->get<std::string>();
    }
  }
  parts.nodes.reserve(nodes->size());
  for (const auto& node : *nodes) {
    if (!node.is_object()) continue;
    const Json* id = field(node, "id");
    if (id == nullptr) continue;
    const Json* label = field(node, "label");
    parts.nodes.push_back(KnowledgeNode{.id = textOf(*id),
                                        .label = textOf(label != nullptr ? *label : *id),
                                        .kind = kindOf(node),
                                        .sourceFile = sourceFileOf(node, root),
                                        .line = lineOf(node),
                                        .text = rationaleOf(node)});
  }
  parts.edges.reserve(links->size());
  for (const auto& link : *links) {
    if (!link.is_object()) continue;
    const Json* source = field(link, "source");
    const Json* target = field(link, "target");
    if (source == nullptr || target == nullptr) continue;
    const Json* relation = field(link, "relation");
    parts.edges.push_back(KnowledgeEdge{.source = textOf(*source),
                                        .target = textOf(*target),
                                        .relation = relation != nullptr ? textOf(*relation) : "related",
                                        .confidence = confidenceOf(link)});
  }
  return {KnowledgeGraph(std::move(parts)), GraphifyStatus::merged};
}

}  // namespace tarvik::GraphifyGraphReader
