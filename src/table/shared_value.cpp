#include "table/shared_value.h"

namespace ZidoDizi {

template <class T>
T SharedValue<T>::Get() const {
    return _field;
}

template <class T>
void SharedValue<T>::Set(const T& value) {
    _field = value;
}

template class SharedValue<int>;
template class SharedValue<float>;
template class SharedValue<std::string>;

}  // namespace ZidoDizi
