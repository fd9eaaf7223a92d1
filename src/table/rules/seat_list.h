#pragma once
// A short list of seat numbers held in place: winners, the seats a pot is shared between. A table
// has five seats, so nothing here ever needs the heap.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "table/rules/rules_types.h"

namespace ZidoDizi::Rules {

class SeatList {
  public:
    SeatList() = default;
    SeatList(std::initializer_list<int> seats) {
        for (int s : seats) Add(s);
    }

    void Add(int seat) {
        if (_count == MAX_SEATS) throw std::length_error("a table has five seats");
        _seats[_count++] = static_cast<std::int8_t>(seat);
    }
    bool Contains(int seat) const {
        for (int i = 0; i < _count; ++i)
            if (_seats[i] == seat) return true;
        return false;
    }
    int size() const { return _count; }
    bool empty() const { return _count == 0; }
    int operator[](int i) const { return _seats[i]; }
    int back() const { return _seats[_count - 1]; }
    const std::int8_t* begin() const { return _seats.data(); }
    const std::int8_t* end() const { return _seats.data() + _count; }

    friend bool operator==(const SeatList& a, const SeatList& b) {
        if (a._count != b._count) return false;
        for (int i = 0; i < a._count; ++i)
            if (a._seats[i] != b._seats[i]) return false;
        return true;
    }

  private:
    std::array<std::int8_t, MAX_SEATS> _seats{};
    int _count = 0;
};

}  // namespace ZidoDizi::Rules
