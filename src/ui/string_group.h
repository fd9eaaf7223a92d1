#pragma once
// A list of texts kept as data (the table chat's ready-made lines, for one).
#include <initializer_list>
#include <string>
#include <vector>

namespace ZidoDizi {

class StringGroup {
  public:
    StringGroup() = default;
    StringGroup(std::initializer_list<std::string> strings) : _strings(strings) {}

    auto begin() const { return _strings.begin(); }
    auto end() const { return _strings.end(); }
    std::size_t size() const { return _strings.size(); }
    void Add(std::string s) { _strings.push_back(std::move(s)); }

  private:
    std::vector<std::string> _strings;
};

}  // namespace ZidoDizi
