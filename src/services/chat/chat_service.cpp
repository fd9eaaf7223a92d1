/*
 * Turns client messages into changes of per-connection state and into frames queued for
 * connections. _connections owns the state; _byAccount, _watchers and _subscribers refer to it by
 * id, so a signed-in connection leaves through Forget, which clears them too. HandleText decodes
 * and passes on to Handle, which runs OnConnect or, once signed in, the token bucket and one On
 * overload. Answers go through Queue, and the transport pulls them with TakeOutgoing. While _busy
 * is set, Handle, Publish, Disconnect and EndSession throw instead of nesting. Queue only marks a
 * full connection; CloseSlow removes it later.
 */
#include "services/chat/chat_service.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>

#include "services/chat/push_identity.h"

namespace services::chat {

namespace {

std::int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Unlike the system clock this one never runs backwards, so a corrected wall clock neither refills
// a token bucket nor delays the next read of a friends list.
std::int64_t SteadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The frame is shared and const, so one encoding can sit in the queues of many connections at
// once.
ChatService::Frame Encode(const ServerMessage& message) {
    return std::make_shared<const std::string>(EncodeMessage(message));
}

}  // namespace

// Both verifiers take the secret from _config in the initializer list, which works because _config
// is declared before them. The secret can be wiped only in the body, after they have read it.
ChatService::ChatService(ChatConfig config, FriendsSource& friends, ChatTransport& transport)
    : _config(std::move(config)),
      _verifier(_config.tokenSecret),
      _pushVerifier(PushTokenSecret(_config.tokenSecret)),
      _friends(friends),
      _transport(transport) {
    // Empty clocks are replaced once here, so later code calls them without a check.
    if (!_config.now) _config.now = SystemSeconds;
    if (!_config.monotonicMillis) _config.monotonicMillis = SteadyMillis;
    // The verifier keeps its own copy; this one is not needed any more.
    std::fill(_config.tokenSecret.begin(), _config.tokenSecret.end(), '\0');
    _config.tokenSecret.clear();
}

ChatService::~ChatService() = default;

void ChatService::Log(std::string_view line) const {
    if (_config.log)
        _config.log(line);
    else
        std::cerr << "chat: " << line << '\n';
}

// A frame that does not decode never reaches Handle, so it is counted here. A connection without
// an account is then refused and closed, while a signed-in one gets a Refused and stays signed in.
void ChatService::HandleText(ConnectionId from, std::string_view text) {
    std::string error;
    auto message = DecodeClientMessage(text, &error, _config.limits.maxFrameBytes);
    if (!message) {
        ++_counters.framesIn;
        auto it = _connections.find(from);
        if (it == _connections.end() || it->second.account.empty()) {
            Reject(from, "Connect", error);
        } else {
            ++_counters.refused;
            Refuse(it->second, "Unknown", error);
        }
        return;
    }
    Handle(from, std::move(*message));
}

void ChatService::Handle(ConnectionId from, ClientMessage message) {
    if (_busy) throw std::logic_error("the chat transport called back into the service");
    _busy = true;
    // A guard object, so that each return below, and an exception too, clears _busy and then
    // closes the connections marked slow.
    struct Done {
        ChatService& s;
        ~Done() {
            s._busy = false;
            s.CloseSlow();
        }
    } done{*this};

    ++_counters.framesIn;
    auto it = _connections.find(from);
    if (it == _connections.end()) {
        if (!std::holds_alternative<Connect>(message)) {
            Reject(from, KindOf(message), "not connected");
            return;
        }
        // Only a Connect creates an entry, and its account stays empty until OnConnect accepts it.
        it = _connections.emplace(from, Connection{}).first;
        it->second.id = from;
    }
    Connection& c = it->second;
    if (c.account.empty()) {
        if (!std::holds_alternative<Connect>(message)) {
            Reject(from, KindOf(message), "not connected");
            return;
        }
        OnConnect(c, std::get<Connect>(std::move(message)));
        return;
    }
    // Taken before the check for a second Connect, so that one costs a token too. A refusal here
    // raises both rateLimited and refused.
    if (!TakeToken(c)) {
        ++_counters.rateLimited;
        ++_counters.refused;
        Refuse(c, KindOf(message), "too many requests");
        return;
    }
    if (std::holds_alternative<Connect>(message)) {
        ++_counters.refused;
        Refuse(c, "Connect", "already connected");
        return;
    }
    std::visit([&](auto&& m) { On(c, std::move(m)); }, std::move(message));
}

// A plain erase is enough, without Forget: callers come here only before an account is set, when
// no index holds the id yet.
void ChatService::Reject(ConnectionId id, std::string_view request, std::string_view reason) {
    ++_counters.refused;
    _connections.erase(id);
    LastWord(id, Encode(Refused{std::string(request), std::string(reason), {}}), reason);
}

// Forget is told not to close, because LastWord does that after storing the frame. Frames still
// queued go away with the Connection, so Disconnected is all that is left to take.
void ChatService::End(ConnectionId id, std::string_view reason) {
    Forget(id, reason, false);
    LastWord(id, Encode(Disconnected{std::string(reason)}), reason);
}

// Bypasses Queue, as the Connection is already gone: the frame counts neither against
// maxQueuedFrames nor in framesOut.
void ChatService::LastWord(ConnectionId id, Frame frame, std::string_view reason) {
    // Said once, then the connection is closed: the transport sends what is queued first.
    _lastWords[id] = std::move(frame);
    _transport.Wake(id);
    _transport.Close(id, reason);
}

// The first failing check in the chain gives the reason, and an empty reason means accepted. Order
// matters: the token iterator is dereferenced only after the branch that rules out a missing
// token, and whether a push id is already connected is told only to a holder of a valid token. The
// username parameter may be absent, but if present it must equal the user id.
void ChatService::OnConnect(Connection& c, Connect&& m) {
    const auto& limits = _config.limits;
    auto it = m.params.find("token");
    std::string reason;
    if (m.appId != _config.appId)
        reason = "unknown application";
    else if (m.userId.empty() || m.userId.size() > limits.maxIdBytes)
        reason = "bad user id";
    else if (auto u = m.params.find("username"); u != m.params.end() && u->second != m.userId)
        reason = "user name and user id differ";
    else if (it == m.params.end())
        reason = "no token";
    else if (auto status = IsPushId(m.userId)
                               ? _pushVerifier.Verify(m.userId, it->second, _config.now())
                               : _verifier.Verify(m.userId, it->second, _config.now(),
                                                  _config.sessions, &c.session);
             status != rooms::TokenStatus::Valid)
        reason = std::string(rooms::TokenStatusText(status));
    else if (_byAccount.count(m.userId) && IsPushId(m.userId))
        reason = "already connected elsewhere";
    if (!reason.empty()) {
        Log("connect refused: " + reason);
        Reject(c.id, "Connect", reason);
        return;
    }
    // The newer connection is where the player is now; the older one may well be a device left
    // running, whose friends would otherwise never reach the player again.
    if (auto older = _byAccount.find(m.userId); older != _byAccount.end())
        End(older->second, REASON_SIGNED_IN_ELSEWHERE);
    // The older connection has to be ended before this point: Forget erases _byAccount by account,
    // so run later it would remove the new connection's entry. The account is set before
    // ReadFriends, which looks the friends up by it.
    c.account = m.userId;
    c.tokens = limits.requestBurst;
    c.lastRefill = _config.monotonicMillis();
    ReadFriends(c);
    _byAccount[c.account] = c.id;
    Send(c, Connected{c.account});
}

// Replaces the whole list, so a friend removed at the backend drops out at the next read. The own
// id is left out, which is why AddFriends and SendPrivate compare with c.account separately.
void ChatService::ReadFriends(Connection& c) {
    c.friendsReadAt = _config.monotonicMillis();
    if (IsPushId(c.account)) return;  // push ids listen to topics only
    c.friends.clear();
    for (auto& id : _friends.FriendsOf(c.account))
        if (id != c.account) c.friends.insert(std::move(id));
}

// Answers from the list in memory and asks the backend only about an id missing there. With the
// default 1000 ms, a list read at 5000 is not read again at 5600 and the id counts as a stranger;
// from 6000 on, the next miss reads it anew.
bool ChatService::IsFriend(Connection& c, const std::string& id) {
    if (c.friends.count(id)) return true;
    if (_config.monotonicMillis() - c.friendsReadAt < _config.limits.friendsRereadMillis)
        return false;
    ReadFriends(c);
    return c.friends.count(id) > 0;
}

// Refills by elapsed time, then takes one. With the defaults of 20 per second and a burst of 40,
// an empty bucket holds 5 tokens after 250 ms and is full after 2 s. Fractions are kept, so calls
// less than 50 ms apart still add up to whole tokens.
bool ChatService::TakeToken(Connection& c) {
    const auto& limits = _config.limits;
    auto now = _config.monotonicMillis();
    if (now > c.lastRefill) {
        c.tokens = std::min(limits.requestBurst,
                            c.tokens + (now - c.lastRefill) * limits.requestsPerSecond / 1000.0);
        c.lastRefill = now;
    }
    if (c.tokens < 1) return false;
    c.tokens -= 1;
    return true;
}

// Starts watching each allowed id and reports at once those that are online. Ids handled before
// the limit is reached stay watched; the rest of the list is dropped with a single refusal.
void ChatService::On(Connection& c, AddFriends&& m) {
    for (auto& id : m.ids) {
        if (c.watching.size() >= _config.limits.maxFriends) {
            ++_counters.refused;
            Refuse(c, "AddFriends", "too many friends");
            return;
        }
        // Strangers' presence is not given away; the own id is allowed so that the own status
        // comes back as the service saw it.
        if (id != c.account && !IsFriend(c, id)) continue;
        // An id that is already watched gets no second StatusUpdate.
        if (!c.watching.insert(id).second) continue;
        _watchers[id].insert(c.id);
        auto online = _byAccount.find(id);
        if (online == _byAccount.end()) continue;
        // at() relies on _byAccount naming only live connections: OnConnect adds the entry and
        // Forget removes it together with the connection.
        const Connection& other = _connections.at(online->second);
        // An account that is connected but has set no status yet looks the same as an absent one.
        if (other.status == STATUS_OFFLINE) continue;
        ++_counters.presenceUpdates;
        Send(c, StatusUpdate{id, other.status, other.hasMessage, other.message});
    }
}

// Both checks come before the first assignment, so a refused request changes nothing.
void ChatService::On(Connection& c, SetStatus&& m) {
    if (m.status < 0 || m.status > MAX_STATUS) {
        ++_counters.refused;
        Refuse(c, "SetStatus", "unknown status");
        return;
    }
    if (m.message && m.message->size() > _config.limits.maxStatusMessageBytes) {
        ++_counters.refused;
        Refuse(c, "SetStatus", "status message too long");
        return;
    }
    c.status = m.status;
    // Without a message the last one stays, as players expect of "away: back at 5".
    if (m.message) {
        c.hasMessage = true;
        c.message = std::move(*m.message);
    }
    // The sender gets this update as well if it added its own id.
    FanOutStatus(c, false);
}

// Encodes once and queues the same frame for each watcher. The offline form carries STATUS_OFFLINE
// and no message, whatever the connection had set last.
void ChatService::FanOutStatus(const Connection& of, bool offline) {
    auto watchers = _watchers.find(of.account);
    if (watchers == _watchers.end()) return;
    Frame frame = offline ? Encode(StatusUpdate{of.account, STATUS_OFFLINE, false, {}})
                          : Encode(StatusUpdate{of.account, of.status, of.hasMessage, of.message});
    for (ConnectionId id : watchers->second) {
        if (offline && id == of.id) continue;
        auto it = _connections.find(id);
        if (it == _connections.end()) continue;
        ++_counters.presenceUpdates;
        Queue(it->second, frame);
    }
}

// Friendship is checked before presence, so a sender learns whether an account is connected only
// for its friends and itself.
void ChatService::On(Connection& c, SendPrivate&& m) {
    if (m.text.size() > _config.limits.maxTextBytes) {
        ++_counters.refused;
        // The recipient is echoed cut to maxIdBytes, since here it is still whatever the client
        // sent. Past the friend check it is a known id and goes back whole.
        Refuse(c, "SendPrivate", "message too long", m.to.substr(0, _config.limits.maxIdBytes));
        return;
    }
    if (m.to != c.account && !IsFriend(c, m.to)) {
        ++_counters.refused;
        Refuse(c, "SendPrivate", "not a friend", m.to.substr(0, _config.limits.maxIdBytes));
        return;
    }
    auto online = _byAccount.find(m.to);
    if (online == _byAccount.end()) {
        ++_counters.refused;
        Refuse(c, "SendPrivate", "not connected", m.to);
        return;
    }
    ++_counters.privateMessages;
    Send(_connections.at(online->second), PrivateMessage{c.account, std::move(m.text)});
}

// results and topics run in parallel, one entry per requested topic. Asking again for a topic
// already held answers true, even at maxTopics, and adds no second entry.
void ChatService::On(Connection& c, Subscribe&& m) {
    Subscribed reply;
    for (auto& topic : m.topics) {
        // Only the topics the service knows; a client cannot make new ones.
        bool ok = topic == TOPIC_ALL &&
                  (c.topics.count(topic) || c.topics.size() < _config.limits.maxTopics);
        if (ok && c.topics.insert(topic).second) _subscribers[topic].insert(c.id);
        reply.results.push_back(ok);
        reply.topics.push_back(topic.substr(0, _config.limits.maxIdBytes));
    }
    Send(c, reply);
}

// The reply names just the topics that were really held, so one listed twice in the request shows
// up once.
void ChatService::On(Connection& c, Unsubscribe&& m) {
    Unsubscribed reply;
    for (auto& topic : m.topics) {
        if (c.topics.erase(topic)) {
            _subscribers[topic].erase(c.id);
            reply.topics.push_back(topic);
        }
    }
    Send(c, reply);
}

// A topic without a subscriber set returns 0 before anything is encoded or counted. topicMessages
// grows once per message, not per receiver.
std::size_t ChatService::Publish(const std::string& topic, const std::string& text,
                                 const std::string& sender) {
    if (_busy) throw std::logic_error("the chat transport called back into the service");
    auto it = _subscribers.find(topic);
    if (it == _subscribers.end()) return 0;
    _busy = true;
    auto frame = Encode(TopicMessage{topic, sender, text});
    std::size_t count = 0;
    for (ConnectionId id : it->second) {
        auto c = _connections.find(id);
        if (c == _connections.end()) continue;
        Queue(c->second, frame);
        ++count;
    }
    ++_counters.topicMessages;
    _busy = false;
    CloseSlow();
    return count;
}

void ChatService::Send(Connection& c, const ServerMessage& message) {
    Queue(c, Encode(message));
}

// Leaves the refused counter alone: callers raise it themselves, unlike with Reject.
void ChatService::Refuse(Connection& c, std::string_view request, std::string_view reason,
                         std::string to) {
    Send(c, Refused{std::string(request), std::string(reason), std::move(to)});
}

// A frame for a full queue is dropped and the connection marked once for CloseSlow. Erasing it
// here would change the sets that FanOutStatus and Publish are iterating over.
void ChatService::Queue(Connection& c, const Frame& frame) {
    if (c.queue.size() >= _config.limits.maxQueuedFrames) {
        if (std::find(_slow.begin(), _slow.end(), c.id) == _slow.end()) _slow.push_back(c.id);
        return;
    }
    ++_counters.framesOut;
    c.queue.push_back(frame);
    // Wakes only on the step from empty to one frame. The transport therefore has to take frames
    // until it gets null; if it left one behind, later frames would bring no wake.
    if (c.queue.size() == 1) _transport.Wake(c.id);
}

// Runs until the list is empty because Forget tells the watchers, whose own queues may be full and
// add more ids. It ends because each round drops an id and no closed connection can be marked
// again.
void ChatService::CloseSlow() {
    while (!_slow.empty()) {
        auto id = _slow.back();
        _slow.pop_back();
        if (!_connections.count(id)) continue;
        ++_counters.slowClosed;
        Log("closing a connection that does not keep up with its messages");
        Forget(id, "too slow", true);
    }
}

// A last word is looked up first, as its connection and queue are already gone. Taking it also
// erases it.
ChatService::Frame ChatService::TakeOutgoing(ConnectionId connection) {
    if (auto last = _lastWords.find(connection); last != _lastWords.end()) {
        auto frame = last->second;
        _lastWords.erase(last);
        return frame;
    }
    auto it = _connections.find(connection);
    if (it == _connections.end() || it->second.queue.empty()) return nullptr;
    auto frame = std::move(it->second.queue.front());
    it->second.queue.pop_front();
    return frame;
}

bool ChatService::SignedIn(ConnectionId connection) const {
    auto it = _connections.find(connection);
    return it != _connections.end() && !it->second.account.empty();
}

// A waiting last word is not counted.
std::size_t ChatService::QueuedFrames(ConnectionId connection) const {
    auto it = _connections.find(connection);
    return it == _connections.end() ? 0 : it->second.queue.size();
}

void ChatService::Disconnect(ConnectionId from) {
    if (_busy) throw std::logic_error("the chat transport called back into the service");
    // Done before the lookup: a connection with a last word is no longer in _connections, and its
    // frame would otherwise stay in the map.
    _lastWords.erase(from);
    if (!_connections.count(from)) return;
    _busy = true;
    Forget(from, {}, false);
    _busy = false;
    CloseSlow();
}

void ChatService::EndSession(std::string_view sessionId, std::string_view reason) {
    if (_busy) throw std::logic_error("the chat transport called back into the service");
    // A token of no session belongs to no sign-in that could end.
    if (sessionId.empty()) return;
    // Ids are collected first because End erases from _connections, which would break the loop
    // over it.
    std::vector<ConnectionId> ended;
    for (const auto& [id, c] : _connections)
        if (!c.account.empty() && c.session == sessionId) ended.push_back(id);
    _busy = true;
    for (ConnectionId id : ended) End(id, reason);
    _busy = false;
    CloseSlow();
}

// The connection is moved out and erased before the fan-out, so FanOutStatus can still read it
// while nothing more is queued for it. Then its id is taken out of the sets it joined. An unknown
// id is ignored.
void ChatService::Forget(ConnectionId id, std::string_view reason, bool close) {
    auto it = _connections.find(id);
    if (it == _connections.end()) return;
    Connection c = std::move(it->second);
    _connections.erase(it);
    if (!c.account.empty()) {
        _byAccount.erase(c.account);
        // A connection whose status is already offline has nothing new to tell its watchers.
        if (c.status != STATUS_OFFLINE) FanOutStatus(c, true);
        for (const auto& watched : c.watching) {
            auto w = _watchers.find(watched);
            if (w == _watchers.end()) continue;
            w->second.erase(id);
            // Empty sets are dropped, so _watchers does not keep an entry for each account ever
            // watched.
            if (w->second.empty()) _watchers.erase(w);
        }
        for (const auto& topic : c.topics) _subscribers[topic].erase(id);
    }
    if (close) _transport.Close(id, reason);
}

}  // namespace services::chat
