/*
 * Writes each figure as JSON on one line at once and holds its human summary back until Finish. A
 * JsonObject gathers its members as text already escaped and joined by commas, so a nested object
 * goes in as its written form. Fail and Skip both go through Add, so a figure that was not
 * measured still leaves a line in both outputs, but only Fail makes Finish return false.
 */
#include "FigureReport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

// The value must be valid JSON already: only the name is quoted here.
JsonObject& JsonObject::Member(const char* name, const std::string& written) {
    if (!members_.empty()) members_ += ",";
    members_ += Quoted(name) + ":" + written;
    return *this;
}

JsonObject& JsonObject::Number(const char* name, double value) {
    // JSON has no infinities and no NaN.
    if (!std::isfinite(value)) return Member(name, "null");
    char written[32];
    // Six significant digits: 1234567.8 is written as 1.23457e+06.
    std::snprintf(written, sizeof written, "%.6g", value);
    return Member(name, written);
}

JsonObject& JsonObject::Count(const char* name, long long value) { return Member(name, std::to_string(value)); }

JsonObject& JsonObject::Text(const char* name, const std::string& value) { return Member(name, Quoted(value)); }

JsonObject& JsonObject::Object(const char* name, const JsonObject& value) { return Member(name, value.Written()); }

JsonObject& JsonObject::Objects(const char* name, const std::vector<JsonObject>& values) {
    std::string written = "[";
    for (size_t i = 0; i < values.size(); ++i) written += (i == 0 ? "" : ",") + values[i].Written();
    return Member(name, written + "]");
}

void FigureReport::Add(const JsonObject& figure, const std::string& summary) {
    std::printf("%s\n", figure.Written().c_str());
    // Flushed for each figure, so that those already measured are out if a later one hangs.
    std::fflush(stdout);
    summary_.push_back(summary);
}

void FigureReport::Fail(const char* figure, const std::string& step, HRESULT failure) {
    failed_ = true;
    Add(JsonObject().Text("figure", figure).Text("failed", step).Text("result", HexCode(failure)),
        Formatted("%s: not measured, %s failed with %s", figure, step.c_str(), HexCode(failure).c_str()));
}

void FigureReport::Skip(const char* figure, const std::string& reason, HRESULT cause) {
    Add(JsonObject().Text("figure", figure).Text("skipped", reason).Text("result", HexCode(cause)),
        Formatted("%s: not measured, %s (%s)", figure, reason.c_str(), HexCode(cause).c_str()));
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
    va_list again;
    va_copy(again, arguments);
    // The first pass only measures, and uses up its argument list; the second needs the copy. An
    // error or an empty result gives an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}
