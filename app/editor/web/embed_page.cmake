# Writes the web editor's page files into one source as raw string literals.
set(body "// Generated from app/editor/web/page; do not edit.\n#include \"app/editor/web/monaco_page.hpp\"\n\nnamespace tarvik::monaco_page_detail {\n\nconst std::vector<PageFile>& pageFiles() {\n  static const std::vector<PageFile> files{\n")
foreach(file ${FILES})
  file(READ ${DIR}/${file} content)
  string(APPEND body "      {\"${file}\", R\"tarvik_page(${content})tarvik_page\"},\n")
endforeach()
string(APPEND body "  };\n  return files;\n}\n\n}  // namespace tarvik::monaco_page_detail\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
