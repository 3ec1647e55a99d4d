// quorvane-bench-disk OUT DIR -- COMMAND [ARG...]: runs COMMAND and, while it runs, samples every
// millisecond the disk space taken by the files of DIR: the files it names (the table, the index,
// their logs and shared-memory files) and the unnamed files that COMMAND or any process it started
// holds open there (the key sorter's runs, which have no name). When COMMAND ends it writes to OUT
// one line: the peak of the sum in bytes, the sum at the end (the files DIR names then), and the
// peaks of the named and of the unnamed files alone; then a line with each file's space at the
// peak. The space of a file is what the disk gives
// it (its blocks), so a log that is reset and written again from its start counts once.
// Exits with COMMAND's status (128 + the signal when a signal ended it).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sample {
  int64_t named = 0;
  int64_t unnamed = 0;
};

int64_t BlocksOf(const struct stat& st) { return static_cast<int64_t>(st.st_blocks) * 512; }

// The space of the regular files that DIR names; each file's name and space go to *detail.
int64_t NamedSpace(const std::string& dir, std::string* detail = nullptr) {
  int64_t sum = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (dirent* entry = readdir(d)) {
    struct stat st;
    if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      sum += BlocksOf(st);
      if (detail != nullptr && st.st_blocks > 0) {
        *detail += std::string(" ") + entry->d_name + "=" + std::to_string(BlocksOf(st));
      }
    }
  }
  closedir(d);
  return sum;
}

// The process and every process below it, from the kernel's lists of children.
void Descendants(pid_t pid, std::vector<pid_t>* out) {
  out->push_back(pid);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (d == nullptr) return;
  std::vector<pid_t> children;
  while (dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream list(tasks + "/" + entry->d_name + "/children");
    pid_t child;
    while (list >> child) children.push_back(child);
  }
  closedir(d);
  for (pid_t child : children) Descendants(child, out);
}

// The space of the unnamed files in DIR that the processes hold open; a file held twice counts once.
int64_t UnnamedSpace(const std::vector<pid_t>& pids, const std::string& dir) {
  const std::string prefix = dir + "/";
  std::vector<std::pair<dev_t, ino_t>> seen;
  int64_t sum = 0;
  for (pid_t pid : pids) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (d == nullptr) continue;
    while (dirent* entry = readdir(d)) {
      if (entry->d_name[0] == '.') continue;
      const std::string link = fds + "/" + entry->d_name;
      char target[4096];
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      const std::string path(target);
      // An unnamed file: made with O_TMPFILE ("/#123 (deleted)") or removed after its open.
      if (path.compare(0, prefix.size(), prefix) != 0 || path.find(" (deleted)") == std::string::npos)
        continue;
      struct stat st;
      if (stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      sum += BlocksOf(st);
    }
    closedir(d);
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: quorvane-bench-disk OUT DIR -- COMMAND [ARG...]\n");
    return 2;
  }
  const std::string out = argv[1];
  char resolved[4096];
  if (realpath(argv[2], resolved) == nullptr) {
    std::fprintf(stderr, "quorvane-bench-disk: %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  const std::string dir = resolved;
  const pid_t child = fork();
  if (child < 0) {
    std::perror("quorvane-bench-disk: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[4], argv + 4);
    std::fprintf(stderr, "quorvane-bench-disk: %s: %s\n", argv[4], std::strerror(errno));
    _exit(127);
  }
  int64_t peak = 0, peakNamed = 0, peakUnnamed = 0;
  std::string peakDetail;  // the files at the peak
  int status = 0;
  for (;;) {
    std::vector<pid_t> pids;
    Descendants(child, &pids);
    Sample s;
    std::string detail;
    s.unnamed = UnnamedSpace(pids, dir);
    s.named = NamedSpace(dir, &detail);
    if (s.named + s.unnamed > peak) peakDetail = detail + " unnamed=" + std::to_string(s.unnamed);
    peak = std::max(peak, s.named + s.unnamed);
    peakNamed = std::max(peakNamed, s.named);
    peakUnnamed = std::max(peakUnnamed, s.unnamed);
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      std::perror("quorvane-bench-disk: waitpid");
      return 2;
    }
    usleep(1000);
  }
  const int64_t final = NamedSpace(dir);
  peak = std::max(peak, final);
  peakNamed = std::max(peakNamed, final);
  FILE* f = std::fopen(out.c_str(), "w");
  if (f == nullptr || std::fprintf(f, "%lld %lld %lld %lld\n", static_cast<long long>(peak),
                                   static_cast<long long>(final),
                                   static_cast<long long>(peakNamed),
                                   static_cast<long long>(peakUnnamed)) < 0 ||
      std::fprintf(f, "at the peak:%s\n", peakDetail.c_str()) < 0 ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "quorvane-bench-disk: cannot write %s\n", out.c_str());
    return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
