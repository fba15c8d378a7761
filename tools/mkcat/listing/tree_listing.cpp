#include "listing/tree_listing.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "archives/archive_descriptions.hpp"
#include "base/build_error.hpp"
#include "base/text.hpp"
#include "discs/list_file.hpp"
#include "listing/listing_layout.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::string ReasonText(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::kDescriptionFile:
      return "description file";
    case LeftOutReason::kHidden:
      return "hidden";
    case LeftOutReason::kSymbolicLink:
      return "symbolic link";
    case LeftOutReason::kNotRegular:
      return "not a regular file";
    case LeftOutReason::kOlderVersion:
      return "older version; the highest is kept";
    case LeftOutReason::kListingFull:
      return "listing full (" + std::to_string(kMaxListingRecords) + " records)";
    case LeftOutReason::kTopOnly:
      return "below a folder listed with --top-only";
    case LeftOutReason::kNotListed:
      return "in no folder of the area list";
    case LeftOutReason::kPast99:
      return "in a folder past the 99th directory";
    case LeftOutReason::kDamaged:
      return "cannot read: its data lies past the end of the image";
    case LeftOutReason::kCount:
      break;
  }
  return "left out";
}

Date LocalDate(std::time_t time) {
  std::tm parts{};
  if (::localtime_r(&time, &parts) == nullptr) return {};
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

void CheckStop(const BuildOptions& options) {
  if (options.stop_requested && options.stop_requested()) throw Interrupted();
}

// A name of the disc as CP437, read in the encoding --charset gives it.
std::string NameToCp437(const std::string& name, Charset charset, BuildReport& report) {
  return ToCp437(name, ChooseEncoding(name, charset), &report.replaced_characters);
}

// The description sources of one folder: its FILES.BBS, else its own index
// file, else its table in the disc's index; then its DESCRIPT.ION; then an
// archive's own FILE_ID.DIZ or DESC.SDI. An entry of a list may name a
// sub-folder: that is the folder's description.
class FolderDescriptions {
 public:
  // `quiet`: nothing is noted of the lists (read only to look up one name,
  // where the folder's own reading notes them).
  FolderDescriptions(const FolderContents& contents, DiscFolder& folder,
                     const std::string& relative, DiscContext& context, bool quiet = false)
      : context_(context), folder_(folder), relative_(relative), quiet_(quiet) {
    const auto charset = context.options.charset;
    if (contents.files_bbs) {
      primary_ = Read(*contents.files_bbs, ParseFilesBbs, charset);
    } else if (contents.index_file && !IsDiscIndex(*contents.index_file)) {
      primary_ = Read(*contents.index_file, ParseFilesBbs, charset);
      index_file_ = contents.index_file;
    } else if (context.disc_index) {
      primary_ = DiscIndexSection();
    }
    if (contents.descript_ion) {
      secondary_ = Read(*contents.descript_ion, ParseDescriptIon, charset);
    }
    for (const auto& file : contents.files) disc_keys_.insert(KeyOf(file.name));
    for (const auto& name : contents.sub_folders) disc_keys_.insert(KeyOf(ListedName(name)));
    // An index file is a description file only when it describes a file here.
    if (index_file_) {
      bool describes = false;
      for (const auto& key : disc_keys_) describes = describes || primary_.FindKey(key) != nullptr;
      // Then it is a file like any other, and none of its words describe.
      if (!describes) {
        index_file_.reset();
        primary_ = {};
      }
    }
  }

  // Whether `file` is a description file that was read, and so not listed.
  bool IsSource(const DiscFile& file) const {
    if (index_file_ && file.disc_name == *index_file_) return true;
    return IsDiscIndex(file.disc_name);
  }

  std::string KeyOf(const std::string& disc_name) const {
    return DescriptionKey(disc_name, ChooseEncoding(disc_name, context_.options.charset));
  }

  // A list's description wins over the archive's. `cut` is set when the
  // archive's was cut at its longest.
  std::vector<std::string> DescriptionOf(const DiscFile& file, bool& cut) {
    auto text = ListDescriptionOf(file.name);
    if (!text.empty() || context_.archives == nullptr || ArchiveFormatOf(file.name) == nullptr) {
      return text;
    }
    auto& report = context_.log.report();
    const auto shown = Join(relative_, file.disc_name);
    try {
      return ArchiveDescriptionLines(ReadArchive(file, shown), shown, context_.options.charset,
                                     report, cut);
    } catch (const UnreadableFile& e) {
      report.unreadable_archives.push_back({shown, e.reason()});
      return {};
    }
  }

  // Starts reading, on the pool's workers, the archives among `files` whose
  // descriptions DescriptionOf will take from them, in the order it will.
  void ReadArchivesAhead(const std::vector<DiscFile>& files) {
    if (context_.pool == nullptr || context_.archives == nullptr) return;
    std::vector<FolderPrefetch::Archive> archives;
    for (const auto& file : files) {
      if (IsSource(file) || ArchiveFormatOf(file.name) == nullptr || HasListDescription(file.name))
        continue;
      archives.push_back({Join(relative_, file.disc_name),
                          [this, &file] { return folder_.OpenReader(file.disc_name); }});
    }
    if (!archives.empty()) ahead_.emplace(*context_.pool, std::move(archives));
  }

  // The description a list gives the sub-folder `name`, for its heading.
  std::vector<std::string> FolderDescriptionOf(const std::string& name) {
    return ListDescriptionOf(ListedName(name));
  }

  // The description the folder's own DESCRIPT.ION gives it, as "..".
  std::vector<std::string> OwnDescription() {
    const auto* lines = secondary_.FindKey("..");
    if (lines == nullptr) return {};
    std::vector<std::string> text;
    for (const auto& line : *lines) {
      text.push_back(
          ToCp437(line, secondary_.encoding, &context_.log.report().replaced_characters));
    }
    return text;
  }

  // Counts the duplicates of the folder's list, and its entries of files
  // that the folder lacks: a name with a "." that no file here has (a word
  // without one, at the start of a line, is a heading of the list).
  void CountListProblems() {
    context_.log.report().duplicates += primary_.duplicates;
    for (const auto& name : primary_.names) {
      const auto key = DescriptionKey(name, primary_.encoding);
      if (name.find('.') == std::string::npos || disc_keys_.contains(key)) continue;
      context_.log.DescribedButMissing(Join(relative_, name));
    }
  }

 private:
  std::vector<std::string> ListDescriptionOf(const std::string& listed_name) {
    const auto key = KeyOf(listed_name);
    auto& report = context_.log.report();
    for (const auto* source : {&primary_, &secondary_}) {
      const auto* lines = source->FindKey(key);
      if (lines != nullptr && !lines->empty()) {
        std::vector<std::string> text;
        for (const auto& line : *lines) {
          text.push_back(ToCp437(line, source->encoding, &report.replaced_characters));
        }
        return text;
      }
    }
    return {};
  }

  bool HasListDescription(const std::string& listed_name) const {
    const auto key = KeyOf(listed_name);
    for (const auto* source : {&primary_, &secondary_}) {
      const auto* lines = source->FindKey(key);
      if (lines != nullptr && !lines->empty()) return true;
    }
    return false;
  }

  ArchiveDescription ReadArchive(const DiscFile& file, const std::string& shown) {
    if (ahead_ && ahead_->NextIs(shown)) return ahead_->TakeNext();
    const auto reader = folder_.OpenReader(file.disc_name);
    return context_.archives->Read(*reader, shown);
  }

  template <typename Parse>
  Descriptions Read(const std::string& name, Parse parse, Charset charset) {
    ListText list;
    try {
      list = folder_.ReadList(name);
    } catch (const UnreadableFile& e) {
      // A damaged sector or a locked list costs its descriptions, not the disc.
      if (!quiet_) context_.log.CannotReadList(Join(relative_, name), e.reason());
      return {};
    }
    if (list.too_large) {
      if (!quiet_) context_.log.report().lists_too_large.push_back(Join(relative_, name));
      return {};
    }
    auto result = parse(list.bytes, charset);
    if (result.encoding == Encoding::kUtf8 && !quiet_) {
      context_.log.report().utf8_files.push_back(Join(relative_, name));
    }
    if (!result.columns.empty() && !quiet_) {
      context_.log.report().list_columns.push_back(
          name + (relative_.empty() ? "" : " in " + relative_) + ": " + result.columns);
    }
    return result;
  }

  bool IsDiscIndex(const std::string& name) const {
    return relative_.empty() && context_.disc_index && name == context_.disc_index->name;
  }

  Descriptions DiscIndexSection() const {
    const auto& index = *context_.disc_index;
    const auto it = index.sections.by_folder.find(FolderKey(ListedPath(relative_)));
    if (it == index.sections.by_folder.end()) return {};
    std::string bytes(it->second.length, '\0');
    const auto got =
        ::pread(index.fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(it->second.offset));
    if (got != static_cast<ssize_t>(bytes.size())) {
      throw BuildError("cannot read " + index.name + ": " + std::strerror(got < 0 ? errno : EIO));
    }
    return ParseDescriptionList(bytes, index.sections.encoding, &index.sections.layout);
  }

  DiscContext& context_;
  DiscFolder& folder_;
  const std::string& relative_;
  bool quiet_;
  Descriptions primary_;
  Descriptions secondary_;
  std::optional<std::string> index_file_;
  std::unordered_set<std::string> disc_keys_;
  std::optional<FolderPrefetch> ahead_;
};

// Opens sub-folder `name` of `parent` and hands it to `walk`. A folder that
// cannot be opened, or is no longer the folder its parent showed, is named
// with why (and counted as a folder, when `counted`); the rest of the disc
// goes on without it.
template <typename Walk>
void EnterFolder(DiscFolder& parent, const std::string& name, const std::string& relative,
                 bool counted, DiscContext& context, Walk walk) {
  std::unique_ptr<DiscFolder> folder;
  try {
    folder = parent.OpenFolder(name);
  } catch (const UnreadableFolder& e) {
    if (counted) ++context.log.report().folders;
    context.log.CannotRead(relative, e.reason());
    return;
  }
  walk(*folder);
}

// Notes the names a folder leaves out on its own: hidden files and folders,
// links, special files, files a damaged image has lost.
void NoteSpecialEntries(const FolderContents& contents, DiscFolder& folder,
                        const std::string& relative, DiscContext& context);

// Notes every file of a folder's tree with `reason`, except the trees of
// folders that are directories themselves.
void LeaveOutTree(DiscFolder& folder, const std::string& relative, LeftOutReason reason,
                  DiscContext& context);

// What `folder` holds, or nothing when it cannot be read; then it is named,
// with why, and the rest of the disc goes on without it.
std::optional<FolderContents> ScanOrNote(DiscFolder& folder, const std::string& relative,
                                         DiscContext& context) {
  try {
    return ScanFolder(folder);
  } catch (const UnreadableFolder& e) {
    context.log.CannotRead(relative, e.reason());
    return std::nullopt;
  }
}

// Notes a folder's FILES.BBS and DESCRIPT.ION, which are never listed.
void NoteDescriptionLists(const FolderContents& contents, const std::string& relative,
                          DiscContext& context) {
  for (const auto& name : {contents.files_bbs, contents.descript_ion}) {
    if (name) context.log.LeaveOut(Join(relative, *name), LeftOutReason::kDescriptionFile);
  }
}

// The parts of the disc below `folder` that no directory lists.
void FindUnlisted(DiscFolder& folder, const std::string& relative, DiscContext& context);
void FindUnlistedBelow(DiscFolder& parent, const std::string& name, const std::string& relative,
                       DiscContext& context);

// The disc's root when it is no directory only because it holds no files of
// its own (the top-level folders are the directories): its description
// lists are read as any folder's are, so that what they describe and the
// root lacks is counted, and they are left out as description files.
void NoteRootWithoutFiles(DiscFolder& root, DiscContext& context) {
  CheckStop(context.options);
  const auto contents = ScanFolder(root);
  const std::string relative;  // FolderDescriptions holds on to it
  NoteSpecialEntries(contents, root, relative, context);
  FolderDescriptions descriptions(contents, root, relative, context);
  NoteDescriptionLists(contents, relative, context);
  for (const auto& file : contents.files) {
    // Only the disc's index can be here: any other file makes the root a
    // directory.
    context.log.LeaveOut(file.disc_name, descriptions.IsSource(file)
                                             ? LeftOutReason::kDescriptionFile
                                             : LeftOutReason::kNotListed);
  }
  descriptions.CountListProblems();
  for (const auto& name : contents.sub_folders) FindUnlistedBelow(root, name, name, context);
}

// A folder listed with --top-only: its own files are listed; its
// sub-folders' trees are not. A folder that cannot be read was named when
// its listing was made.
void NoteBelowTopOnly(DiscFolder& folder, const std::string& relative, DiscContext& context) {
  std::vector<std::string> sub_folders;
  try {
    sub_folders = ScanFolder(folder).sub_folders;
  } catch (const UnreadableFolder&) {
    return;
  }
  for (const auto& name : sub_folders) {
    const auto sub = Join(relative, name);
    if (context.slots.contains(sub) || context.dropped.contains(sub)) {
      FindUnlistedBelow(folder, name, sub, context);
    } else {
      EnterFolder(folder, name, sub, true, context, [&](DiscFolder& below) {
        LeaveOutTree(below, sub, LeftOutReason::kTopOnly, context);
      });
    }
  }
}

void FindUnlisted(DiscFolder& folder, const std::string& relative, DiscContext& context) {
  const auto slot = context.slots.find(relative);
  if (slot == context.slots.end() && relative.empty() && !context.options.dirs_file) {
    NoteRootWithoutFiles(folder, context);
    return;
  }
  if (slot == context.slots.end()) {
    const auto reason =
        context.dropped.contains(relative) ? LeftOutReason::kPast99 : LeftOutReason::kNotListed;
    LeaveOutTree(folder, relative, reason, context);
    return;
  }
  if (slot->second->top_only) NoteBelowTopOnly(folder, relative, context);
}

void FindUnlistedBelow(DiscFolder& parent, const std::string& name, const std::string& relative,
                       DiscContext& context) {
  const auto slot = context.slots.find(relative);
  if (slot != context.slots.end()) {
    if (!slot->second->top_only) return;  // its whole tree is listed
    std::unique_ptr<DiscFolder> folder;
    try {
      folder = parent.OpenFolder(name);
    } catch (const UnreadableFolder&) {
      return;  // named when its listing was made
    }
    NoteBelowTopOnly(*folder, relative, context);
    return;
  }
  EnterFolder(parent, name, relative, true, context,
              [&](DiscFolder& folder) { FindUnlisted(folder, relative, context); });
}

void NoteSpecialEntries(const FolderContents& contents, DiscFolder& folder,
                        const std::string& relative, DiscContext& context) {
  for (const auto& entry : contents.left_out) {
    context.log.LeaveOut(Join(relative, entry.name), entry.reason, entry.detail);
  }
  for (const auto& name : contents.hidden_folders) {
    const auto sub = Join(relative, name);
    EnterFolder(folder, name, sub, false, context, [&](DiscFolder& hidden) {
      LeaveOutTree(hidden, sub, LeftOutReason::kHidden, context);
    });
  }
}

void LeaveOutTree(DiscFolder& folder, const std::string& relative, LeftOutReason reason,
                  DiscContext& context) {
  CheckStop(context.options);
  if (reason != LeftOutReason::kHidden && !relative.empty()) ++context.log.report().folders;
  const auto scanned = ScanOrNote(folder, relative, context);
  if (!scanned) return;
  const auto& contents = *scanned;
  for (const auto& file : contents.files) {
    const bool disc_index =
        relative.empty() && context.disc_index && file.disc_name == context.disc_index->name;
    context.log.LeaveOut(Join(relative, file.disc_name),
                         disc_index ? LeftOutReason::kDescriptionFile : reason);
  }
  for (const auto& name : {contents.files_bbs, contents.descript_ion}) {
    if (name) context.log.LeaveOut(Join(relative, *name), reason);
  }
  if (reason == LeftOutReason::kHidden) {
    for (const auto& entry : contents.left_out) {
      context.log.LeaveOut(Join(relative, entry.name), LeftOutReason::kHidden);
    }
    for (const auto& name : contents.hidden_folders) {
      const auto sub = Join(relative, name);
      EnterFolder(folder, name, sub, false, context,
                  [&](DiscFolder& hidden) { LeaveOutTree(hidden, sub, reason, context); });
    }
  } else {
    NoteSpecialEntries(contents, folder, relative, context);
  }
  for (const auto& name : contents.sub_folders) {
    const auto sub = Join(relative, name);
    if (reason != LeftOutReason::kHidden && context.slots.contains(sub)) {
      FindUnlistedBelow(folder, name, sub, context);
      continue;
    }
    const bool past_99 = reason != LeftOutReason::kHidden && context.dropped.contains(sub);
    EnterFolder(folder, name, sub, reason != LeftOutReason::kHidden, context,
                [&](DiscFolder& below) {
                  LeaveOutTree(below, sub, past_99 ? LeftOutReason::kPast99 : reason, context);
                });
  }
}

// Makes one directory's listing, folder by folder.
class TreeListing {
 public:
  TreeListing(const DirectorySlot& slot, std::int16_t directory_no, DiscContext& context)
      : slot_(slot), directory_no_(directory_no), context_(context) {}

  std::string Build() {
    if (slot_.members.empty()) {
      AddSlotFolder(slot_.relative, !slot_.heading_first);
    } else {
      for (const auto& member : slot_.members) AddSlotFolder(member, false);
    }
    return std::move(bytes_);
  }

 private:
  void AddSlotFolder(const std::string& relative, bool headless) {
    OpenedFolder opened;
    try {
      opened = OpenRelative(context_.disc, relative);
    } catch (const UnreadableFolder& e) {
      if (!relative.empty()) ++context_.log.report().folders;
      context_.log.CannotRead(relative, e.reason());
      return;
    }
    const auto description = SlotDescription(relative);
    AddFolder(*opened.folder, relative, headless && description.empty(), description);
  }

  // The description that the lists of its parent folder give a directory's
  // own folder, which then opens its listing with its heading.
  std::vector<std::string> SlotDescription(const std::string& relative) {
    if (relative.empty()) return {};
    const auto slash = relative.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    // A parent read once for all of its sub-folders: with --group, the
    // root's thousands of folders would each read the root again.
    auto [described, first_time] = context_.sub_folder_descriptions.try_emplace(parent);
    if (first_time) described->second = SubFolderDescriptions(parent);
    const auto found = described->second.find(name);
    if (found == described->second.end()) return {};
    return found->second;
  }

  // What the lists of the folder `parent` give its sub-folders (none where it
  // cannot be read: the walk names it where it lists or leaves it out).
  std::unordered_map<std::string, std::vector<std::string>> SubFolderDescriptions(
      const std::string& parent) {
    std::unordered_map<std::string, std::vector<std::string>> described;
    try {
      const auto opened = OpenRelative(context_.disc, parent);
      const auto contents = ScanFolder(*opened.folder);
      FolderDescriptions descriptions(contents, *opened.folder, parent, context_, true);
      for (const auto& sub : contents.sub_folders) {
        auto description = descriptions.FolderDescriptionOf(sub);
        if (!description.empty()) described.emplace(sub, std::move(description));
      }
    } catch (const UnreadableFolder&) {
    } catch (const UnreadableFile&) {
    }
    return described;
  }

  // `headless`: the folder's files go in without a heading. A folder with a
  // description has its heading and description first, files or none.
  void AddFolder(DiscFolder& folder, const std::string& relative, bool headless,
                 const std::vector<std::string>& description) {
    if (!relative.empty()) ++context_.log.report().folders;
    const auto scanned = ScanOrNote(folder, relative, context_);
    if (!scanned) return;
    const auto& contents = *scanned;
    shown_names_.NewFolder();
    NoteSpecialEntries(contents, folder, relative, context_);
    FolderDescriptions descriptions(contents, folder, relative, context_);
    descriptions.ReadArchivesAhead(contents.files);
    NoteDescriptionLists(contents, relative, context_);
    bool heading_due = !headless;
    // Where its parent's lists do not describe it, its own DESCRIPT.ION may.
    const auto own = description.empty() && !relative.empty() ? descriptions.OwnDescription()
                                                              : std::vector<std::string>{};
    if (!own.empty()) heading_due = true;
    if (heading_due && (!description.empty() || !own.empty())) {
      AddHeading(relative, description.empty() ? own : description);
      heading_due = false;
    }
    for (const auto& file : contents.files) {
      CheckStop(context_.options);
      if (descriptions.IsSource(file)) {
        context_.log.LeaveOut(Join(relative, file.disc_name), LeftOutReason::kDescriptionFile);
        continue;
      }
      AddFile(file, descriptions, relative, heading_due);
    }
    descriptions.CountListProblems();
    if (slot_.top_only) return;
    for (const auto& name : contents.sub_folders) {
      const auto sub = Join(relative, name);
      if (context_.slots.contains(sub) || context_.dropped.contains(sub)) continue;
      const auto sub_description = descriptions.FolderDescriptionOf(name);
      EnterFolder(folder, name, sub, true, context_,
                  [&](DiscFolder& below) { AddFolder(below, sub, false, sub_description); });
    }
  }

  void AddFile(const DiscFile& file, FolderDescriptions& descriptions, const std::string& relative,
               bool& heading_due) {
    auto& report = context_.log.report();
    ListingEntry entry;
    const auto whole_name = NameToCp437(file.name, context_.options.charset, report);
    entry.name = shown_names_.Take(whole_name, file.size_bytes);
    entry.size_bytes = file.size_bytes;
    entry.date = LocalDate(file.modified);
    bool cut = false;
    entry.description = descriptions.DescriptionOf(file, cut);
    bool cut_to_fit = false;
    const auto texts = FormatEntry(entry, &cut_to_fit);
    std::vector<std::string> heading;
    if (heading_due) heading = HeadingOf(relative);
    if (records_ + heading.size() + texts.size() > kMaxListingRecords) {
      context_.log.LeaveOut(Join(relative, file.disc_name), LeftOutReason::kListingFull);
      return;
    }
    if (cut || cut_to_fit) ++report.cut_descriptions;
    if (whole_name.size() > NameWidthFor(file.size_bytes)) ++report.shortened_names;
    for (const auto& text : heading) Append(text);
    if (!ReadsAs(entry.name, whole_name)) {
      context_.file_names.Add(directory_no_, static_cast<std::int32_t>(records_ + 1), whole_name);
    }
    for (const auto& text : texts) Append(text);
    heading_due = false;
    ++report.files;
    ++report.files_on_disc;
  }

  std::vector<std::string> HeadingOf(const std::string& relative) {
    // Appended rather than "/" + text, which GCC 12 at -O2 warns about
    // wrongly (-Wrestrict).
    std::string path = "/";
    path.append(NameToCp437(ListedPath(relative), context_.options.charset, context_.log.report()));
    return FormatHeading(path);
  }

  // A folder's heading with its description under it, when they fit.
  void AddHeading(const std::string& relative, const std::vector<std::string>& description) {
    auto& report = context_.log.report();
    bool cut = false;
    auto texts = HeadingOf(relative);
    for (auto& text : FormatDescription(description, &cut)) texts.push_back(std::move(text));
    if (records_ + texts.size() > kMaxListingRecords) return;
    for (const auto& text : texts) Append(text);
    ++report.folder_descriptions;
    if (cut) ++report.cut_descriptions;
  }

  void Append(const std::string& text) {
    AppendRecord(bytes_, text);
    ++records_;
  }

  const DirectorySlot& slot_;
  const std::int16_t directory_no_;
  DiscContext& context_;
  ShownNames shown_names_;
  std::string bytes_;
  std::size_t records_ = 0;
};

}  // namespace

