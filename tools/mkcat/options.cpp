#include "mkcat/options.hpp"

#include <optional>

namespace vellum::mkcat {
namespace {

int ParseDiscNumber(std::string_view text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '9') {
    throw UsageError("the disc number must be 1 to 9, not \"" + std::string(text) + "\"");
  }
  return text[0] - '0';
}

// "--name=value" or "--name value" / "-o value": the value, or nothing when
// `arg` is not this option.
std::optional<std::string> OptionValue(const std::vector<std::string_view>& args, std::size_t& i,
                                       std::string_view long_name, std::string_view short_name) {
  const std::string_view arg = args[i];
  const std::string with_equals = std::string(long_name) + "=";
  if (arg.starts_with(with_equals)) return std::string(arg.substr(with_equals.size()));
  if (arg != long_name && (short_name.empty() || arg != short_name)) return std::nullopt;
  if (i + 1 >= args.size()) throw UsageError(std::string(arg) + " needs a value");
  return std::string(args[++i]);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  std::vector<std::string_view> positional;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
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
    } else if (auto dir = OptionValue(args, i, "--output", "-o")) {
      line.build.output_dir = *dir;
    } else if (auto file = OptionValue(args, i, "--dirs", "")) {
      line.build.dirs_file = *file;
    } else {
      throw UsageError("unknown option " + std::string(arg));
    }
  }
  if (positional.size() != 2) throw UsageError("expected a disc folder and a disc number");
  line.build.disc_root = std::string(positional[0]);
  line.build.disc_number = ParseDiscNumber(positional[1]);
  return line;
}

std::string UsageLine() {
  return "usage: vellumtracker-mkcat [-o DIR] [--dirs FILE] [--first-99] DISC_FOLDER DISC_NUMBER";
}

std::string HelpText() {
  return UsageLine() + "\n\n" +
         "Builds the catalogue archive ROMn.DTA of a disc for vellumtracker: an index of\n"
         "up to 99 directories and one 80-column listing per directory, with each file's\n"
         "name, size, date and description (from FILES.BBS, DESCRIPT.ION, or the\n"
         "FILE_ID.DIZ inside a zip file).\n\n"
         "  DISC_FOLDER         the disc's root folder\n"
         "  DISC_NUMBER         1 to 9; the archive is ROM<n>.DTA (the viewer reads 1 and 2)\n"
         "  -o, --output DIR    write the archive into DIR (default: the current folder)\n"
         "  --dirs FILE         take the directories from FILE: one folder of the disc\n"
         "                      per line, optionally followed by a TAB and the name to\n"
         "                      show (default: the top-level folders in name order)\n"
         "  --first-99          with more than 99 folders, keep the first 99\n"
         "  -h, --help          show this help\n"
         "  --version           show the version\n\n"
         "Needs zip and unzip (Info-ZIP) on PATH.\n";
}

std::string VersionText() { return std::string("vellumtracker-mkcat ") + VELLUM_VERSION + "\n"; }

}  // namespace vellum::mkcat
