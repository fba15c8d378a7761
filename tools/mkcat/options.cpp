/*
 * Turns the argument list into a CommandLine and holds the usage, help and version texts.
 * ParseCommandLine makes one pass from left to right: switches and option values go straight into
 * the build options, and other arguments are kept aside as positionals. Rules that span several
 * arguments are checked after the pass, once everything has been seen. The helpers check single
 * values and throw UsageError with the text that was refused, so a CommandLine asking for a build
 * comes back only when every argument was accepted.
 */
#include "mkcat/options.hpp"

#include <optional>

#include "text/charset.hpp"

namespace vellum::mkcat {
namespace {

// Takes exactly one character, so "01", "10" and "" are all refused. The size is tested first,
// which keeps text[0] from being read on an empty argument.
int ParseDiscNumber(std::string_view text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '9') {
    throw UsageError("the disc number must be 1 to 9, not \"" + std::string(text) + "\"");
  }
  return text[0] - '0';
}

// The shared name parser also knows kLocale, which is no choice for this option, so it is refused
// with the same message as an unknown name.
Charset ParseCharset(std::string_view text) {
  const auto name = text::ParseCharsetName(text);
  if (name && *name != text::CharsetName::kLocale) return *name;
  throw UsageError("the character set must be cp437, utf-8 or auto, not \"" + std::string(text) +
                   "\"");
}

// --jobs: how many archives are read at once.
unsigned ParseJobs(std::string_view text) {
  // Zero doubles as the mark of a bad value: an empty text leaves it, a stray character puts it
  // back ("12x" gives 0), and the range test below refuses it. Leading zeros do no harm: "007" is
  // 7.
  unsigned jobs = 0;
  for (const char c : text) {
    // Testing the size before the next digit is added keeps the number from overflowing, however
    // long the text is. At most 1000 can go on to the multiplication, so `jobs` never passes
    // 10009.
    if (c < '0' || c > '9' || jobs > 1000) {
      jobs = 0;
      break;
    }
    jobs = jobs * 10 + static_cast<unsigned>(c - '0');
  }
  if (jobs < 1 || jobs > 1000) {
    throw UsageError("--jobs must be 1 to 1000, not \"" + std::string(text) + "\"");
  }
  return jobs;
}

// "--name=value" or "--name value" / "-o value": the value, or nothing when
// `arg` is not this option.
std::optional<std::string> OptionValue(const std::vector<std::string_view>& args, std::size_t& i,
                                       std::string_view long_name, std::string_view short_name) {
  const std::string_view arg = args[i];
  // The "=" is part of the prefix, so a longer option that merely begins with this name does not
  // match. "--report=" does match, and its value is the empty string.
  const std::string with_equals = std::string(long_name) + "=";
  if (arg.starts_with(with_equals)) return std::string(arg.substr(with_equals.size()));
  // The short form has to stand alone: "-j 4" is taken, while "-j4" and "-j=4" match nothing and
  // end as unknown options.
  if (arg != long_name && (short_name.empty() || arg != short_name)) return std::nullopt;
  if (i + 1 >= args.size()) throw UsageError(std::string(arg) + " needs a value");
  // Moves the caller's index on to the value, so that its loop does not read the value again as an
  // argument. Whatever comes next is taken, even with a leading dash: "-o --group" names a folder
  // called "--group".
  return std::string(args[++i]);
}

}  // namespace

