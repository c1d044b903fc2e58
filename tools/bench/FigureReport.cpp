/*
 * Prints each figure's JSON line at once and holds the summary lines back until Finish. A failure
 * takes the same path through Add and also sets the flag that decides what Finish returns.
 */
#include "FigureReport.h"

#include <cstdarg>
#include <cstdio>

void FigureReport::Add(const JsonObject& figure, const std::string& summary) {
    std::printf("%s\n", figure.Written().c_str());
    // Output to a pipe or file is buffered; flushing keeps finished figures even if a later one
    // hangs.
    std::fflush(stdout);
    summary_.push_back(summary);
}

void FigureReport::Fail(const char* figure, const std::string& step, HRESULT failure) {
    failed_ = true;
    Add(JsonObject().Text("figure", figure).Text("failed", step).Text("result", HexCode(failure)),
        Formatted("%s: not measured, %s failed with %s", figure, step.c_str(), HexCode(failure).c_str()));
}

bool FigureReport::Finish() {
    std::printf("\n");
    for (const std::string& line : summary_) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return !failed_;
}

std::string HexCode(HRESULT code) { return Formatted("0x%08lX", static_cast<unsigned long>(code)); }

std::string Formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char text[512];
    // Text beyond 511 characters is cut off, and the result stays terminated.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}
