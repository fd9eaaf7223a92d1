/*
 * Reads and writes one value, either in the object's own field or, at an online table, through the
 * current host under its key. Set changes the field in both cases, but an online Get answers from
 * the host or the room default, never from the field.
 */
#include "table/shared_value.h"

#include "engine/log.h"
#include "table/table_host.h"

namespace ZidoDizi {

template <class T>
T SharedValue<T>::Get() const {
    const auto& host = TableHost::Current();
    if (!host.Online()) return _field;
    const auto value = host.Shared(_key);
    if (!value) return _roomDefault;
    if (const T* typed = std::get_if<T>(&*value)) return *typed;
    engine::Log(std::string("The table's ") + _key + " holds another type; read as its default");
    return _roomDefault;
}

template <class T>
void SharedValue<T>::Set(const T& value) {
    _field = value;
    // Only the client that runs an online table writes the shared copy.
    auto& host = TableHost::Current();
    if (host.Online() && host.RunsTheTable()) host.Share(_key, value);
}

// The member bodies stand in this file, so a further T needs its own line here to link, and must
// be one of the alternatives of TableHost::Value.
template class SharedValue<int>;
template class SharedValue<float>;
template class SharedValue<std::string>;

}  // namespace ZidoDizi
