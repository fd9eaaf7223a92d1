/*
 * Checks a metrics registry on its own, with no server around it. Families are added to the
 * registry first, With then picks one series by its label values, and Render writes them all out
 * as text. The tests cover the exact text, the mistakes that must throw, and counts that must not
 * get lost when threads share a family.
 */
#include "server/metrics.h"

#include <gtest/gtest.h>

#include <thread>

namespace server {
namespace {

TEST(MetricsTest, RendersTheTextFormat) {
    MetricsRegistry registry;
    // The references are used after further families were added, so growing the registry must not
    // move the ones it already holds.
    auto& requests = registry.AddCounter("app_requests_total", "Requests by route", {"route"});
    auto& rooms = registry.AddGauge("app_rooms", "Rooms open");
    auto& latency = registry.AddHistogram("app_latency_seconds", "Latency", {0.01, 0.1}, {"op"});
    registry.AddGaugeReader("app_clients", "Clients", [] { return 7.0; });
    // "b" is counted first but rendered second: series are sorted by label value, while families
    // keep the order they were added in.
    requests.With({"b"}).Add(2);
    requests.With({"a\"x\\y\nz"}).Add();
    rooms.With({}).Set(3);
    rooms.With({}).Add(-0.5);
    // Buckets are cumulative. 0.005 and 0.01 fall under the first bound, giving 2; 0.05 raises the
    // second to 3; 5 is above both and counts only in "+Inf", giving 4. The sum is 5.065.
    latency.With({"get"}).Observe(0.005);
    latency.With({"get"}).Observe(0.05);
    latency.With({"get"}).Observe(0.01);  // a bound is inclusive
    latency.With({"get"}).Observe(5);

    EXPECT_EQ(registry.Render(),
              "# HELP app_requests_total Requests by route\n"
              "# TYPE app_requests_total counter\n"
              "app_requests_total{route=\"a\\\"x\\\\y\\nz\"} 1\n"
              "app_requests_total{route=\"b\"} 2\n"
              "# HELP app_rooms Rooms open\n"
              "# TYPE app_rooms gauge\n"
              "app_rooms 2.5\n"
              "# HELP app_latency_seconds Latency\n"
              "# TYPE app_latency_seconds histogram\n"
              "app_latency_seconds_bucket{op=\"get\",le=\"0.01\"} 2\n"
              "app_latency_seconds_bucket{op=\"get\",le=\"0.1\"} 3\n"
              "app_latency_seconds_bucket{op=\"get\",le=\"+Inf\"} 4\n"
              "app_latency_seconds_sum{op=\"get\"} 5.065\n"
              "app_latency_seconds_count{op=\"get\"} 4\n"
              "# HELP app_clients Clients\n"
              "# TYPE app_clients gauge\n"
              "app_clients 7\n");
}

TEST(MetricsTest, RefusesMistakesInItsOwnUse) {
    MetricsRegistry registry;
    auto& family = registry.AddCounter("x_total", "x", {"a", "b"});
    // With needs one value for each label name, here two.
    EXPECT_THROW(family.With({"only one"}), std::logic_error);
    EXPECT_THROW(registry.AddCounter("x_total", "again"), std::logic_error);
    EXPECT_THROW(registry.AddGauge("1bad", "digit first"), std::logic_error);
    EXPECT_THROW(registry.AddGauge("bad-name", "dash"), std::logic_error);
    // Bounds have to rise, and "le" is taken by the label that Render puts on bucket lines.
    EXPECT_THROW(registry.AddHistogram("h", "falling", {1, 0.5}), std::logic_error);
    EXPECT_THROW(registry.AddHistogram("h2", "le label", {1}, {"le"}), std::logic_error);
}

TEST(MetricsTest, CountsFromManyThreadsAtOnce) {
    MetricsRegistry registry;
    auto& counter = registry.AddCounter("n_total", "n", {"t"});
    auto& histogram = registry.AddHistogram("h", "h", {1});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10000; ++i) {
                // With is called inside the loop, so finding or creating a series is raced too,
                // not just the adding. Two threads share each label, and 4 times 10000 makes
                // 40000.
                counter.With({t % 2 ? "odd" : "even"}).Add();
                histogram.With({}).Observe(0.5);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter.With({"odd"}).Value() + counter.With({"even"}).Value(), 40000u);
    EXPECT_EQ(histogram.With({}).Read().count, 40000u);
    EXPECT_EQ(histogram.With({}).Read().cumulative[0], 40000u);
}

}  // namespace
}  // namespace server
