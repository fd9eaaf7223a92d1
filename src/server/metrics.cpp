/*
 * Keeps named metrics in memory and writes them out as Prometheus text. Each registration builds a
 * family, hands ownership to a registry entry and returns a reference through which callers reach
 * the series they bump. Render walks the entries in registration order, reads every series and
 * forms its lines with the helpers in the unnamed namespace. Adding an entry and rendering take
 * the registry's lock; bumping a series uses only that series' own atomic or mutex.
 */
#include "server/metrics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace server {

void Gauge::Add(double delta) {
    double old = _value.load(std::memory_order_relaxed);
    // A failed exchange reloads old with the current value, so the sum is worked out afresh and no
    // concurrent Add is lost.
    while (!_value.compare_exchange_weak(old, old + delta, std::memory_order_relaxed)) {
    }
}

// There is one more count than there are bounds: the last slot takes values above the highest
// bound, so 14 bounds give 15 slots.
Histogram::Histogram(std::vector<double> bounds)
    : _bounds(std::move(bounds)), _counts(_bounds.size() + 1, 0) {
    // Equal neighbours are refused too, since they would make a bucket that can never fill.
    for (std::size_t i = 1; i < _bounds.size(); ++i)
        if (!(_bounds[i - 1] < _bounds[i])) throw std::logic_error("histogram bounds must rise");
}

void Histogram::Observe(double value) {
    // A bound belongs to its own bucket: with bounds 0.005 and 0.01, the value 0.005 goes to slot
    // 0, 0.007 to slot 1 and 0.02 to slot 2. The bounds stay fixed after construction, so the
    // search runs before the lock is taken.
    std::size_t i = 0;
    while (i < _bounds.size() && value > _bounds[i]) ++i;
    std::lock_guard lock(_mutex);
    ++_counts[i];
    _sum += value;
    ++_count;
}

Histogram::Snapshot Histogram::Read() const {
    Snapshot snapshot;
    std::lock_guard lock(_mutex);
    // Slots hold separate counts, while the snapshot holds running totals: 2, 0, 3 becomes 2, 2,
    // 5. The last total equals the count, because both are read under one lock.
    std::uint64_t running = 0;
    for (std::uint64_t c : _counts) {
        running += c;
        snapshot.cumulative.push_back(running);
    }
    snapshot.sum = _sum;
    snapshot.count = _count;
    return snapshot;
}

std::vector<double> DefaultLatencyBounds() {
    return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
}

struct MetricsRegistry::Entry {
    std::string name;
    std::string help;
    const char* type;
    // The entry starts as monostate; the method that called Add then stores its family or reader
    // here, and Render picks its branch by the type held.
    std::variant<std::monostate, std::unique_ptr<Family<Counter>>, std::unique_ptr<Family<Gauge>>,
                 std::unique_ptr<Family<Histogram>>, std::function<double()>>
        family;
};

// Constructor and destructor are defined here because the header only declares Entry, and deleting
// the entries needs the complete type.
MetricsRegistry::MetricsRegistry() = default;
MetricsRegistry::~MetricsRegistry() = default;

namespace {

bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        bool digit = c >= '0' && c <= '9';
        // A digit may not come first: "p99" passes and "9p" does not.
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Label values stand between quotes, so their quotes need escaping; help text runs to the end of
// its line and keeps them. A raw newline would break the line-based format in either place.
void AppendEscaped(std::string& out, const std::string& text, bool quoteToo) {
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quoteToo)
            out += "\\\"";
        else
            out += c;
    }
}

void AppendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
    } else {
        // The shortest form that reads back exactly: 0.005, not 0.0050000000000000001.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
        // 0.1 + 0.2 prints as 0.3 with 15 digits, which reads back as another number, so it is
        // printed again with 17 as 0.30000000000000004.
        if (std::strtod(buffer, nullptr) != value)
            std::snprintf(buffer, sizeof buffer, "%.17g", value);
        out += buffer;
    }
}

// name{a="x",b="y"[,extra]} value
void AppendSample(std::string& out, const std::string& name, const std::vector<std::string>& names,
                  const LabelValues& values, const std::string& extraLabel, double value) {
    out += name;
    if (!names.empty() || !extraLabel.empty()) {
        out += '{';
        bool first = true;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!first) out += ',';
            first = false;
            out += names[i];
            out += "=\"";
            // Indexing values by the label name's position relies on Family::With, which refuses a
            // set of values of another size.
            AppendEscaped(out, values[i], true);
            out += '"';
        }
        if (!extraLabel.empty()) {
            if (!first) out += ',';
            // The extra label arrives fully formed, as le="0.005", and is not escaped again.
            out += extraLabel;
        }
        out += '}';
    }
    out += ' ';
    AppendNumber(out, value);
    out += '\n';
}

}  // namespace

