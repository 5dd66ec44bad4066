#include "host/core/stored_incidents.h"

#include <cstdio>
#include <regex>

#include "host/core/stored_json.h"
#include "platform/unicode_text.h"

namespace norvik::host {
namespace {

using namespace std::chrono;

bool lower_case_name(const std::string& text) {
  static const std::regex name("[a-z][a-z0-9_]{0,63}");
  return std::regex_match(text, name);
}

bool plain_id(const std::string& text) {
  static const std::regex id("[0-9a-f-]{1,64}");
  return std::regex_match(text, id);
}

// One stored entry, or nothing when any member is of the wrong kind.
std::optional<kept_incident> incident_from(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto text_of = [&](const char* key) -> const std::string* {
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
  };
  const std::string* id = text_of("id");
  const std::string* kind = text_of("kind");
  const std::string* at_text = text_of("at");
  if (id == nullptr || !plain_id(*id) || kind == nullptr || !lower_case_name(*kind) || at_text == nullptr) {
    return std::nullopt;
  }
  const auto at = parse_iso_utc(*at_text);
  if (!at) return std::nullopt;
  host_incident incident{*kind, *at, std::nullopt, ""};
  if (auto seconds = entry.find("seconds"); seconds != entry.end()) {
    if (!seconds->is_number()) return std::nullopt;
    const double value = seconds->get<double>();
    if (!(value >= 0 && value < 1e9)) return std::nullopt;  // also NaN
    incident.seconds = value;
  }
  if (auto detail = entry.find("detail"); detail != entry.end()) {
    if (!detail->is_string() || detail->get_ref<const std::string&>().size() > max_incident_detail_bytes) {
      return std::nullopt;
    }
    incident.detail = detail->get<std::string>();
  }
  return kept_incident{*id, std::move(incident)};
}

loaded_incidents dropped(const std::string& why) { return {{}, "The stored incidents were dropped: " + why}; }

}  // namespace

std::string iso_utc(system_clock::time_point at) {
  const auto ms = time_point_cast<milliseconds>(at);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

std::optional<system_clock::time_point> parse_iso_utc(std::string_view text) {
  static const std::regex form(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})Z)");
  std::match_results<std::string_view::const_iterator> parts;
  if (!std::regex_match(text.begin(), text.end(), parts, form)) return std::nullopt;
  const auto number = [&](std::size_t i) { return std::stoi(parts[i].str()); };
  const year_month_day date{year{number(1)}, month{static_cast<unsigned>(number(2))},
                            day{static_cast<unsigned>(number(3))}};
  if (!date.ok() || number(4) > 23 || number(5) > 59 || number(6) > 59) return std::nullopt;
  return sys_days{date} + hours{number(4)} + minutes{number(5)} + seconds{number(6)} + milliseconds{number(7)};
}

json incident_json(const kept_incident& kept) {
  const host_incident& incident = kept.incident;
  json entry{{"id", kept.id}, {"kind", incident.kind}, {"at", iso_utc(incident.at)}};
  if (incident.seconds) entry["seconds"] = *incident.seconds;
  if (!incident.detail.empty()) entry["detail"] = incident.detail;
  return entry;
}

loaded_incidents load_incidents(platform::files& fs, const std::filesystem::path& file) {
  if (!fs.exists(file)) return {};
  // One byte beyond the limit tells an oversized file from one that just fits; the rest is not read.
  auto bytes = fs.read_prefix(file, max_incidents_file_bytes + 1);
  if (!bytes) return dropped(bytes.error());
  if (bytes->size() > max_incidents_file_bytes) return dropped("the file is larger than 256 KB.");
  if (auto valid = platform::check_utf8(*bytes); !valid) return dropped(valid.error());
  auto parsed = parse_json_text(*bytes);
  if (!parsed) return dropped(parsed.error());
  if (!parsed->is_array()) return dropped("the file is not a list.");
  loaded_incidents loaded;
  std::size_t bad = 0;
  for (const json& entry : *parsed) {
    if (auto incident = incident_from(entry)) {
      loaded.kept.push_back(std::move(*incident));
    } else {
      ++bad;
    }
  }
  if (bad > 0) {
    loaded.damage = std::to_string(bad) + " of " + std::to_string(parsed->size()) +
                    " stored incidents were damaged and were dropped.";
  }
  return loaded;
}

status save_incidents(platform::files& fs, const std::filesystem::path& file, const std::vector<kept_incident>& kept) {
  json list = json::array();
  for (const kept_incident& incident : kept) list.push_back(incident_json(incident));
  return fs.write_whole(file, to_compact_text(list));
}

}  // namespace norvik::host
