#pragma once
// A small metrics registry, scraped as the Prometheus text format on GET /metrics. Every service in
// the process adds its own families (the HTTP layer its requests, the relay its rooms and
// messages, chat its clients); a family is made once at start-up and its series are cheap to bump
// from any thread afterwards.
//
// Label values must come from a small fixed set (operation names, status codes), never from what a
// client sends, or one client could grow the registry without bound.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

using LabelValues = std::vector<std::string>;

class Counter {
  public:
    void Add(std::uint64_t n = 1) { _value.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t Value() const { return _value.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::uint64_t> _value{0};
};

class Gauge {
  public:
    void Set(double value) { _value.store(value, std::memory_order_relaxed); }
    void Add(double delta);
    double Value() const { return _value.load(std::memory_order_relaxed); }

  private:
    std::atomic<double> _value{0};
};

class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds);
    void Observe(double value);

    struct Snapshot {
        std::vector<std::uint64_t> cumulative;  // one per bound, then +Inf
        double sum = 0;
        std::uint64_t count = 0;
    };
    Snapshot Read() const;
    const std::vector<double>& Bounds() const { return _bounds; }

  private:
    std::vector<double> _bounds;
    mutable std::mutex _mutex;  // an observation is a handful of adds; a lock keeps them coherent
    std::vector<std::uint64_t> _counts;
    double _sum = 0;
    std::uint64_t _count = 0;
};

// One metric name with its label names; each set of label values is one series.
template <class Series>
class Family {
  public:
    Family(std::vector<std::string> labelNames, std::function<std::unique_ptr<Series>()> make)
        : _labelNames(std::move(labelNames)), _make(std::move(make)) {}

    // The series for these label values (as many as the family has label names), made on first
    // use. The reference stays valid as long as the registry.
    Series& With(const LabelValues& values);

    const std::vector<std::string>& LabelNames() const { return _labelNames; }
    // Calls visit(labelValues, series) in label order.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        std::lock_guard lock(_mutex);
        for (const auto& [values, series] : _series) visit(values, *series);
    }

  private:
    std::vector<std::string> _labelNames;
    std::function<std::unique_ptr<Series>()> _make;
    mutable std::mutex _mutex;
    std::map<LabelValues, std::unique_ptr<Series>> _series;
};

class MetricsRegistry {
  public:
    MetricsRegistry();
    ~MetricsRegistry();
    MetricsRegistry(const MetricsRegistry&) = delete;
    MetricsRegistry& operator=(const MetricsRegistry&) = delete;

    // Names follow Prometheus rules ([a-zA-Z_:][a-zA-Z0-9_:]*); counters end in "_total".
    // Registering a name twice throws std::logic_error.
    Family<Counter>& AddCounter(const std::string& name, const std::string& help,
                                std::vector<std::string> labelNames = {});
    Family<Gauge>& AddGauge(const std::string& name, const std::string& help,
                            std::vector<std::string> labelNames = {});
    Family<Histogram>& AddHistogram(const std::string& name, const std::string& help,
                                    std::vector<double> bounds,
                                    std::vector<std::string> labelNames = {});
    // A gauge read when scraped (rooms open, clients connected): the reader must be thread-safe.
    void AddGaugeReader(const std::string& name, const std::string& help,
                        std::function<double()> read);

    // The whole registry in the Prometheus text exposition format (version 0.0.4).
    std::string Render() const;

    static constexpr const char* CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8";

  private:
    struct Entry;
    Entry& Add(const std::string& name, const std::string& help, const char* type);

    mutable std::mutex _mutex;
    std::vector<std::unique_ptr<Entry>> _entries;  // in registration order
};

template <class Series>
Series& Family<Series>::With(const LabelValues& values) {
    if (values.size() != _labelNames.size())
        throw std::logic_error("metric series needs one value per label name");
    std::lock_guard lock(_mutex);
    auto& slot = _series[values];
    if (!slot) slot = _make();
    return *slot;
}

// Latency buckets for HTTP handlers, in seconds.
std::vector<double> DefaultLatencyBounds();

}  // namespace server
