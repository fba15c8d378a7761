/*
 * Builds the Atom feed, the sitemap and robots.txt in memory and returns each as a string.
 * SiteAddress joins a path with the base URL but does not escape it, so the feed and the sitemap
 * escape each address as they append it. The feed relies on the order of its input: the first file
 * gives the date of the whole feed, so the newest must come first.
 */
#include "web/pages/site_feeds.hpp"

#include "format/member_names.hpp"
#include "web/base/html_text.hpp"

namespace vellum::web {
namespace {

// `base_url` joined with a path of the site; the path alone without one.
std::string SiteAddress(const SiteOptions& options, std::string_view path) {
  if (options.base_url.empty()) return std::string(path);
  std::string out = options.base_url;
  // A base of "x/cdrom" and one of "x/cdrom/" both give "x/cdrom/new.html".
  if (out.back() != '/') out += '/';
  out += path;
  return out;
}

}  // namespace

std::string AtomFeed(const SiteOptions& options, const std::vector<NewFile>& newest) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<title>";
  AppendHtmlUtf8(out, options.title);
  out += ": new files</title>\n<id>";
  // An Atom id has to be an absolute address, which a bare path is not, so a site without a base
  // URL names its feed by a URN.
  if (options.base_url.empty()) {
    out += "urn:vellumtracker:feed";
  } else {
    AppendHtmlUtf8(out, SiteAddress(options, "feed.xml"));
  }
  out += "</id>\n<link rel=\"alternate\" href=\"";
  AppendHtmlUtf8(out, SiteAddress(options, "new.html"));
  out += "\"/>\n";
  // Atom requires this element even in a feed without entries; the test also keeps newest[0] from
  // being read on an empty list.
  out += "<updated>" + (newest.empty() ? std::string("1980-01-01") : IsoDate(newest[0].date)) +
         "T00:00:00Z</updated>\n<author><name>";
  AppendHtmlUtf8(out, options.title);
  out += "</name></author>\n";
  for (const NewFile& file : newest) {
    const auto link = SiteAddress(options, NewFileLink(file));
    out += "<entry>\n<title>";
    // The CP437 fields go through AppendHtml, the UTF-8 ones through AppendHtmlUtf8; swapping the
    // two would garble characters beyond ASCII.
    AppendHtml(out, file.file_name);
    out += " (";
    AppendHtml(out, file.caption);
    out += ")</title>\n<id>";
    if (options.base_url.empty()) {
      // Disc 1, directory 7 and anchor X.ZIP give "urn:vellumtracker:cd1:07:X.ZIP".
      out += std::string("urn:vellumtracker:cd") + format::DiscDigit(file.disc) + ":" +
             format::ListingFileName(file.directory_no).substr(0, 2) + ":";
      AppendUrlPart(out, file.anchor);
    } else {
      AppendHtmlUtf8(out, link);
    }
    out += "</id>\n<link rel=\"alternate\" href=\"";
    AppendHtmlUtf8(out, link);
    out += "\"/>\n";
    if (!file.download.empty()) {
      out += "<link rel=\"enclosure\" href=\"";
      AppendHtmlUtf8(out, file.download);
      out += "\"/>\n";
    }
    out += "<updated>" + IsoDate(file.date) + "T00:00:00Z</updated>\n<summary>";
    AppendHtml(out, file.size);
    out += " bytes: ";
    AppendHtml(out, file.description);
    out += "</summary>\n</entry>\n";
  }
  out += "</feed>\n";
  return out;
}

std::string Sitemap(const SiteOptions& options, const std::vector<SiteDisc>& discs) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  const auto add = [&](std::string_view path) {
    out += "<url><loc>";
    AppendHtmlUtf8(out, SiteAddress(options, path));
    out += "</loc></url>\n";
  };
  add("index.html");
  add("search.html");
  add("new.html");
  for (const SiteDisc& disc : discs) {
    for (const SiteListing& listing : disc.listings) {
      add(ListingPagePath(disc.disc, listing.directory_no));
    }
  }
  out += "</urlset>\n";
  return out;
}

std::string RobotsText(const SiteOptions& options) {
  std::string out = "User-agent: *\nAllow: /\n";
  // A robot takes only a full address of the sitemap.
  if (!options.base_url.empty()) out += "Sitemap: " + SiteAddress(options, "sitemap.xml") + "\n";
  return out;
}

}  // namespace vellum::web
