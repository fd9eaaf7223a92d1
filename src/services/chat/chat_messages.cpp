/*
 * Turns chat messages into JSON text and back. Decoding runs through Decode, which checks length
 * and nesting, parses, reads "type" and hands the object to ParseClient or ParseServer; these fill
 * a message through the Read overloads. A fault inside them travels as a thrown Bad, which Decode
 * turns into an empty result and a reason. Encoding visits the variant with ClientWriter or
 * ServerWriter and prints the result with Dump. Member names are spelled out in both the parsers
 * and the writers, so a renamed or added member has to change in both.
 */
#include "services/chat/chat_messages.h"

#include <nlohmann/json.hpp>

namespace services::chat {

namespace {

using Out = nlohmann::ordered_json;
using In = nlohmann::json;

// Deeper than any chat message; refused before the parser sees it.
constexpr int MAX_DEPTH = 4;

// Counts open brackets in one pass without building anything. Brackets inside strings are text and
// must not count, so the scan follows quotes and escapes. Whether brackets match is left to the
// parser.
bool TooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // An escaped character never ends the string. In \" the quote is skipped; in \\" the
            // second backslash uses up the escape and the quote closes the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[') {
            // Four levels pass and the fifth opening bracket is refused: {"a":[[[ reaches 4, one
            // more [ makes 5.
            if (++depth > MAX_DEPTH) return true;
        } else if (c == '}' || c == ']') {
            // A stray closing bracket can take the count below zero; the parser refuses such text
            // at that bracket.
            --depth;
        }
    }
    return false;
}

// Carries a reason from Read or a parser up to Decode, the one place that catches it. Reasons are
// made of fixed words and member names from the code, never of received values.
struct Bad {
    std::string reason;
};

