// The site's own static files, the same in every export: the style sheet
// (site.css) and the icon, as favicon.svg and as favicon.ico, which browsers
// ask the site's root for.
#pragma once

#include <string>
#include <string_view>

namespace vellum::web {

std::string_view StyleSheet();
std::string_view FavIcon();  // favicon.svg
// favicon.ico: the same picture, drawn from the same shapes.
std::string FavIconIco();

}  // namespace vellum::web