MetricsRegistry::Entry& MetricsRegistry::Add(const std::string& name, const std::string& help,
                                             const char* type) {
    if (!ValidName(name)) throw std::logic_error("bad metric name: " + name);
    std::lock_guard lock(_mutex);
    for (const auto& entry : _entries)
        if (entry->name == name) throw std::logic_error("metric registered twice: " + name);
    // Entries live on the heap, so the reference returned here survives the vector growing on
    // later registrations.
    _entries.push_back(std::make_unique<Entry>(Entry{name, help, type, {}}));
    return *_entries.back();
}

Family<Counter>& MetricsRegistry::AddCounter(const std::string& name, const std::string& help,
                                             std::vector<std::string> labelNames) {
    auto family = std::make_unique<Family<Counter>>(std::move(labelNames),
                                                    [] { return std::make_unique<Counter>(); });
    // The reference is taken before the move. It stays good because only the pointer changes
    // hands, not the family itself. If Add throws, the family is freed here and the caller gets
    // nothing.
    auto& result = *family;
    Add(name, help, "counter").family = std::move(family);
    return result;
}

Family<Gauge>& MetricsRegistry::AddGauge(const std::string& name, const std::string& help,
                                         std::vector<std::string> labelNames) {
    auto family = std::make_unique<Family<Gauge>>(std::move(labelNames),
                                                  [] { return std::make_unique<Gauge>(); });
    auto& result = *family;
    Add(name, help, "gauge").family = std::move(family);
    return result;
}

Family<Histogram>& MetricsRegistry::AddHistogram(const std::string& name, const std::string& help,
                                                 std::vector<double> bounds,
                                                 std::vector<std::string> labelNames) {
    // Render writes le itself on every bucket line, so a caller's label of that name would appear
    // twice.
    for (const auto& label : labelNames)
        if (label == "le") throw std::logic_error("a histogram label may not be named le");
    Histogram check(bounds);  // throws on bounds that do not rise
    // Series are made later, on first use, so the factory keeps its own copy of the bounds.
    auto family = std::make_unique<Family<Histogram>>(
        std::move(labelNames), [bounds] { return std::make_unique<Histogram>(bounds); });
    auto& result = *family;
    Add(name, help, "histogram").family = std::move(family);
    return result;
}

void MetricsRegistry::AddGaugeReader(const std::string& name, const std::string& help,
                                     std::function<double()> read) {
    Add(name, help, "gauge").family = std::move(read);
}

std::string MetricsRegistry::Render() const {
    std::string out;
    std::lock_guard lock(_mutex);
    for (const auto& entry : _entries) {
        out += "# HELP " + entry->name + ' ';
        AppendEscaped(out, entry->help, false);
        out += "\n# TYPE " + entry->name + ' ' + entry->type + '\n';
        const auto& name = entry->name;
        if (auto* counters = std::get_if<std::unique_ptr<Family<Counter>>>(&entry->family)) {
            (*counters)->ForEach([&](const LabelValues& values, const Counter& c) {
                AppendSample(out, name, (*counters)->LabelNames(), values, "",
                             static_cast<double>(c.Value()));
            });
        } else if (auto* gauges = std::get_if<std::unique_ptr<Family<Gauge>>>(&entry->family)) {
            (*gauges)->ForEach([&](const LabelValues& values, const Gauge& g) {
                AppendSample(out, name, (*gauges)->LabelNames(), values, "", g.Value());
            });
        } else if (auto* histograms =
                       std::get_if<std::unique_ptr<Family<Histogram>>>(&entry->family)) {
            const auto& labels = (*histograms)->LabelNames();
            (*histograms)->ForEach([&](const LabelValues& values, const Histogram& h) {
                // The copy keeps a series' buckets, sum and count in agreement while observations
                // go on arriving.
                auto snapshot = h.Read();
                const auto& bounds = h.Bounds();
                // The loop runs one step past the last bound, to the +Inf bucket, which counts
                // every observation.
                for (std::size_t i = 0; i <= bounds.size(); ++i) {
                    std::string le = "le=\"";
                    if (i < bounds.size())
                        AppendNumber(le, bounds[i]);
                    else
                        le += "+Inf";
                    le += '"';
                    AppendSample(out, name + "_bucket", labels, values, le,
                                 static_cast<double>(snapshot.cumulative[i]));
                }
                AppendSample(out, name + "_sum", labels, values, "", snapshot.sum);
                AppendSample(out, name + "_count", labels, values, "",
                             static_cast<double>(snapshot.count));
            });
        } else if (auto* read = std::get_if<std::function<double()>>(&entry->family)) {
            // The reader runs with the registry's lock held, so it must not register a metric or
            // call Render on this registry: the mutex is not recursive.
            AppendSample(out, name, {}, {}, "", (*read)());
        }
    }
    return out;
}

}  // namespace server
