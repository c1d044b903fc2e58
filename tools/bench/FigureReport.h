// Where the figures go: each figure's JSON object is printed on its own line as soon as
// it is measured, and its line of the human summary is kept for the end of the run.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One JSON object, built member by member in the order given and written on one line.
class JsonObject {
public:
    JsonObject& Number(const char* name, double value);
    JsonObject& Count(const char* name, long long value);
    JsonObject& Text(const char* name, const std::string& value);
    JsonObject& Object(const char* name, const JsonObject& value);
    JsonObject& Objects(const char* name, const std::vector<JsonObject>& values);

    std::string Written() const { return "{" + members_ + "}"; }

private:
    JsonObject& Member(const char* name, const std::string& written);

    std::string members_;
};

class FigureReport {
public:
    void Add(const JsonObject& figure, const std::string& summary);
    // A figure that could not be measured: its JSON object says why, and so does the summary.
    void Fail(const char* figure, const std::string& step, HRESULT failure);
    // A figure that this machine cannot give (no capture endpoint): said, not a failure.
    void Skip(const char* figure, const std::string& reason, HRESULT cause);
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
