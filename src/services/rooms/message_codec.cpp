/*
 * Converts the message variants to JSON text and back, and bounds the size of that text. All three
 * jobs walk a record with detail::Fields, so they share its field names; a member of a new type
 * needs its own Write and Read and, in a client message, Bound. Decoding checks size and nesting,
 * parses, picks the struct by the "type" string and fills it field by field, reporting failure as
 * text rather than by exception. The code keeps no state between calls.
 */
#include "services/rooms/message_codec.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "services/json/json_nesting.h"
#include "services/rooms/message_fields.h"

namespace services::rooms {

namespace {

using Out = nlohmann::ordered_json;
using In = nlohmann::json;

// Deeper than any message of ours; refusing deeper text up front keeps hostile nesting away
// from the parser.
constexpr int MAX_DEPTH = 10;

// ---- writing --------------------------------------------------------------------------------

// A float travels as its shortest decimal form ("0.1", not the double nearest to 0.1f), which
// reads back as the very same float.
double FloatForText(float value) {
    // The detour through text matters because the JSON writer prints doubles: 0.1f widened
    // directly would come out as 0.10000000149011612, while "0.1" parsed as a double prints as
    // 0.1.
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = value;
    std::from_chars(buffer, written.ptr, result);
    return result;
}

// Declared ahead because lists and records can hold each other. Where a plain overload exists for
// the exact type, as for std::string, it is preferred to the record template.
template <class T>
Out Write(const std::vector<T>& list);
template <class T>
Out Write(const T& record);

Out Write(const std::string& value) {
    return value;
}
Out Write(std::int32_t value) {
    return value;
}
Out Write(bool value) {
    return value;
}
Out Write(CallTarget value) {
    return value == CallTarget::AllBuffered ? "AllBuffered" : "All";
}
Out Write(JoinKind value) {
    switch (value) {
        case JoinKind::Create:
            return "Create";
        case JoinKind::ByName:
            return "ByName";
        case JoinKind::Random:
            return "Random";
    }
    // A value that is none of the enumerators is written as "Random".
    return "Random";
}

Out Write(const PropertyValue& value) {
    return std::visit(
        [](const auto& v) -> Out {
            using V = std::decay_t<decltype(v)>;
            // A whole float keeps its type on the way: 1.0f is printed as 1.0, which reads back as
            // a float, whereas the int 1 is printed as 1.
            if constexpr (std::is_same_v<V, float>) {
                // JSON cannot carry these; the relay refuses them before they get here.
                if (!std::isfinite(v)) return nullptr;
                return FloatForText(v);
            } else {
                return v;
            }
        },
        value);
}

Out Write(const PropertyMap& map) {
    Out out = Out::object();
    for (const auto& [key, value] : map) out[key] = Write(value);
    return out;
}

template <class T>
Out Write(const std::vector<T>& list) {
    Out out = Out::array();
    for (const auto& item : list) out.push_back(Write(item));
    return out;
}

// The lambda is generic, so the Write for each member is chosen at compile time from the member's
// type.
template <class T>
Out Write(const T& record) {
    Out out = Out::object();
    detail::Fields(record, [&](std::string_view name, const auto& member) {
        out[std::string(name)] = Write(member);
    });
    return out;
}

template <class Variant>
std::string EncodeAny(const Variant& message) {
    return std::visit(
        [](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            Out out = Out::object();
            // ordered_json keeps insertion order, so "type" leads the text.
            out["type"] = std::string(detail::KIND_NAME<M>);
            detail::Fields(m, [&](std::string_view name, const auto& member) {
                out[std::string(name)] = Write(member);
            });
            // One line, with UTF-8 left unescaped. The replace handler turns invalid UTF-8 in a
            // string into U+FFFD, where the default handler would throw.
            return out.dump(-1, ' ', false, Out::error_handler_t::replace);
        },
        message);
}

// ---- reading --------------------------------------------------------------------------------

bool Fail(std::string& error, const char* reason) {
    // Returning false lets a reader set the reason and fail in a single return statement.
    error = reason;
    return false;
}

bool Read(const In& j, std::string& out, std::string& error) {
    if (!j.is_string()) return Fail(error, "expected a string");
    out = j.get<std::string>();
    return true;
}

// nlohmann parses non-negative integers as unsigned, and is_number_integer is true for those too,
// so the unsigned case comes first and compares before any conversion to a signed type. 2147483647
// passes, 2147483648 gives nullopt, and so does 5.0, which is a float.
std::optional<std::int32_t> AsInt32(const In& j) {
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    if (j.is_number_integer()) {
        auto v = j.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    return std::nullopt;
}

bool Read(const In& j, std::int32_t& out, std::string& error) {
    auto v = AsInt32(j);
    if (!v) return Fail(error, "expected a 32-bit integer");
    out = *v;
    return true;
}

bool Read(const In& j, bool& out, std::string& error) {
    if (!j.is_boolean()) return Fail(error, "expected true or false");
    out = j.get<bool>();
    return true;
}

bool Read(const In& j, CallTarget& out, std::string& error) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "All" || s == "AllBuffered") {
            out = s == "All" ? CallTarget::All : CallTarget::AllBuffered;
            return true;
        }
    }
    return Fail(error, "expected \"All\" or \"AllBuffered\"");
}