// Treats null like a missing member, so both keep the default. The pointer leads into the given
// object and is good only as long as that object lives unchanged.
const In* Member(const In& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The overloads are chosen by the type of the message's field, so changing a field's type also
// changes what is accepted on the wire. Each leaves the value alone when the member is missing or
// null and throws Bad on a wrong type.
void Read(const In& o, const char* name, std::string& value) {
    if (auto* m = Member(o, name)) {
        if (!m->is_string()) throw Bad{std::string("\"") + name + "\" must be a string"};
        value = m->get<std::string>();
    }
}
// Keeps absent and empty apart: no member leaves the optional unset, "" sets it to an empty
// string.
void Read(const In& o, const char* name, std::optional<std::string>& value) {
    if (auto* m = Member(o, name)) {
        if (!m->is_string()) throw Bad{std::string("\"") + name + "\" must be a string"};
        value = m->get<std::string>();
    }
}
void Read(const In& o, const char* name, int& value) {
    if (auto* m = Member(o, name)) {
        // 2.0 is held as floating point and is refused, though its value is whole.
        if (!m->is_number_integer()) throw Bad{std::string("\"") + name + "\" must be an integer"};
        // Read in 64 bits before narrowing: 4294967298 cast straight to int would turn into 2,
        // here it is out of range.
        auto wide = m->get<std::int64_t>();
        if (wide < INT32_MIN || wide > INT32_MAX)
            throw Bad{std::string("\"") + name + "\" is out of range"};
        value = static_cast<int>(wide);
    }
}
void Read(const In& o, const char* name, bool& value) {
    if (auto* m = Member(o, name)) {
        if (!m->is_boolean()) throw Bad{std::string("\"") + name + "\" must be true or false"};
        value = m->get<bool>();
    }
}
void Read(const In& o, const char* name, std::vector<std::string>& value) {
    if (auto* m = Member(o, name)) {
        if (!m->is_array()) throw Bad{std::string("\"") + name + "\" must be a list of strings"};
        for (const auto& item : *m) {
            if (!item.is_string())
                throw Bad{std::string("\"") + name + "\" must be a list of strings"};
            // Items are added to what the list already holds, so the caller passes a fresh
            // message.
            value.push_back(item.get<std::string>());
        }
    }
}
void Read(const In& o, const char* name, std::vector<bool>& value) {
    if (auto* m = Member(o, name)) {
        if (!m->is_array()) throw Bad{std::string("\"") + name + "\" must be a list of booleans"};
        for (const auto& item : *m) {
            if (!item.is_boolean())
                throw Bad{std::string("\"") + name + "\" must be a list of booleans"};
            value.push_back(item.get<bool>());
        }
    }
}
void Read(const In& o, const char* name, std::map<std::string, std::string>& value) {
    if (auto* m = Member(o, name)) {
        if (!m->is_object()) throw Bad{std::string("\"") + name + "\" must be an object"};
        for (const auto& [key, item] : m->items()) {
            // Null gets no special treatment inside the object: "params":null counts as missing,
            // while "params":{"token":null} is refused. The list overloads treat their items the
            // same way.
            if (!item.is_string())
                throw Bad{std::string("\"") + name + "\" must hold strings only"};
            value[key] = item.get<std::string>();
        }
    }
}

// Shared by both directions; parse maps the kind to a message. The cheap checks on length and
// nesting come before the parser, so refused text costs no JSON tree.
template <class Message>
std::optional<Message> Decode(std::string_view text, std::string* error, std::size_t maxBytes,
                              Message (*parse)(const std::string&, const In&)) {
    // The error pointer may be null. It is written only on failure, so after a success it still
    // holds whatever the caller had in it.
    auto fail = [&](std::string reason) -> std::optional<Message> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    // Counts bytes, not characters; a text of exactly maxBytes passes.
    if (text.size() > maxBytes) return fail("message too long");
    if (TooDeep(text)) return fail("message nested too deeply");
    In json = In::parse(text, nullptr, false);
    if (json.is_discarded()) return fail("not JSON");
    if (!json.is_object()) return fail("not a JSON object");
    auto type = json.find("type");
    // The string test has to come before get below, whose own exception would not be caught as
    // Bad.
    if (type == json.end() || !type->is_string()) return fail("no \"type\"");
    try {
        return parse(type->get<std::string>(), json);
    } catch (const Bad& bad) {
        return fail(bad.reason);
    }
}

// Starts each kind from its defaults and overwrites what the text brings. Members not asked for
// are ignored, so extra ones do not make a message fail.
ClientMessage ParseClient(const std::string& type, const In& o) {
    if (type == "Connect") {
        Connect m;
        Read(o, "appId", m.appId);
        Read(o, "appVersion", m.appVersion);
        Read(o, "userId", m.userId);
        Read(o, "params", m.params);
        return m;
    }
    if (type == "AddFriends") {
        AddFriends m;
        Read(o, "ids", m.ids);
        return m;
    }
    if (type == "SetStatus") {
        SetStatus m;
        Read(o, "status", m.status);
        Read(o, "message", m.message);
        return m;
    }
    if (type == "SendPrivate") {
        SendPrivate m;
        Read(o, "to", m.to);
        Read(o, "text", m.text);
        return m;
    }
    if (type == "Subscribe") {
        Subscribe m;
        Read(o, "topics", m.topics);
        return m;
    }
    if (type == "Unsubscribe") {
        Unsubscribe m;
        Read(o, "topics", m.topics);
        return m;
    }
    // Server kinds such as "Connected" end here too. The received kind is not repeated in the
    // reason.
    throw Bad{"unknown message type"};
}

ServerMessage ParseServer(const std::string& type, const In& o) {
    if (type == "Connected") {
        Connected m;
        Read(o, "userId", m.userId);
        return m;
    }
    if (type == "Refused") {
        Refused m;
        Read(o, "request", m.request);
        Read(o, "reason", m.reason);
        Read(o, "to", m.to);
        return m;
    }
    // The kind on the wire is "Status" although the type is StatusUpdate; ServerWriter writes the
    // same short name.
    if (type == "Status") {
        StatusUpdate m;
        Read(o, "user", m.user);
        Read(o, "status", m.status);
        Read(o, "gotMessage", m.gotMessage);
        Read(o, "message", m.message);
        return m;
    }
    if (type == "PrivateMessage") {
        PrivateMessage m;
        Read(o, "sender", m.sender);
        Read(o, "text", m.text);
        return m;
    }
    if (type == "TopicMessage") {
        TopicMessage m;
        Read(o, "topic", m.topic);
        Read(o, "sender", m.sender);
        Read(o, "text", m.text);
        return m;
    }
    if (type == "Subscribed") {
        Subscribed m;
        Read(o, "topics", m.topics);
        Read(o, "results", m.results);
        return m;
    }
    if (type == "Unsubscribed") {
        Unsubscribed m;
        Read(o, "topics", m.topics);
        return m;
    }
    if (type == "Disconnected") {
        Disconnected m;
        Read(o, "reason", m.reason);
        return m;
    }
    throw Bad{"unknown message type"};
}

// One overload for each ClientMessage alternative; std::visit does not compile if one is missing.
// Out keeps members in the order they are written, so "type" comes first.
struct ClientWriter {
    Out operator()(const Connect& m) const {
        // Starts as an object because a default value is null: with no params the text must say {}
        // and not null.
        Out params = Out::object();
        for (const auto& [k, v] : m.params) params[k] = v;
        return {{"type", "Connect"},
                {"appId", m.appId},
                {"appVersion", m.appVersion},
                {"userId", m.userId},
                {"params", params}};
    }
    Out operator()(const AddFriends& m) const { return {{"type", "AddFriends"}, {"ids", m.ids}}; }
    Out operator()(const SetStatus& m) const {
        Out o = {{"type", "SetStatus"}, {"status", m.status}};
        // Written when set, even if empty, which matches how Read tells "" from absent. Status 2
        // without a message gives {"type":"SetStatus","status":2}.
        if (m.message) o["message"] = *m.message;
        return o;
    }
    Out operator()(const SendPrivate& m) const {
        return {{"type", "SendPrivate"}, {"to", m.to}, {"text", m.text}};
    }
    Out operator()(const Subscribe& m) const {
        return {{"type", "Subscribe"}, {"topics", m.topics}};
    }
    Out operator()(const Unsubscribe& m) const {
        return {{"type", "Unsubscribe"}, {"topics", m.topics}};
    }
};

struct ServerWriter {
    Out operator()(const Connected& m) const {
        return {{"type", "Connected"}, {"userId", m.userId}};
    }
    Out operator()(const Refused& m) const {
        Out o = {{"type", "Refused"}, {"request", m.request}, {"reason", m.reason}};
        // Left out when empty; the reader then keeps the default, which is the same empty string.
        if (!m.to.empty()) o["to"] = m.to;
        return o;
    }
    Out operator()(const StatusUpdate& m) const {
        Out o = {{"type", "Status"}, {"user", m.user}, {"status", m.status}};
        // gotMessage decides for both members: a message text set while it is false is not sent,
        // and an empty one is sent as "" while it is true.
        if (m.gotMessage) {
            o["gotMessage"] = true;
            o["message"] = m.message;
        }
        return o;
    }
    Out operator()(const PrivateMessage& m) const {
        return {{"type", "PrivateMessage"}, {"sender", m.sender}, {"text", m.text}};
    }
    Out operator()(const TopicMessage& m) const {
        return {
            {"type", "TopicMessage"}, {"topic", m.topic}, {"sender", m.sender}, {"text", m.text}};
    }
    Out operator()(const Subscribed& m) const {
        return {{"type", "Subscribed"}, {"topics", m.topics}, {"results", m.results}};
    }
    Out operator()(const Unsubscribed& m) const {
        return {{"type", "Unsubscribed"}, {"topics", m.topics}};
    }
    Out operator()(const Disconnected& m) const {
        return {{"type", "Disconnected"}, {"reason", m.reason}};
    }
};

// Text from clients may hold any bytes; invalid UTF-8 is replaced rather than thrown over.
std::string Dump(const Out& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// No length limit applies when writing; maxBytes is tested when the other side decodes.
std::string EncodeMessage(const ClientMessage& message) {
    return Dump(std::visit(ClientWriter{}, message));
}

std::string EncodeMessage(const ServerMessage& message) {
    return Dump(std::visit(ServerWriter{}, message));
}

std::optional<ClientMessage> DecodeClientMessage(std::string_view text, std::string* error,
                                                 std::size_t maxBytes) {
    return Decode<ClientMessage>(text, error, maxBytes, &ParseClient);
}

std::optional<ServerMessage> DecodeServerMessage(std::string_view text, std::string* error,
                                                 std::size_t maxBytes) {
    return Decode<ServerMessage>(text, error, maxBytes, &ParseServer);
}

std::string_view KindOf(const ClientMessage& message) {
    // Indexed by the position in the variant, so the order must match ClientMessage: SendPrivate
    // is alternative 3 and the fourth name. A kind added or moved there has to be added or moved
    // here. The views point to literals and outlive the message.
    static constexpr std::string_view NAMES[] = {"Connect",     "AddFriends", "SetStatus",
                                                 "SendPrivate", "Subscribe",  "Unsubscribe"};
    return NAMES[message.index()];
}

}  // namespace services::chat
