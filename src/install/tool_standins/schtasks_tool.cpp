// Stand-in for schtasks.exe on Linux: /Create /XML keeps the definition, /Run starts the task's
// command unless an instance still runs (the definition's IgnoreNew), as the task's principal when
// run by root, /Delete and /Query.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

namespace {

std::filesystem::path task_file(const std::string& name, const char* ext) {
  std::string safe;
  for (char c : ascii_lower(name)) safe += (c == '/' || c == '\\') ? '_' : c;
  return store_dir() / "tasks" / (safe + ext);
}

int not_found() {
  std::cerr << "ERROR: The system cannot find the file specified.\r\n";
  return 1;
}

int invalid(std::string_view why) {
  std::cerr << "ERROR: Invalid syntax. " << why << "\r\nType \"SCHTASKS /?\" for usage.\r\n";
  return 1;
}

std::string xml_unescape(std::string_view text) {
  static const std::pair<std::string_view, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (auto [entity, c] : entities) {
      if (text.substr(i).starts_with(entity)) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::optional<std::string> element(const std::string& xml, const std::string& tag) {
  auto open = "<" + tag + ">";
  auto begin = xml.find(open);
  if (begin == std::string::npos) return std::nullopt;
  begin += open.size();
  auto end = xml.find("</" + tag + ">", begin);
  if (end == std::string::npos) return std::nullopt;
  return xml_unescape(std::string_view(xml).substr(begin, end - begin));
}

bool still_running(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

int create(const std::string& name, const std::string& xml_path, bool force) {
  auto bytes = read_file(xml_path);
  if (!bytes) return not_found();
  if (!bytes->starts_with("\xFF\xFE") || utf16le_to_utf8(*bytes).find("<Task") == std::string::npos) {
    std::cerr << "ERROR: The task XML is malformed.\r\n";
    return 1;
  }
  auto file = task_file(name, ".xml");
  if (std::filesystem::exists(file) && !force) {
    std::cerr << "ERROR: Cannot create a file when that file already exists.\r\n";
    return 1;
  }
  if (!write_file(file, *bytes)) {
    std::cerr << "ERROR: Access is denied.\r\n";
    return 1;
  }
  std::cout << "SUCCESS: The scheduled task \"" << name << "\" has successfully been created.\r\n";
  return 0;
}

// The account of the task's principal, as the Task Scheduler runs an InteractiveToken task: when the
// caller is root (the watchdog as a system service) and the principal is another Linux account.
std::optional<passwd> principal_account(const std::string& xml) {
  if (getuid() != 0) return std::nullopt;
  auto sid = element(xml, "UserId");
  if (!sid) return std::nullopt;
  setpwent();
  std::optional<passwd> found;
  while (const passwd* entry = getpwent()) {
    if (entry->pw_uid != 0 && sid_of_uid(entry->pw_uid) == *sid) {
      found = *entry;
      break;
    }
  }
  endpwent();
  return found;
}

// In the started child: become the account, with its home; the root's runtime folder is not its.
bool become(const passwd& account) {
  if (initgroups(account.pw_name, account.pw_gid) != 0 || setgid(account.pw_gid) != 0 || setuid(account.pw_uid) != 0) {
    return false;
  }
  setenv("HOME", account.pw_dir, 1);
  setenv("USER", account.pw_name, 1);
  setenv("LOGNAME", account.pw_name, 1);
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_DATA_HOME");
  return true;
}

// Starts the command in a session of its own; its start failure comes back through a pipe that
// the successful exec closes.
std::optional<std::string> start(const std::string& command, const std::string& folder,
                                 const std::optional<passwd>& account, pid_t& pid) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
  pid = fork();
  if (pid < 0) return std::string(std::strerror(errno));
  if (pid == 0) {
    close(report[0]);
    setsid();
    if (account && !become(*account)) {
      int err = errno;
      [[maybe_unused]] auto n = write(report[1], &err, sizeof err);
      _exit(127);
    }
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
      // The task still runs, as the Task Scheduler does, from wherever it can.
    }
    execl(command.c_str(), command.c_str(), static_cast<char*>(nullptr));
    int err = errno;
    [[maybe_unused]] auto n = write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  int err = 0;
  auto got = read(report[0], &err, sizeof err);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) return std::string(std::strerror(err));
  return std::nullopt;
}

int run(const std::string& name) {
  auto bytes = read_file(task_file(name, ".xml"));
  if (!bytes) return not_found();
  auto xml = utf16le_to_utf8(*bytes);
  auto command = element(xml, "Command");
  if (!command) return not_found();
  auto pid_file = task_file(name, ".pid");
  auto previous = read_file(pid_file);
  if (previous && still_running(static_cast<pid_t>(std::atol(previous->c_str())))) {
    std::cout << "SUCCESS: Attempted to run the scheduled task \"" << name << "\".\r\n";
    return 0;
  }
  pid_t pid = 0;
  if (auto error = start(*command, element(xml, "WorkingDirectory").value_or(""), principal_account(xml), pid)) {
    std::cerr << "ERROR: " << *error << "\r\n";
    return 1;
  }
  write_file(pid_file, std::to_string(pid));
  std::cout << "SUCCESS: Attempted to run the scheduled task \"" << name << "\".\r\n";
  return 0;
}

int remove(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::remove(task_file(name, ".xml"), ec)) return not_found();
  std::filesystem::remove(task_file(name, ".pid"), ec);
  std::cout << "SUCCESS: The scheduled task \"" << name << "\" was successfully deleted.\r\n";
  return 0;
}

int query(const std::string& name) {
  if (!std::filesystem::exists(task_file(name, ".xml"))) return not_found();
  auto previous = read_file(task_file(name, ".pid"));
  bool running = previous && still_running(static_cast<pid_t>(std::atol(previous->c_str())));
  std::cout << "\r\nFolder: \\\r\nTaskName                                 Next Run Time          Status\r\n"
            << name << "    N/A    " << (running ? "Running" : "Ready") << "\r\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  std::optional<std::string> op, name, xml;
  bool force = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto a = ascii_lower(args[i]);
    bool has_next = i + 1 < args.size();
    if (a == "/create" || a == "/run" || a == "/delete" || a == "/query")
      op = a;
    else if (a == "/tn" && has_next)
      name = args[++i];
    else if (a == "/xml" && has_next)
      xml = args[++i];
    else if (a == "/f")
      force = true;
    else
      return invalid("Unknown option.");
  }
  if (!op || !name) return invalid("A task name and an operation are needed.");
  store_lock lock;
  if (*op == "/create") return xml ? create(*name, *xml, force) : invalid("Only /XML definitions are supported.");
  if (*op == "/run") return run(*name);
  if (*op == "/delete") return remove(*name);
  return query(*name);
}