bool Read(const In& j, JoinKind& out, std::string& error) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        // Compares with what Write produces, so the names stand in one place and the two
        // directions cannot drift apart.
        for (auto kind : {JoinKind::Create, JoinKind::ByName, JoinKind::Random}) {
            if (s == Write(kind).get_ref<const std::string&>()) {
                out = kind;
                return true;
            }
        }
    }
    return Fail(error, "expected a join kind");
}

// The JSON type alone decides the alternative: 5 becomes an int and 5.0 a float. An integer
// outside 32 bits is refused rather than turned into a float, which could lose digits.
bool Read(const In& j, PropertyValue& out, std::string& error) {
    if (j.is_boolean()) {
        out = j.get<bool>();
    } else if (j.is_string()) {
        out = j.get<std::string>();
    } else if (j.is_number_integer()) {
        auto v = AsInt32(j);
        if (!v) return Fail(error, "integer outside 32 bits");
        out = *v;
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // Checked before the cast, since converting a double beyond the float range is undefined
        // behaviour. 1e39 is refused here.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return Fail(error, "number outside the float range");
        out = static_cast<float>(d);
    } else {
        return Fail(error, "expected an int, float, bool or string");
    }
    return true;
}

// Replaces what the map held. After a failure it may be left with the entries read so far.
bool Read(const In& j, PropertyMap& out, std::string& error) {
    if (!j.is_object()) return Fail(error, "expected an object");
    out.clear();
    for (auto it = j.begin(); it != j.end(); ++it) {
        PropertyValue value;
        if (!Read(it.value(), value, error)) return false;
        out.emplace(it.key(), std::move(value));
    }
    return true;
}

template <class T>
bool Read(const In& j, std::vector<T>& out, std::string& error);

// A field missing from the text keeps the value the record already had, and unknown keys are
// ignored. A field that is present with the wrong type, null included, fails the whole record.
template <class T>
bool Read(const In& j, T& record, std::string& error) {
    if (!j.is_object()) return Fail(error, "expected an object");
    bool ok = true;
    detail::Fields(record, [&](std::string_view name, auto& member) {
        // The callback has no way to tell Fields to stop, so after the first failure the remaining
        // members are skipped and the first error stays.
        if (!ok) return;
        auto it = j.find(name);
        if (it == j.end()) return;
        if (!Read(*it, member, error)) {
            // Names are added on the way out of nested records, so the outermost comes first, as
            // in "outer: inner: expected a string".
            error = std::string(name) + ": " + error;
            ok = false;
        }
    });
    return ok;
}

// Stops at the first bad element; the error does not tell its position.
template <class T>
bool Read(const In& j, std::vector<T>& out, std::string& error) {
    if (!j.is_array()) return Fail(error, "expected an array");
    out.clear();
    out.reserve(j.size());
    for (const auto& item : j) {
        T value{};
        if (!Read(item, value, error)) return false;
        out.push_back(std::move(value));
    }
    return true;
}

// Tries the variant's alternatives in order, one instantiation per index. The index past the last
// alternative ends the recursion with the error.
template <class Variant, std::size_t I = 0>
std::optional<Variant> DecodeKind(const In& j, std::string_view kind, std::string& error) {
    if constexpr (I == std::variant_size_v<Variant>) {
        error = "unknown message type";
        return std::nullopt;
    } else {
        using M = std::variant_alternative_t<I, Variant>;
        if (kind != detail::KIND_NAME<M>) return DecodeKind<Variant, I + 1>(j, kind, error);
        // Starts from the struct's defaults, which fields absent from the text then keep.
        M message{};
        if (!Read(j, message, error)) return std::nullopt;
        return Variant(std::move(message));
    }
}

