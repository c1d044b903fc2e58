// Where the figures go: each figure's JSON object is printed on its own line as soon as
// it is measured, and its line of the human summary is kept for the end of the run.
#pragma once

#include "JsonObject.h"

#include <windows.h>

#include <string>
#include <vector>

class FigureReport {
public:
    void Add(const JsonObject& figure, const std::string& summary);
    // A figure that could not be measured: its JSON object says why, and so does the summary.
    void Fail(const char* figure, const std::string& step, HRESULT failure);
    // The summary, after a blank line. Returns whether every figure was measured.
    bool Finish();

private:
    std::vector<std::string> summary_;
    bool failed_ = false;
};

// "0x80004005".
std::string HexCode(HRESULT code);
// printf into a std::string.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
