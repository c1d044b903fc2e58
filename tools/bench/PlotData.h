// The data behind the picture that scripts/bench draws. With --data FOLDER (which must
// exist) the latency figures write their distributions there and the scale figure its
// table, as text files that gnuplot reads; without it nothing is written.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class PlotData {
public:
    explicit PlotData(std::string folder) : folder_(std::move(folder)) {}

    // NAME.txt: one line per value, ascending, with the fraction of the values that
    // are at least as large (1 for the first, 1/count for the last).
    HRESULT WriteDistribution(const std::string& name, std::vector<double> values) const;
    // NAME.txt: a header line, then the rows as they are given.
    HRESULT WriteTable(const std::string& name, const std::string& header, const std::vector<std::string>& rows) const;

private:
    HRESULT WriteLines(const std::string& name, const std::vector<std::string>& lines) const;

    std::string folder_;
};