template <class Variant>
std::optional<Variant> DecodeAny(std::string_view text, std::string* errorOut,
                                 std::size_t maxBytes) {
    std::string error;
    // errorOut may be null, and it is written only on failure.
    auto fail = [&](std::string reason) -> std::optional<Variant> {
        if (errorOut) *errorOut = std::move(reason);
        return std::nullopt;
    };
    // Both checks run on the raw text, before the parser allocates anything for it.
    if (text.size() > maxBytes) return fail("message too large");
    if (json::NestsDeeperThan(text, MAX_DEPTH)) return fail("message nested too deeply");
    // With exceptions off, a syntax error gives a discarded value instead of a throw.
    In j = In::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return fail("not JSON");
    if (!j.is_object()) return fail("not a JSON object");
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) return fail("no message type");
    auto message = DecodeKind<Variant>(j, type->get_ref<const std::string&>(), error);
    if (!message) return fail(std::move(error));
    return message;
}

// ---- size estimate ----------------------------------------------------------------------------

// Worst cases of the text form: every byte of a string escaped as \u00XX, the longest numbers.
std::size_t Bound(const std::string& s) {
    // A two-byte string counts 6 * 2 + 2 = 14, the 2 being its quotes. An invalid byte replaced by
    // U+FFFD takes three bytes, which the six also cover.
    return 6 * s.size() + 2;
}
std::size_t Bound(std::int32_t) {
    // The length of -2147483648.
    return 11;
}
std::size_t Bound(bool) {
    return 5;
}
std::size_t Bound(CallTarget) {
    // The length of "AllBuffered" with its quotes.
    return 13;
}
std::size_t Bound(const PropertyValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return Bound(*s);
    // Room for the longest number, and so for a bool or null as well.
    return 32;
}
std::size_t Bound(const PropertyMap& map) {
    std::size_t total = 2;
    // Each entry is a key, a colon, a value and a comma, the last comma being counted though not
    // written. {"hp":100} is 10 bytes long and gets 2 + 14 + 1 + 32 + 1 = 50.
    for (const auto& [key, value] : map) total += Bound(key) + 1 + Bound(value) + 1;
    return total;
}
// Declared before the record version, which needs it for members that are lists.
template <class T>
std::size_t Bound(const std::vector<T>& list);
template <class T>
std::size_t Bound(const T& record) {
    std::size_t total = 2;
    detail::Fields(record, [&](std::string_view name, const auto& member) {
        // The 3 stands for the quotes around the name and the colon, the 1 for a comma.
        total += name.size() + 3 + Bound(member) + 1;
    });
    return total;
}
template <class T>
std::size_t Bound(const std::vector<T>& list) {
    std::size_t total = 2;
    for (const auto& item : list) total += Bound(item) + 1;
    return total;
}

}  // namespace

std::string EncodeMessage(const ClientMessage& message) {
    return EncodeAny(message);
}
std::string EncodeMessage(const ServerMessage& message) {
    return EncodeAny(message);
}

std::optional<ClientMessage> DecodeClientMessage(std::string_view text, std::string* error,
                                                 std::size_t maxBytes) {
    return DecodeAny<ClientMessage>(text, error, maxBytes);
}

std::optional<ServerMessage> DecodeServerMessage(std::string_view text, std::string* error,
                                                 std::size_t maxBytes) {
    return DecodeAny<ServerMessage>(text, error, maxBytes);
}

// An upper limit found without encoding. The 10 belongs to the "type" entry: 7 for the quoted key
// and its colon, 2 for the quotes around the kind name and 1 for the comma. The braces are already
// in Bound.
std::size_t EncodedSizeBound(const ClientMessage& message) {
    return std::visit(
        [](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            return Bound(m) + detail::KIND_NAME<M>.size() + 10;
        },
        message);
}

// The same name that EncodeMessage writes as "type", found without building any text.
std::string_view MessageName(const ClientMessage& message) {
    return std::visit([](const auto& m) { return detail::KIND_NAME<std::decay_t<decltype(m)>>; },
                      message);
}

std::string_view MessageName(const ServerMessage& message) {
    return std::visit([](const auto& m) { return detail::KIND_NAME<std::decay_t<decltype(m)>>; },
                      message);
}

}  // namespace services::rooms