LeftOutLog::LeftOutLog(BuildReport& report, const std::optional<fs::path>& report_file)
    : report_(report), report_file_(report_file) {
  if (!report_file) return;
  temporary_ = report_file->string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary_.data());
  if (fd >= 0) file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    const int error = errno;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temporary_.c_str());
    }
    throw BuildError("cannot write " + report_file->string() + ": " + std::strerror(error));
  }
}

LeftOutLog::~LeftOutLog() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void LeftOutLog::LeaveOut(const std::string& path, LeftOutReason reason,
                          const std::string& detail) {
  ++report_.left_out[static_cast<std::size_t>(reason)];
  ++report_.files_on_disc;
  WriteLine(path, detail.empty() ? ReasonText(reason) : "cannot read: " + detail);
}

void LeftOutLog::DescribedButMissing(const std::string& path) {
  ++report_.described_missing;
  WriteLine(path, "described in a list, not on the disc");
}

void LeftOutLog::CannotRead(const std::string& path, const std::string& reason) {
  report_.unreadable_folders.push_back({path, reason});
  WriteLine(path, "cannot read: " + reason);
}

void LeftOutLog::CannotReadList(const std::string& path, const std::string& reason) {
  report_.unreadable_lists.push_back({path, reason});
  WriteLine(path, "cannot read: " + reason);
}

