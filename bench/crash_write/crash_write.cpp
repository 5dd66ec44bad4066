// Kill during write: a child writes the app data files through the real data store in a loop, with
// changing contents and sizes from a few bytes to a few megabytes, while this process kills it at a
// random moment. After each kill every file must hold either its previous or its new content, byte for
// byte, and read back through the store. Prints the counts; exits 1 when a file was corrupt or missing.
//
//   norvik-crash-write [--runs N] [--max-delay-ms M] [--seed S] [--dir D]
//   norvik-crash-write --child D BASE          (the writer; started by the parent)
//
// The child reports "B <file> <seq>" before and "E <file> <seq>" after each write on its standard
// output, so the parent knows which write a kill interrupted: that file may hold the old or the new
// content, every other file exactly what its last finished write gave it.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "child_process.h"
#include "host/core/data_store.h"
#include "host/core/stored_json.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"

namespace {

namespace fs = std::filesystem;
using norvik::json;

constexpr std::array<std::string_view, 5> data_files = {"config.json", "policy_cache.json", "usage_queue.json",
                                                        "usage_log_queue.json", "checklist_queue.json"};

// The real environment with the roaming folder moved into the harness's folder, so the data store
// resolves its app data directory there; files and everything else are the real ones.
class harness_environment final : public norvik::platform::environment {
 public:
  explicit harness_environment(fs::path roaming) : roaming_(std::move(roaming)) {}
  std::optional<std::string> get(std::string_view name) override { return real().get(name); }
  norvik::result<fs::path> roaming_app_data() override { return roaming_; }
  fs::path program_data() override { return roaming_ / "machine"; }
  norvik::result<fs::path> executable_path() override { return real().executable_path(); }
  std::vector<fs::path> tool_search_dirs() override { return real().tool_search_dirs(); }
  fs::path system_tools_dir() override { return real().system_tools_dir(); }
  fs::path temp_dir() override { return real().temp_dir(); }
  std::uint32_t process_id() override { return real().process_id(); }
  std::uint64_t unix_seconds() override { return real().unix_seconds(); }
  std::vector<std::string> arguments() override { return real().arguments(); }
  norvik::result<std::string> hardware_identity() override { return real().hardware_identity(); }

 private:
  static norvik::platform::environment& real() { return norvik::platform::real_environment(); }
  fs::path roaming_;
};

struct store {
  harness_environment env;
  norvik::platform::system sys;
  explicit store(const fs::path& root)
      : env(root), sys{env, norvik::platform::real_files(), norvik::platform::real_processes()} {}
  fs::path data_dir() { return *norvik::host::resolve_app_data_dir(sys); }
};

// The value the child writes to `file` at step `seq`: most are small, some a few kilobytes, some
// megabytes (an offline queue after days without the service).
json content(std::size_t file, std::uint64_t seq) {
  std::mt19937_64 gen(seq * 31 + file);
  const auto kind = gen() % 10;
  std::size_t items = kind < 5 ? gen() % 4 : kind < 8 ? 20 + gen() % 200 : 5'000 + gen() % 20'000;
  json value = json::object();
  value["seq"] = seq;
  value["file"] = std::string(data_files[file]);
  json list = json::array();
  for (std::size_t i = 0; i < items; ++i) {
    list.push_back(json::object({{"usageDate", "2026-12-" + std::to_string(1 + i % 28)},
                                 {"minutes", static_cast<std::uint64_t>(gen() % 1440)},
                                 {"note", "사용 시간 " + std::to_string(seq) + "/" + std::to_string(i)}}));
  }
  value["entries"] = std::move(list);
  return value;
}

std::string content_text(std::size_t file, std::uint64_t seq) {
  return norvik::host::to_indented_text(content(file, seq));
}

void report(char what, std::size_t file, std::uint64_t seq) {
  const std::string line = std::string(1, what) + " " + std::to_string(file) + " " + std::to_string(seq) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int run_child(const fs::path& root, std::uint64_t base) {
  store s(root);
  std::mt19937_64 gen(base);
  norvik::bench::use_binary_output();
  std::fputs("R\n", stdout);
  std::fflush(stdout);
  for (std::uint64_t seq = base;; ++seq) {
    const std::size_t file = gen() % data_files.size();
    report('B', file, seq);
    if (!norvik::host::write_app_json(s.sys, data_files[file], content(file, seq))) return 2;
    report('E', file, seq);
  }
}

struct progress {
  std::map<std::size_t, std::uint64_t> finished;  // last finished write per file in this run
  std::optional<std::pair<std::size_t, std::uint64_t>> in_flight;
};

progress parse_progress(const std::string& printed) {
  progress p;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // a line cut off by the kill
    char what = 0;
    std::size_t file = 0;
    std::uint64_t seq = 0;
    std::istringstream fields(line);
    if (!(fields >> what >> file >> seq)) continue;
    if (what == 'B') p.in_flight = std::pair{file, seq};
    if (what == 'E') {
      p.finished[file] = seq;
      p.in_flight.reset();
    }
  }
  return p;
}

std::optional<std::string> read_bytes(norvik::platform::system& sys, const fs::path& path) {
  if (!sys.fs.exists(path)) return std::nullopt;
  auto bytes = sys.fs.read_whole(path);
  if (!bytes) return std::nullopt;
  return *bytes;
}

struct counts {
  int runs = 0, old_content = 0, new_content = 0, corrupt = 0, missing = 0, during_write = 0, temp_left = 0;
};

// Leftover temporary files of interrupted writes: counted, then removed so the folder does not fill.
int sweep_temporaries(const fs::path& dir) {
  int found = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().find(".tmp-") == std::string::npos) continue;
    ++found;
    fs::remove(entry.path(), ec);
  }
  return found;
}

