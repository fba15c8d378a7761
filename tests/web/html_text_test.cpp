#include "web/base/html_text.hpp"

#include <gtest/gtest.h>

namespace vellum::web {
namespace {

// Each row: catalogue bytes and what a page holds for them.
TEST(HtmlText, MarkupAndControlBytesBecomeTextAndGlyphs) {
  // The control row gives its length, since its leading NUL would otherwise end the string at
  // once.
  const struct {
    std::string_view cp437;
    std::string_view html;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"it's & more", "it&#39;s &amp; more"},
      {"</pre>", "&lt;/pre&gt;"},
      {std::string_view("\x00\x01\x0a\x0d\x1b\x7f", 6), " ☺◙♪←⌂"},
      {"\xc9\xcd\xbb\xb0\xdb\xff", "╔═╗░█\u00a0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Html(c.cp437), c.html) << c.cp437;
}

TEST(HtmlText, ScriptStringsCannotEndTheStringOrTheScript) {
  std::string out;
  AppendScriptString(out, "a\"b\\c</script><!--\x01");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\u003c/script>\\u003c!--☺\"");
}

// The title goes into pages and into the feed, which is XML: a character
// that XML does not allow becomes U+FFFD.
TEST(HtmlText, TheTitleIsEscapedAndKeepsItsUtf8) {
  const struct {
    std::string_view utf8;
    std::string_view html;
  } cases[] = {
      {"Caf\xc3\xa9 <b>\x07", "Caf\xc3\xa9 &lt;b&gt;\xef\xbf\xbd"},
      {"a&b 'c\"", "a&amp;b &#39;c&quot;"},
      {"\xef\xbf\xbe|\xef\xbf\xbf|\xef\xb7\x90|\xf4\x8f\xbf\xbf", "\uFFFD|\uFFFD|\uFFFD|\uFFFD"},
      {"\xc2\x85\x7f\t", "\uFFFD\uFFFD\uFFFD"},  // C1 NEL, DEL, tab
      {"\xef\xbf\xbd\xef\xbf\xbc \xf0\x9f\x92\xbe", "\uFFFD\uFFFC \U0001F4BE"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendHtmlUtf8(out, c.utf8);
    EXPECT_EQ(out, c.html) << c.utf8;
  }
  EXPECT_TRUE(IsUtf8("Caf\xc3\xa9"));
  EXPECT_FALSE(IsUtf8("Caf\xe9"));
}

}  // namespace
}  // namespace vellum::web
