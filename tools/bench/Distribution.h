// The summary of a set of measured durations that the figures print.
#pragma once

#include <cstddef>
#include <vector>

struct Distribution {
    size_t Count = 0;
    double Median = 0;
    double Percentile99 = 0;
    double Maximum = 0;
};

// Nearest-rank percentiles; an empty set gives all zeros.
Distribution Describe(std::vector<double> values);
