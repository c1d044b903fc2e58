/*
 * Sums up a set of measurements by sorting its own copy and picking values that were really
 * measured, with nothing interpolated; the JSON form leaves out the minimum.
 */
#include "Distribution.h"

#include <algorithm>
#include <cmath>

namespace {

// Needs a sorted vector that is not empty. The rank is ceil(fraction * n), held to 1..n: of 10
// values the median is the 5th and the 99th percentile the 10th, the maximum.
double NearestRank(const std::vector<double>& sorted, double fraction) {
    const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::min(std::max<size_t>(rank, 1), sorted.size()) - 1];
}

}  // namespace

Distribution Describe(std::vector<double> values) {
    Distribution result;
    if (values.empty()) return result;
    std::sort(values.begin(), values.end());
    result.Count = values.size();
    result.Minimum = values.front();
    result.Median = NearestRank(values, 0.5);
    result.Percentile99 = NearestRank(values, 0.99);
    result.Maximum = values.back();
    return result;
}

JsonObject DistributionJson(const Distribution& distribution) {
    return JsonObject()
        .Count("count", static_cast<long long>(distribution.Count))
        .Number("median_ms", distribution.Median)
        .Number("p99_ms", distribution.Percentile99)
        .Number("max_ms", distribution.Maximum);
}