// Arguments take effect in order: a repeated option keeps its last value, and the first error ends
// the pass. So "--help --jobs 0" shows the help, but "--jobs 0 --help" is a usage error.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  std::vector<std::string_view> positional;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" counts as a positional, and after "--" so does everything else, which lets a disc
    // folder have a name that starts with a dash.
    if (options_done || !arg.starts_with('-') || arg == "-") {
      positional.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (arg == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (arg == "--first-99") {
      line.build.first_99 = true;
    } else if (arg == "--group") {
      line.build.group = true;
    } else if (arg == "--top-only") {
      line.build.top_only = true;
    } else if (arg == "--no-archive-descriptions") {
      line.build.archive_descriptions = false;
    } else if (auto charset = OptionValue(args, i, "--charset", "")) {
      // The conditions in this chain test whether a value was found, not what it holds, so an
      // empty value still selects its branch. A call that does not match leaves `i` alone, so the
      // next option can be tried on the same argument.
      line.build.charset = ParseCharset(*charset);
    } else if (auto report = OptionValue(args, i, "--report", "")) {
      line.build.report_file = *report;
    } else if (auto dir = OptionValue(args, i, "--output", "-o")) {
      line.build.output_dir = *dir;
    } else if (auto jobs = OptionValue(args, i, "--jobs", "-j")) {
      line.build.jobs = ParseJobs(*jobs);
    } else if (auto file = OptionValue(args, i, "--dirs", "")) {
      line.build.dirs_file = *file;
    } else {
      throw UsageError("unknown option " + std::string(arg));
    }
  }
  // Can only be counted here, since positionals may stand before, between or after the options.
  // --help and --version have returned by now and need neither of the two.
  if (positional.size() != 2) {
    throw UsageError("expected a disc folder or image and a disc number");
  }
  if (line.build.group && line.build.dirs_file) {
    throw UsageError("--group takes the top-level folders; an area list (--dirs) names its own");
  }
  line.build.disc_root = std::string(positional[0]);
  // Read after the count is known to be right, so a missing argument is reported as such and not
  // as a bad disc number.
  line.build.disc_number = ParseDiscNumber(positional[1]);
  return line;
}

// Has no newline at its end: the callers add what they need, one after a usage error and a blank
// line in the help.
std::string UsageLine() {
  return "usage: vellumtracker-mkcat [-o DIR] [--dirs FILE] [--top-only] [--first-99]\n"
         "                           [--group] [--charset cp437|utf-8|auto] [--report FILE]\n"
         "                           [--no-archive-descriptions] [-j N] DISC DISC_NUMBER";
}

// Starts with UsageLine, so the short and the long text share one synopsis. The descriptions below
// it are plain text that nothing ties to ParseCommandLine: an option added or changed there has to
// be changed here and in UsageLine by hand.
std::string HelpText() {
  return UsageLine() + "\n\n" +
         "Builds the catalogue archive ROMn.DTA of a disc for vellumtracker: an index of\n"
         "up to 99 directories and one 80-column listing per directory, with each file's\n"
         "name, size, date and description (from FILES.BBS, the disc's 00-INDEX.TXT,\n"
         "DESCRIPT.ION, or the FILE_ID.DIZ or DESC.SDI inside an archive). A directory lists its\n"
         "folder's whole tree, each sub-folder under a heading line.\n\n"
         "  DISC                the disc's root folder, or an image of it: an ISO 9660\n"
         "                      .iso, a .cue sheet with its .bin, or a raw .bin alone\n"
         "  DISC_NUMBER         1 to 9; the archive is ROM<n>.DTA (the viewer reads 1 and 2)\n"
         "  -o, --output DIR    write the archive into DIR, which is made (with its\n"
         "                      parents) where missing (default: the current folder)\n"
         "  --dirs FILE         take the directories from an area list: one folder of the\n"
         "                      disc per line (\\DOS\\PATH or unix/path), then blanks or a\n"
         "                      TAB and the name to show (default: the top-level folders\n"
         "                      in name order, after the root's own files)\n"
         "  --top-only          list only each folder's own files, not its sub-folders\n"
         "  --first-99          with more than 99 directories (the root's own files take\n"
         "                      one), keep the first 99\n"
         "  --group             with more top-level folders than that, put consecutive\n"
         "                      folders into at most 99 directories of nearly equal size,\n"
         "                      each named by its range (\"DISK0001 - DISK0022\")\n"
         "  --charset SET       cp437, utf-8 or auto: how names and description files\n"
         "                      are written (default auto: decided for each file)\n"
         "  --report FILE       write the names left out of the catalogue to FILE, one a\n"
         "                      line, with the reason after a TAB\n"
         "  --no-archive-descriptions\n"
         "                      do not look inside archives for descriptions\n"
         "  -j, --jobs N        read up to N archives at once (default, and at most: one\n"
         "                      per processor)\n"
         "  -h, --help          show this help\n"
         "  --version           show the version\n\n"
         "Exit status: 0 when the archive was written, 2 when it was written but part of\n"
         "the disc could not be read (named in the summary), or when an output would\n"
         "overwrite an input; 1 on an error.\n"
         "Needs zip and unzip (Info-ZIP) on PATH; arj and nomarch for the descriptions\n"
         "of ARJ and ARC archives.\n";
}

std::string VersionText() { return std::string("vellumtracker-mkcat ") + VELLUM_VERSION + "\n"; }

}  // namespace vellum::mkcat
