#pragma once
// A value of the dealer that every client of an online table must see. At a table on this device
// it is a plain field; online it lives with the table's host (the room) under its key, written by
// the client that runs the table and read back by everybody.
#include <string>

namespace ZidoDizi {

template <class T>
class SharedValue {
  public:
    SharedValue(const char* key, T roomDefault, T initial)
        : _key(key), _roomDefault(roomDefault), _field(initial) {}

    T Get() const;
    void Set(const T& value);
    const char* Key() const { return _key; }

  private:
    const char* _key;
    T _roomDefault;
    T _field;
};

}  // namespace ZidoDizi
