#include "mkcat/catalogue_builder.hpp"

#include <ctime>

#include "mkcat/build_error.hpp"
#include "mkcat/descriptions.hpp"
#include "mkcat/file_id_diz.hpp"
#include "mkcat/listing_layout.hpp"
#include "mkcat/text.hpp"

namespace vellum::mkcat {
namespace {

Date LocalDate(std::time_t time) {
  std::tm parts{};
  if (::localtime_r(&time, &parts) == nullptr) return {};
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// The description files of one folder and the counters of the whole build.
class ListingMaker {
 public:
  ListingMaker(const FolderContents& contents, BuildReport& report) : report_(report) {
    if (contents.files_bbs) files_bbs_ = ParseFilesBbs(ReadWholeFile(*contents.files_bbs));
    if (contents.descript_ion) {
      descript_ion_ = ParseDescriptIon(ReadWholeFile(*contents.descript_ion));
    }
  }

  ListingEntry EntryFor(const DiscFile& file) {
    ListingEntry entry;
    entry.name = ToCp437(file.name, &report_.replaced_characters);
    if (entry.name.size() > NameWidthFor(file.size_bytes)) ++report_.shortened_names;
    entry.size_bytes = file.size_bytes;
    entry.date = LocalDate(file.modified);
    entry.description = DescriptionOf(file);
    return entry;
  }

 private:
  // FILES.BBS first, then DESCRIPT.ION, then the archive's own FILE_ID.DIZ;
  // an entry without text leaves the next source its say.
  std::vector<std::string> DescriptionOf(const DiscFile& file) {
    for (const auto& source : {&files_bbs_, &descript_ion_}) {
      const auto* lines = source->Find(file.name);
      if (lines != nullptr && !lines->empty()) {
        std::vector<std::string> text;
        for (const auto& line : *lines) {
          text.push_back(ToCp437(line, source->encoding, &report_.replaced_characters));
        }
        return text;
      }
    }
    if (LooksLikeZip(file.name)) {
      const auto line = ReadFileIdDiz(file.path);
      if (!line.empty()) return {ToCp437(line, &report_.replaced_characters)};
    }
    return {};
  }

  BuildReport& report_;
  Descriptions files_bbs_;
  Descriptions descript_ion_;
};

void CheckStop(const BuildOptions& options) {
  if (options.stop_requested && options.stop_requested()) throw Interrupted();
}

std::string BuildListing(const DirectorySlot& slot, std::size_t number, const BuildOptions& options,
                         BuildReport& report) {
  const auto contents = ScanFolder(slot.folder);
  ListingMaker maker(contents, report);
  std::string bytes;
  std::size_t records = 0;
  for (const auto& file : contents.files) {
    CheckStop(options);
    for (const auto& text : FormatEntry(maker.EntryFor(file))) {
      AppendRecord(bytes, text);
      ++records;
    }
  }
  if (records > kMaxListingRecords) {
    throw BuildError("directory " + std::to_string(number) + " (" + slot.folder.string() +
                     ") would have a listing of " + std::to_string(records) +
                     " lines; the viewer reads at most " + std::to_string(kMaxListingRecords));
  }
  report.files += contents.files.size();
  return bytes;
}

std::vector<DirectorySlot> ChooseDirectories(const BuildOptions& options) {
  auto slots = options.dirs_file ? FoldersFromList(options.disc_root, *options.dirs_file)
                                 : TopLevelFolders(options.disc_root);
  LimitToIndex(slots, options.first_99);
  return slots;
}

}  // namespace

std::string ArchiveName(int disc_number) {
  return "ROM" + std::to_string(disc_number % 10) + ".DTA";
}

std::string ListingMemberName(std::size_t directory_number) {
  const std::string digits = std::to_string(directory_number % 100);
  return (digits.size() == 1 ? "0" + digits : digits) + ".CDR";
}

std::string BuildIndex(const std::vector<std::string>& names) {
  std::string index;
  for (std::size_t i = 0; i < kMaxDirectories; ++i) {
    if (i < names.size()) index += names[i];
    index += "\r\n";
  }
  return index;
}

BuildReport BuildCatalogue(const BuildOptions& options) {
  BuildReport report;
  const auto slots = ChooseDirectories(options);
  std::vector<std::string> names;
  std::vector<Member> members{{"INDEX.CDR", {}}};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    names.push_back(ToCp437(slots[i].display_name, &report.replaced_characters));
    members.push_back({ListingMemberName(i + 1), BuildListing(slots[i], i + 1, options, report)});
  }
  members.front().bytes = BuildIndex(names);
  report.directories = slots.size();
  report.archive = options.output_dir / ArchiveName(options.disc_number);
  WriteArchive(options.output_dir, ArchiveName(options.disc_number), members,
               options.stop_requested);
  return report;
}

}  // namespace vellum::mkcat
