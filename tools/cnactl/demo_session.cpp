#include "demo_session.h"

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace cnactl {
namespace {

constexpr char kDataFileName[] = "agent.properties";

// The signal handler may only use fixed storage and async-signal-safe calls.
char gCleanupFile[PATH_MAX];
char gCleanupDirectory[PATH_MAX];

void removeOnSignal(int signalNumber) {
    if (gCleanupFile[0] != '\0') ::unlink(gCleanupFile);
    if (gCleanupDirectory[0] != '\0') ::rmdir(gCleanupDirectory);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void installCleanupHandlers() {
    struct sigaction action {};
    action.sa_handler = removeOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
}

void restoreDefaultHandlers() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::signal(signalNumber, SIG_DFL);
}

std::string executableDirectory() {
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (length <= 0) return {};
    std::string path(buffer.data(), static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void removeTree(const std::string& directory) {
    ::nftw(directory.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

// Copies the source into a new file that only we can read and write: the
// library honours a demo switch only in a file owned by us and not writable
// by group or others.
void copyPrivately(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw DemoSetupError("cannot read the demo data file " + source + ": " + std::strerror(errno));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw DemoSetupError("cannot read the demo data file " + source);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw DemoSetupError("cannot create " + target + ": " + std::strerror(errno));
    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            throw DemoSetupError("cannot write " + target + ": " + std::strerror(errno));
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw DemoSetupError("cannot write " + target + ": " + std::strerror(errno));
}

std::string temporaryBase() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base == '/' ? base : "/tmp";
}

}  // namespace

std::string findShippedDemoFile() {
    std::string directory = executableDirectory();
    if (directory.empty()) return {};
    for (const std::string& candidate :
         {directory + "/demo/" + kDataFileName, directory + "/../share/netzelapi/demo/" + kDataFileName}) {
        if (isRegularFile(candidate)) return candidate;
    }
    return {};
}

namespace {
std::string gStartDirectory;

std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    return ::getcwd(buffer.data(), buffer.size()) == nullptr ? std::string() : std::string(buffer.data());
}
}  // namespace

void rememberStartDirectory() { gStartDirectory = currentDirectory(); }

std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::string base = gStartDirectory.empty() ? currentDirectory() : gStartDirectory;
    return base.empty() ? path : base + "/" + path;
}

DemoSession::DemoSession(const std::string& sourceFile) {
    if (!isRegularFile(sourceFile)) throw DemoSetupError("demo data file not found: " + sourceFile);
    std::string source = absolutePath(sourceFile);

    std::string pattern = temporaryBase() + "/cnactl-demo-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw DemoSetupError("cannot create a private directory under " + temporaryBase() + ": " +
                             std::strerror(errno));
    directory_ = name.data();
    dataFile_ = directory_ + "/" + kDataFileName;
    if (directory_.size() >= sizeof gCleanupDirectory || dataFile_.size() >= sizeof gCleanupFile) {
        removeTree(directory_);
        throw DemoSetupError("temporary directory path too long: " + directory_);
    }
    std::strcpy(gCleanupDirectory, directory_.c_str());
    std::strcpy(gCleanupFile, dataFile_.c_str());
    installCleanupHandlers();

    try {
        copyPrivately(source, dataFile_);
        previousDirectory_ = currentDirectory();
        if (::chdir(directory_.c_str()) != 0)
            throw DemoSetupError("cannot enter " + directory_ + ": " + std::strerror(errno));
        if (::setenv("NETZELAPI_PROPERTIES_FILE", dataFile_.c_str(), 1) != 0)
            throw DemoSetupError("cannot set NETZELAPI_PROPERTIES_FILE");
    } catch (...) {
        restoreDefaultHandlers();
        removeTree(directory_);
        gCleanupFile[0] = gCleanupDirectory[0] = '\0';
        throw;
    }
}

DemoSession::~DemoSession() {
    ::unsetenv("NETZELAPI_PROPERTIES_FILE");
    // Leave the directory before removing it.
    if (previousDirectory_.empty() || ::chdir(previousDirectory_.c_str()) != 0) (void)!::chdir("/");
    removeTree(directory_);
    restoreDefaultHandlers();
    gCleanupFile[0] = gCleanupDirectory[0] = '\0';
}

}  // namespace cnactl
