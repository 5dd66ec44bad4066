#include "host/core/json_builder.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace norvik::host {

namespace {

using members = json::object_t::Container;

// Objects this small are searched directly; larger ones get an index of their keys.
constexpr std::size_t indexed_from = 16;

class linear_builder {
 public:
  bool null() { return put(json(nullptr)); }
  bool boolean(bool value) { return put(json(value)); }
  bool number_integer(json::number_integer_t value) { return put(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return put(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) { return put(json(value)); }
  bool string(json::string_t& value) { return put(json(std::move(value))); }
  bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) {
    open_.push_back({put_container(json::object()), {}, {}});
    return true;
  }
  bool key(json::string_t& name) {
    open_.back().key = std::move(name);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) {
    open_.push_back({put_container(json::array()), {}, {}});
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  struct frame {
    json* value;
    std::string key;                                  // objects: the key of the member being read
    std::unordered_map<std::string, std::size_t> at;  // objects past `indexed_from`: key to position
  };

  bool put(json value) {
    (void)place(std::move(value));
    return true;
  }
  json* put_container(json value) { return place(std::move(value)); }

  // Where the value goes: the root, the end of the open array, or the open object's member.
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    frame& top = open_.back();
    if (top.value->is_array()) {
      auto& items = top.value->get_ref<json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& object = static_cast<members&>(top.value->get_ref<json::object_t&>());
    if (auto found = find(top, object); found < object.size()) {
      object[found].second = std::move(value);
      return &object[found].second;
    }
    if (!top.at.empty() || object.size() + 1 == indexed_from) {
      if (top.at.empty()) {
        for (std::size_t i = 0; i < object.size(); ++i) top.at.emplace(object[i].first, i);
      }
      top.at.emplace(top.key, object.size());
    }
    object.emplace_back(std::move(top.key), std::move(value));
    return &object.back().second;
  }

  static std::size_t find(const frame& top, const members& object) {
    if (!top.at.empty()) {
      auto it = top.at.find(top.key);
      return it == top.at.end() ? object.size() : it->second;
    }
    for (std::size_t i = 0; i < object.size(); ++i) {
      if (object[i].first == top.key) return i;
    }
    return object.size();
  }

  json root_;
  std::vector<frame> open_;
  std::string error_;
};

}  // namespace

result<json> parse_json_linear(std::string_view text) {
  linear_builder builder;
  if (!json::sax_parse(text, &builder)) return fail(builder.error());
  return std::move(builder.root());
}

void append_distinct_member(json& object, std::string key, json value) {
  static_cast<members&>(object.get_ref<json::object_t&>()).emplace_back(std::move(key), std::move(value));
}

}  // namespace norvik::host
