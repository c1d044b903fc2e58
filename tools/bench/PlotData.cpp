/*
 * Writes benchmark results as plain text files, one per name, into a folder fixed at construction.
 * Both public writers build their lines in memory and pass them to WriteLines, where an empty
 * folder name turns the call into a successful no-op.
 */
#include "PlotData.h"

#include "FigureReport.h"

#include <algorithm>
#include <cstdio>

HRESULT PlotData::WriteLines(const std::string& name, const std::vector<std::string>& lines) const {
    if (folder_.empty()) return S_OK;
    const std::string path = folder_ + "/" + name + ".txt";
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    bool written = true;
    // After the first failed write the && skips the remaining ones.
    for (const std::string& line : lines) written = written && std::fprintf(file, "%s\n", line.c_str()) >= 0;
    // fclose stands first so that it runs even after a failed write; it can also report buffered
    // data that didn't reach the disk.
    written = std::fclose(file) == 0 && written;
    return written ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

HRESULT PlotData::WriteDistribution(const std::string& name, std::vector<double> values) const {
    std::sort(values.begin(), values.end());
    std::vector<std::string> lines;
    lines.reserve(values.size());
    const double count = static_cast<double>(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // The values 5, 2, 9 become "2 1", "5 0.666667" and "9 0.333333".
        lines.push_back(Formatted("%.6g %.6g", values[i], (count - static_cast<double>(i)) / count));
    }
    return WriteLines(name, lines);
}

HRESULT PlotData::WriteTable(const std::string& name, const std::string& header,
                             const std::vector<std::string>& rows) const {
    std::vector<std::string> lines{"# " + header};
    lines.insert(lines.end(), rows.begin(), rows.end());
    return WriteLines(name, lines);
}
