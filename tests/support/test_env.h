// Helpers shared by the tests: private scratch directories and files.
#pragma once

#include <string>

namespace testenv {

// A fresh directory under the build's temporary area, removed at exit.
std::string makeTempDir(const std::string& tag = "t");

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Runs `body` in the directory `dir` (chdir), restoring the old one.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();

private:
    std::string old_;
};

}  // namespace testenv
