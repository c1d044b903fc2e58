// The summary of a set of measured durations, and its JSON object.
#pragma once

#include "FigureReport.h"

#include <vector>

struct Distribution {
    size_t Count = 0;
    double Minimum = 0;
    double Median = 0;
    double Percentile99 = 0;
    double Maximum = 0;
};

// Nearest-rank percentiles; an empty set gives all zeros.
Distribution Describe(std::vector<double> values);
// {"count", "median_ms", "p99_ms", "max_ms"}: the values are milliseconds.
JsonObject DistributionJson(const Distribution& distribution);
