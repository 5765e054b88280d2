// A demo machine for one test: a properties file in a private directory,
// which the library finds as its data file and as the demo switch.
#pragma once

#include <string>

namespace testenv {

class DemoMachine {
public:
    // Writes `content` as agent.properties in a fresh directory, points
    // NETZELAPI_PROPERTIES_FILE at it and makes that directory current.
    explicit DemoMachine(const std::string& content);
    ~DemoMachine();

    const std::string& dir() const { return dir_; }
    const std::string& path() const { return path_; }
    std::string content() const;  // the file as it is now
    void rewrite(const std::string& content) const;

    // The value of the first line "key=value", or "" with found=false.
    std::string value(const std::string& key, bool* found = nullptr) const;

private:
    std::string dir_;
    std::string path_;
    std::string oldCwd_;
};

// "host.demomode=1\n" followed by a small consistent machine of
// `adapters` adapters with `ports` ports each.
std::string demoMachineText(int adapters = 2, int ports = 2);

}  // namespace testenv
