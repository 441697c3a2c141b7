// The JSON reader and writer, instantiated once (platform/base/json_instantiations.cpp) rather
// than in every unity batch that parses or prints a document: at -O0 with the
// sanitizers, `parse` and `dump` of one document type were a megabyte of code and more
// than a second of compile time per batch. Included through the precompiled headers, so
// a source that uses another input (a stream, say) still instantiates its own.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#ifndef TARVIK_JSON_INSTANTIATION
#define TARVIK_JSON_INSTANTIATION extern template
#endif

#define TARVIK_JSON_READER(Json, Input)                                                           \
  TARVIK_JSON_INSTANTIATION class nlohmann::detail::lexer<Json, Input>;                          \
  TARVIK_JSON_INSTANTIATION class nlohmann::detail::parser<Json, Input>;                         \
  TARVIK_JSON_INSTANTIATION bool nlohmann::detail::parser<Json, Input>::sax_parse_internal<       \
      nlohmann::detail::json_sax_dom_parser<Json>>(nlohmann::detail::json_sax_dom_parser<Json>*); \
  TARVIK_JSON_INSTANTIATION bool nlohmann::detail::parser<Json, Input>::sax_parse_internal<       \
      nlohmann::detail::json_sax_dom_callback_parser<Json>>(nlohmann::detail::json_sax_dom_callback_parser<Json>*);

#define TARVIK_JSON_DOCUMENT(Json)                                                              \
  TARVIK_JSON_INSTANTIATION class nlohmann::detail::json_sax_dom_parser<Json>;                 \
  TARVIK_JSON_INSTANTIATION class nlohmann::detail::json_sax_dom_callback_parser<Json>;        \
  TARVIK_JSON_INSTANTIATION class nlohmann::detail::serializer<Json>;                          \
  TARVIK_JSON_READER(Json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>) \
  TARVIK_JSON_READER(Json, nlohmann::detail::iterator_input_adapter<const char*>)

TARVIK_JSON_DOCUMENT(nlohmann::json)
TARVIK_JSON_DOCUMENT(nlohmann::ordered_json)