int run_parent(int runs, int max_delay_ms, std::uint64_t seed, const fs::path& root) {
  std::error_code ec;
  fs::remove_all(root, ec);
  store s(root);
  const fs::path dir = s.data_dir();
  // Every file exists before the first kill, with content the parent knows.
  std::array<std::string, data_files.size()> committed;
  for (std::size_t f = 0; f < data_files.size(); ++f) {
    if (!norvik::host::write_app_json(s.sys, data_files[f], content(f, 0))) {
      std::cerr << "crash-write: cannot write the first files in " << dir.string() << "\n";
      return 2;
    }
    committed[f] = content_text(f, 0);
  }
  const auto self_path = norvik::platform::real_environment().executable_path();
  if (!self_path) {
    std::cerr << "crash-write: " << self_path.error() << "\n";
    return 2;
  }
  const fs::path self = *self_path;
  std::mt19937_64 gen(seed);
  counts c;
  for (int run = 1; run <= runs; ++run) {
    const std::uint64_t base = static_cast<std::uint64_t>(run) * 1'000'000;
    auto child = norvik::bench::start_child(self, {"--child", root.string(), std::to_string(base)});
    if (!child || !child->wait_for_line("R\n")) {
      std::cerr << "crash-write: the writer did not start\n";
      return 2;
    }
    norvik::bench::sleep_for(std::chrono::microseconds(gen() % (static_cast<std::uint64_t>(max_delay_ms) * 1000 + 1)));
    const progress p = parse_progress(child->kill_and_collect());
    ++c.runs;
    if (p.in_flight) ++c.during_write;
    for (const auto& [file, seq] : p.finished) committed[file] = content_text(file, seq);
    bool run_new = !p.in_flight;  // nothing in flight: the last write finished
    bool run_old = false;
    bool run_corrupt = false, run_missing = false;
    for (std::size_t f = 0; f < data_files.size(); ++f) {
      auto bytes = read_bytes(s.sys, dir / std::string(data_files[f]));
      if (!bytes) {
        run_missing = true;
        std::cerr << "run " << run << ": " << data_files[f] << " is missing\n";
        continue;
      }
      const bool parses = norvik::host::read_app_json(s.sys, data_files[f]).has_value();
      if (p.in_flight && p.in_flight->first == f) {
        std::string fresh = content_text(f, p.in_flight->second);
        if (parses && *bytes == committed[f]) {
          run_old = true;
        } else if (parses && *bytes == fresh) {
          run_new = true;
          committed[f] = std::move(fresh);
        } else {
          run_corrupt = true;
          std::cerr << "run " << run << ": " << data_files[f] << " is neither its old nor its new content\n";
        }
      } else if (!parses || *bytes != committed[f]) {
        run_corrupt = true;
        std::cerr << "run " << run << ": " << data_files[f] << " changed although no write to it was under way\n";
      }
    }
    c.temp_left += sweep_temporaries(dir);
    if (run_corrupt) {
      ++c.corrupt;
    } else if (run_missing) {
      ++c.missing;
    } else if (run_old) {
      ++c.old_content;
    } else if (run_new) {
      ++c.new_content;
    }
    // A run found broken starts the next from what is on disk now.
    if (run_corrupt || run_missing) {
      for (std::size_t f = 0; f < data_files.size(); ++f) {
        committed[f] = read_bytes(s.sys, dir / std::string(data_files[f])).value_or("");
      }
    }
  }
  std::cout << "runs " << c.runs << "  old " << c.old_content << "  new " << c.new_content << "  corrupt " << c.corrupt
            << "  missing " << c.missing << "  (killed during a write: " << c.during_write
            << "; temporary files left behind: " << c.temp_left << ")\n";
  fs::remove_all(root, ec);
  return c.corrupt == 0 && c.missing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--child") return run_child(args[1], std::stoull(args[2]));
  int runs = 50, max_delay_ms = 60;
  std::uint64_t seed = std::random_device{}();
  fs::path dir = fs::temp_directory_path() /
                 ("norvik-crash-write-" + std::to_string(norvik::platform::real_environment().process_id()));
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--runs") {
      runs = std::stoi(args[i + 1]);
    } else if (args[i] == "--max-delay-ms") {
      max_delay_ms = std::stoi(args[i + 1]);
    } else if (args[i] == "--seed") {
      seed = std::stoull(args[i + 1]);
    } else if (args[i] == "--dir") {
      dir = args[i + 1];
    } else {
      std::cerr << "crash-write: unknown option " << args[i] << "\n";
      return 2;
    }
  }
  std::cout << "seed " << seed << "\n";
  return run_parent(runs, max_delay_ms, seed, dir);
}
