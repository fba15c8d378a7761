#include "web/pages/site_assets.hpp"

namespace vellum::web {
namespace {

// The viewer's colour screen: the header window bright white on red, the
// list window light grey on blue, both framed yellow on red; the linked
// entry reversed, as the viewer's cursor bar; a file's link bright white,
// as the viewer highlights. Around it, the page follows the visitor's light
// or dark setting. A hit of the search wraps to the screen's width; only the
// listing's 80 columns scroll in their block.
constexpr std::string_view kStyleSheet = R"css(:root {
  color-scheme: light dark;
  --page: #f2f0e6;
  --ink: #1c1c1c;
  --link: #0000aa;
  --rule: #aaaaaa;
}
@media (prefers-color-scheme: dark) {
  :root {
    --page: #000000;
    --ink: #aaaaaa;
    --link: #55ffff;
    --rule: #555555;
  }
}
body {
  background: var(--page);
  color: var(--ink);
  font-family: system-ui, sans-serif;
  margin: 1rem;
}
a {
  color: var(--link);
}
header nav a, nav.listings a, table.directories a, #search-results a, #search-pages button {
  display: inline-block;
  min-height: 24px;
  line-height: 24px;
}
nav.listings {
  display: flex;
  flex-wrap: wrap;
  gap: 0 1.5rem;
  margin: 0.5rem 0;
}
mark {
  background: #ffff55;
  color: #0000aa;
}
.viewer:focus-visible {
  outline: 3px solid var(--link);
}
header {
  display: flex;
  flex-wrap: wrap;
  gap: 0 2rem;
  align-items: baseline;
  border-bottom: 1px solid var(--rule);
}
header nav a {
  margin-right: 1rem;
}
.board {
  font-weight: bold;
}
h1 {
  font-size: 1.3rem;
}
h2 {
  font-size: 1.1rem;
}
pre, .cp437, input {
  font-family: "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Cascadia Mono",
    Consolas, "Lucida Console", Menlo, monospace;
}
.cp437 {
  white-space: pre-wrap;
  overflow-wrap: anywhere;
}
.viewer {
  max-width: 100%;
  overflow-x: auto;
}
.viewer pre {
  box-sizing: content-box;
  width: 78ch;
  margin: 0;
  padding: 0 0.5ch;
  border: 0.5ch double #ffff55;
  line-height: 1.2;
  white-space: pre;
}
.viewer-header {
  background: #aa0000;
  color: #ffffff;
  border-bottom-style: none !important;
}
.viewer-listing {
  background: #0000aa;
  color: #aaaaaa;
  border-color: #ffff55;
  outline: 0.5ch solid #aa0000;
  outline-offset: -0.5ch;
}
.viewer-listing span:target {
  background: #aaaaaa;
  color: #0000aa;
}
.viewer-listing a {
  color: #ffffff;
}
.viewer-listing span:target a {
  color: #0000aa;
}
.viewer-listing span {
  scroll-margin-top: 3rem;
}
table.directories, table.new-files {
  border-collapse: collapse;
  margin-bottom: 1.5rem;
}
table.new-files th, table.new-files td {
  text-align: left;
  vertical-align: top;
  padding: 0.1rem 1rem 0.1rem 0;
}
table.directories th, table.directories td {
  text-align: left;
  padding: 0.1rem 1rem 0.1rem 0;
}
table.directories td:last-child {
  text-align: right;
}
#search-results {
  overflow-wrap: anywhere;
}
#search-results pre {
  max-width: 78ch;
  white-space: pre-wrap;
  margin: 0.2rem 0 0.8rem;
  padding: 0.2rem 0.5ch;
  background: #0000aa;
  color: #aaaaaa;
  overflow-x: auto;
}
)css";

// The site's icon: a disc, in the viewer's colours.
constexpr std::string_view kFavIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
    "<rect width=\"32\" height=\"32\" rx=\"4\" fill=\"#0000aa\"/>"
    "<circle cx=\"16\" cy=\"16\" r=\"12\" fill=\"#aaaaaa\" stroke=\"#ffff55\" stroke-width=\"2\"/>"
    "<circle cx=\"16\" cy=\"16\" r=\"3\" fill=\"#0000aa\"/></svg>\n";

}  // namespace

std::string_view StyleSheet() { return kStyleSheet; }
std::string_view FavIcon() { return kFavIcon; }

}  // namespace vellum::web
