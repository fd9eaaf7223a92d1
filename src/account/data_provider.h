#pragma once
// Reads the title data cached on the device. Until the backend manager exists (early start-up)
// every key reads as its default.
#include <optional>
#include <string>

#include "engine/json.h"

namespace ZidoDizi {

class DataProvider {
  public:
    static std::string GetValue(const std::string& key, const std::string& def);

    // The cached text parsed as T (T::FromJson), or none when it is empty or does not parse.
    template <class T>
    static std::optional<T> GetValue(const std::string& key) {
        const std::string text = GetValue(key, "");
        if (text.empty()) return std::nullopt;
        auto json = engine::ParseJson(text);
        if (!json) return std::nullopt;
        return T::FromJson(*json);
    }
};

}  // namespace ZidoDizi
