// One JSON object, built member by member in the order given and written on one line.
#pragma once

#include <string>
#include <vector>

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
