// Test helpers for real catalogue files: temporary folders, files, programs
// run without a shell, and archives made at test time with `zip` (or with
// Python's zipfile for member names zip will not store). Header only, so any
// area's tests can include it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/temp_dir.hpp"

extern char** environ;

namespace vellum::testing {

namespace fs = std::filesystem;

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The names in a folder, sorted.
inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct RunResult {
  int exit_status = -1;  // -1 when the program did not exit normally
  int term_signal = 0;   // the signal that ended it, if one did
  std::string out;       // standard output
  std::string err;       // standard error
};

// Starts `argv` (looked up on PATH) with stdin on /dev/null, stdout on
// `out_fd` and stderr on `err_fd`. The child's pid, or -1 when it cannot start.
inline pid_t Spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Runs `argv` (looked up on PATH) with stdin on /dev/null, collecting both
// output streams, and waits for it.
inline RunResult Run(const std::vector<std::string>& argv) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = Spawn(argv, out_pipe[1], err_pipe[1]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  if (pid > 0) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0 && poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          fds[i].fd = -1;
          --open_streams;
        }
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
  return result;
}

inline void RunOrThrow(const std::vector<std::string>& argv) {
  const auto result = Run(argv);
  if (result.exit_status != 0) throw std::runtime_error(argv[0] + " failed: " + result.err);
}

using Members = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Makes the zip archive `archive_path` holding `members` under exactly their
// names, with `zip` itself; `zip_options` go before the archive name. With a
// password (-P), the members are encrypted again until unzip's empty
// password fails their one-byte check, which it passes once in 256 tries
// (and then reports the member as damaged, not as encrypted).
inline void MakeZip(const std::string& archive_path, const Members& members,
                    const std::vector<std::string>& zip_options = {}) {
  TempDir staging;
  std::vector<std::string> argv = {"zip", "-q", "-X", "-j"};
  argv.insert(argv.end(), zip_options.begin(), zip_options.end());
  argv.push_back(archive_path);
  for (const auto& [name, bytes] : members) {
    WriteFile(staging / name, bytes);
    argv.push_back(staging / name);
  }
  const bool encrypted =
      std::find(zip_options.begin(), zip_options.end(), "-P") != zip_options.end();
  std::vector<std::string> test = {"unzip", "-qq", "-t", "-P", "", "--", archive_path};
  for (const auto& member : members) test.push_back(member.first);
  constexpr int kEncryptedStatus = 82;
  do {
    RunOrThrow(argv);
  } while (encrypted && Run(test).exit_status != kEncryptedStatus);
}

// Adds `link_name`, stored as a symbolic link to `target`, to the archive.
inline void AddSymlinkMember(const std::string& archive_path, const std::string& link_name,
                             const std::string& target) {
  TempDir staging;
  fs::create_symlink(target, staging / link_name);
  RunOrThrow({"zip", "-q", "-X", "-j", "--symlinks", archive_path, staging / link_name});
}

// Makes an archive with Python's zipfile, which stores any name ("../x",
// "/abs/x"); member texts must hold no NUL.
inline void MakeZipWithPython(const std::string& archive_path, const Members& members) {
  std::vector<std::string> argv = {
      "python3", "-c",
      "import sys, zipfile, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "for name, text in zip(sys.argv[2::2], sys.argv[3::2]): z.writestr(name, text)\n"
      "z.close()\n",
      archive_path};
  for (const auto& [name, text] : members) {
    argv.push_back(name);
    argv.push_back(text);
  }
  RunOrThrow(argv);
}

// Makes an archive whose one member `name` unpacks to `size_mib` MiB of NULs
// while the archive itself stays small.
inline void MakeHugeMemberZip(const std::string& archive_path, const std::string& name,
                              int size_mib) {
  RunOrThrow({"python3", "-c",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
              "with z.open(sys.argv[2], 'w', force_zip64=True) as f:\n"
              "    for _ in range(int(sys.argv[3]) * 16): f.write(bytes(65536))\n"
              "z.close()\n",
              archive_path, name, std::to_string(size_mib)});
}

// Makes a deflated archive of `members` whose declared sizes (in the local
// headers and the central directory alike) are moved by `size_shifts`
// bytes, member by member (0: the true size). unzip unpacks such members
// whole and `unzip -t` finds nothing wrong; only their sizes lie.
inline void MakeZipWithLyingSizes(const std::string& archive_path, const Members& members,
                                  const std::vector<int>& size_shifts) {
  std::vector<std::string> argv = {
      "python3", "-c",
      "import struct, sys, zipfile\n"
      "path, rest = sys.argv[1], sys.argv[2:]\n"
      "members = list(zip(rest[0::3], rest[1::3], map(int, rest[2::3])))\n"
      "with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for name, text, _ in members: z.writestr(name, text.encode('utf-8', "
      "'surrogateescape'))\n"
      "data = bytearray(open(path, 'rb').read())\n"
      "shift = {name.encode(): s for name, _, s in members}\n"
      "for sig, size_at, length_at, name_at in ((b'PK\\x03\\x04', 22, 26, 30),\n"
      "                                         (b'PK\\x01\\x02', 24, 28, 46)):\n"
      "    at = data.find(sig)\n"
      "    while at >= 0:\n"
      "        n = struct.unpack_from('<H', data, at + length_at)[0]\n"
      "        name = bytes(data[at + name_at:at + name_at + n])\n"
      "        size = struct.unpack_from('<I', data, at + size_at)[0]\n"
      "        struct.pack_into('<I', data, at + size_at, size + shift.get(name, 0))\n"
      "        at = data.find(sig, at + 4)\n"
      "open(path, 'wb').write(data)\n",
      archive_path};
  for (std::size_t i = 0; i < members.size(); ++i) {
    argv.push_back(members[i].first);
    argv.push_back(members[i].second);
    argv.push_back(std::to_string(i < size_shifts.size() ? size_shifts[i] : 0));
  }
  RunOrThrow(argv);
}

// Adds `count` tiny members (P000000.TXT ...) to the archive, after those it holds.
inline void AddTinyMembers(const std::string& archive_path, int count) {
  RunOrThrow({"python3", "-c",
              "import sys, zipfile\n"
              "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
              "    for i in range(int(sys.argv[2])): z.writestr('P%06d.TXT' % i, 'x')\n",
              archive_path, std::to_string(count)});
}

// One listing record: `text` padded with blanks to 80 bytes, then CR LF.
inline std::string Record(std::string_view text) {
  std::string record(text);
  record.resize(80, ' ');
  return record + "\r\n";
}

// An index of `count` lines "Directory <i>", each ended by `line_end`.
inline std::string IndexOfLines(int count, std::string_view line_end = "\r\n") {
  std::string bytes;
  for (int i = 1; i <= count; ++i)
    bytes += "Directory " + std::to_string(i) + std::string(line_end);
  return bytes;
}

}  // namespace vellum::testing
