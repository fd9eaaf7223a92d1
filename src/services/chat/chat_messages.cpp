#include "services/chat/chat_messages.h"

#include <nlohmann/json.hpp>

#include "services/chat/chat_fields.h"
#include "services/json/json_nesting.h"

namespace services::chat {

namespace {

using Out = nlohmann::ordered_json;
using In = nlohmann::json;

// Deeper than any chat message; refused before the parser sees it.
constexpr int MAX_DEPTH = 4;

template <class T>
constexpr bool IsOptional = false;
template <class T>
constexpr bool IsOptional<std::optional<T>> = true;

struct Bad {
    std::string reason;
};

// ---- reading --------------------------------------------------------------------------------

[[noreturn]] void Wrong(std::string_view name, const char* what) {
    throw Bad{"\"" + std::string(name) + "\" " + what};
}

void Read(std::string_view name, const In& m, std::string& value) {
    if (!m.is_string()) Wrong(name, "must be a string");
    value = m.get<std::string>();
}
void Read(std::string_view name, const In& m, std::optional<std::string>& value) {
    value.emplace();
    Read(name, m, *value);
}
void Read(std::string_view name, const In& m, int& value) {
    if (!m.is_number_integer()) Wrong(name, "must be an integer");
    auto wide = m.get<std::int64_t>();
    if (wide < INT32_MIN || wide > INT32_MAX) Wrong(name, "is out of range");
    value = static_cast<int>(wide);
}
void Read(std::string_view name, const In& m, bool& value) {
    if (!m.is_boolean()) Wrong(name, "must be true or false");
    value = m.get<bool>();
}
void Read(std::string_view name, const In& m, std::vector<std::string>& value) {
    if (!m.is_array()) Wrong(name, "must be a list of strings");
    for (const auto& item : m) {
        if (!item.is_string()) Wrong(name, "must be a list of strings");
        value.push_back(item.get<std::string>());
    }
}
void Read(std::string_view name, const In& m, std::vector<bool>& value) {
    if (!m.is_array()) Wrong(name, "must be a list of booleans");
    for (const auto& item : m) {
        if (!item.is_boolean()) Wrong(name, "must be a list of booleans");
        value.push_back(item.get<bool>());
    }
}
void Read(std::string_view name, const In& m, std::map<std::string, std::string>& value) {
    if (!m.is_object()) Wrong(name, "must be an object");
    for (const auto& [key, item] : m.items()) {
        if (!item.is_string()) Wrong(name, "must hold strings only");
        value[key] = item.get<std::string>();
    }
}

// A missing or null member keeps its default.
template <class Variant, std::size_t I = 0>
Variant ReadKind(const std::string& type, const In& o) {
    if constexpr (I == std::variant_size_v<Variant>) {
        throw Bad{"unknown message type"};
    } else {
        using M = std::variant_alternative_t<I, Variant>;
        if (type != detail::KIND_NAME<M>) return ReadKind<Variant, I + 1>(type, o);
        M message{};
        detail::Fields(message, [&](std::string_view name, auto& member, detail::Written) {
            auto it = o.find(name);
            if (it != o.end() && !it->is_null()) Read(name, *it, member);
        });
        return message;
    }
}

template <class Variant>
std::optional<Variant> Decode(std::string_view text, std::string* error, std::size_t maxBytes) {
    auto fail = [&](std::string reason) -> std::optional<Variant> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    if (text.size() > maxBytes) return fail("message too long");
    if (json::NestsDeeperThan(text, MAX_DEPTH)) return fail("message nested too deeply");
    In parsed = In::parse(text, nullptr, false);
    if (parsed.is_discarded()) return fail("not JSON");
    if (!parsed.is_object()) return fail("not a JSON object");
    auto type = parsed.find("type");
    if (type == parsed.end() || !type->is_string()) return fail("no \"type\"");
    try {
        return ReadKind<Variant>(type->get<std::string>(), parsed);
    } catch (const Bad& bad) {
        return fail(bad.reason);
    }
}

// ---- writing --------------------------------------------------------------------------------

// Sets out[name] to the member, unless it is left out.
template <class T>
void WriteMember(Out& out, std::string_view name, const T& member, detail::Written written) {
    if constexpr (IsOptional<T>) {
        if (member) out[std::string(name)] = *member;
    } else if (written == detail::Written::Always || member != T{}) {
        out[std::string(name)] = member;
    }
}

// Text from clients may hold any bytes; invalid UTF-8 is replaced rather than thrown over.
template <class Variant>
std::string Encode(const Variant& message) {
    return std::visit(
        [](const auto& m) {
            Out out = Out::object();
            out["type"] = std::string(detail::KIND_NAME<std::decay_t<decltype(m)>>);
            detail::Fields(m,
                           [&](std::string_view name, const auto& member, detail::Written written) {
                               WriteMember(out, name, member, written);
                           });
            return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        },
        message);
}

}  // namespace

std::string EncodeMessage(const ClientMessage& message) {
    return Encode(message);
}

std::string EncodeMessage(const ServerMessage& message) {
    return Encode(message);
}

std::optional<ClientMessage> DecodeClientMessage(std::string_view text, std::string* error,
                                                 std::size_t maxBytes) {
    return Decode<ClientMessage>(text, error, maxBytes);
}

std::optional<ServerMessage> DecodeServerMessage(std::string_view text, std::string* error,
                                                 std::size_t maxBytes) {
    return Decode<ServerMessage>(text, error, maxBytes);
}

std::string_view KindOf(const ClientMessage& message) {
    return std::visit([](const auto& m) { return detail::KIND_NAME<std::decay_t<decltype(m)>>; },
                      message);
}

}  // namespace services::chat