void LeftOutLog::WriteLine(const std::string& path, const std::string& why) {
  if (file_ == nullptr) return;
  // One name a line: a line break or other control code in a name must not
  // start a line of its own.
  std::string line;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  std::fprintf(file_, "%s\t%s\n", line.c_str(), why.c_str());
}

void LeftOutLog::Close() {
  if (file_ == nullptr) return;
  const bool failed = std::ferror(file_) != 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed || !closed) throw BuildError("cannot write " + report_file_->string());
}

void LeftOutLog::Commit() {
  if (temporary_.empty()) return;
  // mkstemp makes the file 0600; a report is as readable as any other file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temporary_.c_str(), 0666 & ~mask);
  if (::rename(temporary_.c_str(), report_file_->c_str()) != 0) {
    throw BuildError("cannot write " + report_file_->string() + ": " + std::strerror(errno));
  }
  temporary_.clear();
}

std::optional<DiscIndex> FindDiscIndex(DiscSource& disc, Charset charset, BuildReport& report) {
  const auto contents = ScanFolder(disc.Root());
  if (!contents.index_file) return std::nullopt;
  const auto& name = *contents.index_file;
  UniqueFd fd;
  std::string content;
  try {
    fd = disc.Root().OpenFile(name);
    auto list = ReadListFile(fd.get(), name);
    // Past the cap it is no index of the disc; the root's own reading names it.
    if (list.too_large) return std::nullopt;
    content = std::move(list.bytes);
  } catch (const UnreadableFile&) {
    // Then it is no index of the disc; the root's own reading names it.
    return std::nullopt;
  }
  auto sections = FindPathSections(content, charset);
  if (sections.by_folder.size() < 2) return std::nullopt;  // no "path:" line: a folder's own
  if (sections.encoding == Encoding::kUtf8) report.utf8_files.push_back(name);
  if (const auto columns = sections.layout.Describe(); !columns.empty()) {
    report.list_columns.push_back(name + ": " + columns);
  }
  return DiscIndex{name, std::move(fd), std::move(sections)};
}

std::string BuildTreeListing(const DirectorySlot& slot, std::int16_t directory_no,
                             DiscContext& context) {
  return TreeListing(slot, directory_no, context).Build();
}

void NoteUnlistedFiles(DiscContext& context) { FindUnlisted(context.disc.Root(), "", context); }

}  // namespace vellum::mkcat
