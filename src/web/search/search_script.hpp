// The search page's script, search.js beside this header, built into the
// program as it stands (this folder's CMakeLists.txt makes it a string) and
// written into every site. It folds what was typed as the catalogue folds
// letter case, finds the entries of the words that hold its longest word
// (search_index.hpp has the parts it loads), checks those against their
// texts where that word is not all that was typed, and shows the hits a page
// at a time, the matched text marked. A character that no catalogue byte
// shows matches nothing. Results are made as text nodes, never as markup.
#pragma once

#include <string_view>

namespace vellum::web {

std::string_view SearchScript();

}  // namespace vellum::web
