// Stand-in for reg.exe on Linux: query, add and delete of REG_SZ-style values in a file store,
// printing what the Windows tool prints.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

namespace {

struct value {
  std::string name, type, data;
};
struct key {
  std::string display;
  std::map<std::string, value> values;  // by lower-case name
};
using registry = std::map<std::string, key>;  // by lower-case canonical path

std::filesystem::path registry_file() { return store_dir() / "registry.txt"; }

// Tabs and line ends inside fields are escaped so each record stays on one line.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto tab = line.find('\t', start);
    out.push_back(unescape(line.substr(start, tab - start)));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

registry load() {
  registry reg;
  auto text = read_file(registry_file()).value_or("");
  key* current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    auto f = fields(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
    if (f[0] == "K" && f.size() == 2) {
      current = &reg[ascii_lower(f[1])];
      current->display = f[1];
    } else if (f[0] == "V" && f.size() == 4 && current != nullptr) {
      current->values[ascii_lower(f[1])] = {f[1], f[2], f[3]};
    }
  }
  return reg;
}

bool save(const registry& reg) {
  std::string text;
  for (const auto& [_, k] : reg) {
    text += "K\t" + escape(k.display) + "\n";
    for (const auto& value : k.values) {
      const auto& v = value.second;
      text += "V\t" + escape(v.name) + "\t" + escape(v.type) + "\t" + escape(v.data) + "\n";
    }
  }
  return write_file(registry_file(), text);
}

// Full root names; HKCU is the caller's own hive under HKEY_USERS, as on Windows.
std::optional<std::string> canonical(std::string path, bool for_display) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  auto slash = path.find('\\');
  auto root = ascii_lower(path.substr(0, slash));
  auto rest = slash == std::string::npos ? std::string() : path.substr(slash);
  std::string full;
  if (root == "hklm" || root == "hkey_local_machine")
    full = "HKEY_LOCAL_MACHINE";
  else if (root == "hku" || root == "hkey_users")
    full = "HKEY_USERS";
  else if (root == "hkcr" || root == "hkey_classes_root")
    full = "HKEY_CLASSES_ROOT";
  else if (root == "hkcc" || root == "hkey_current_config")
    full = "HKEY_CURRENT_CONFIG";
  else if (root == "hkcu" || root == "hkey_current_user")
    full = for_display ? "HKEY_CURRENT_USER" : "HKEY_USERS\\" + sid_of_uid(getuid());
  else
    return std::nullopt;
  return full + rest;
}

int invalid(std::string_view why) {
  std::cerr << "ERROR: Invalid syntax. " << why << "\r\nType \"REG /?\" for usage.\r\n";
  return 1;
}

int not_found() {
  std::cerr << "ERROR: The system was unable to find the specified registry key or value.\r\n";
  return 1;
}

int ok() {
  std::cout << "The operation completed successfully.\r\n";
  return 0;
}

struct options {
  std::optional<std::string> value_name, type, data;
  bool force = false;
};

std::optional<options> parse_options(const std::vector<std::string>& args, std::size_t from) {
  options o;
  for (std::size_t i = from; i < args.size(); ++i) {
    auto a = ascii_lower(args[i]);
    bool has_next = i + 1 < args.size();
    if (a == "/v" && has_next)
      o.value_name = args[++i];
    else if (a == "/ve")
      o.value_name = "";
    else if (a == "/t" && has_next)
      o.type = args[++i];
    else if (a == "/d" && has_next)
      o.data = args[++i];
    else if (a == "/f")
      o.force = true;
    else
      return std::nullopt;
  }
  return o;
}

void print_value(const value& v) {
  std::cout << "    " << (v.name.empty() ? "(Default)" : v.name) << "    " << v.type << "    " << v.data << "\r\n";
}

int query(const std::string& path, const std::string& display, const options& o) {
  auto reg = load();
  auto k = reg.find(ascii_lower(path));
  if (k == reg.end()) return not_found();
  if (o.value_name) {
    auto v = k->second.values.find(ascii_lower(*o.value_name));
    if (v == k->second.values.end()) return not_found();
    std::cout << "\r\n" << display << "\r\n";
    print_value(v->second);
    std::cout << "\r\n";
    return 0;
  }
  std::cout << "\r\n" << display << "\r\n";
  for (const auto& [_, v] : k->second.values) print_value(v);
  std::cout << "\r\n";
  auto prefix = ascii_lower(path) + "\\";
  for (const auto& [name, sub] : reg) {
    if (name.starts_with(prefix) && name.find('\\', prefix.size()) == std::string::npos)
      std::cout << sub.display << "\r\n";
  }
  return 0;
}

int add(const std::string& path, const options& o) {
  auto reg = load();
  auto& k = reg[ascii_lower(path)];
  if (k.display.empty()) k.display = path;
  if (o.value_name) {
    auto name = ascii_lower(*o.value_name);
    // Without /f the real tool asks before overwriting; with no console to ask, it does not.
    if (k.values.contains(name) && !o.force) {
      std::cerr << "ERROR: The value exists and /f was not given.\r\n";
      return 1;
    }
    k.values[name] = {*o.value_name, o.type.value_or("REG_SZ"), o.data.value_or("")};
  }
  if (!save(reg)) {
    std::cerr << "ERROR: Access is denied.\r\n";
    return 1;
  }
  return ok();
}

int remove(const std::string& path, const options& o) {
  if (!o.force) {
    std::cerr << "ERROR: Deletion needs /f here.\r\n";
    return 1;
  }
  auto reg = load();
  auto lower = ascii_lower(path);
  auto k = reg.find(lower);
  if (k == reg.end()) return not_found();
  if (o.value_name) {
    if (k->second.values.erase(ascii_lower(*o.value_name)) == 0) return not_found();
  } else {
    std::erase_if(reg,
                  [&](const auto& entry) { return entry.first == lower || entry.first.starts_with(lower + "\\"); });
  }
  if (!save(reg)) {
    std::cerr << "ERROR: Access is denied.\r\n";
    return 1;
  }
  return ok();
}

}  // namespace

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  if (args.size() < 2) return invalid("Too few arguments.");
  auto op = ascii_lower(args[0]);
  auto path = canonical(args[1], false);
  auto display = canonical(args[1], true);
  if (!path || !display) return invalid("Invalid key name.");
  auto o = parse_options(args, 2);
  if (!o) return invalid("Unknown option.");
  store_lock lock;
  if (op == "query") return query(*path, *display, *o);
  if (op == "add") return add(*path, *o);
  if (op == "delete") return remove(*path, *o);
  return invalid("Unsupported operation.");
}
