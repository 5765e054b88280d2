/*
 * Checks demo data files and runs the process inside a temporary directory that points the library
 * at such data. The DemoSession constructor validates the source, creates the directory, registers
 * its files for signal cleanup, writes the switch file, and then changes directory and sets the
 * environment variable. The cleanup tables, signal handlers, working directory and environment
 * belong to the whole process, so two sessions must not overlap. rememberStartDirectory has to run
 * before a session starts, or relative paths would resolve against the temporary directory.
 */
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

#include "words.h"

namespace cnactl {
namespace {

constexpr char kDataFileName[] = "agent.properties";
constexpr char kLogFileName[] = "library.log";
// The library locks a properties file through a sibling of this name.
constexpr char kLockSuffix[] = ".lock";

// The signal handler may only use fixed storage and async-signal-safe calls:
// the files the session may have made, then its directory.
constexpr int kCleanupFiles = 4;
// An empty string marks a free slot, which the handler skips. Paths are copied here in advance
// because the handler must not touch std::string.
char gCleanupFiles[kCleanupFiles][PATH_MAX];
char gCleanupDirectory[PATH_MAX];

// Unlinks the files first because rmdir takes only an empty directory. Restoring the default
// action and raising the signal again makes the process end by that signal, so its parent sees the
// true cause.
void removeOnSignal(int signalNumber) {
    for (auto& file : gCleanupFiles)
        if (file[0] != '\0') ::unlink(file);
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

// Clearing the first byte is enough, since the handler tests nothing else before using a slot.
void forgetCleanup() {
    for (auto& file : gCleanupFiles) file[0] = '\0';
    gCleanupDirectory[0] = '\0';
}

std::string executableDirectory() {
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    // readlink writes no terminating NUL, so the returned length alone marks the end of the path.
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

// A nonzero result from remove stops the nftw walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// FTW_DEPTH visits the contents before their directory, which remove needs, and FTW_PHYS keeps the
// walk from following symbolic links out of the tree.
void removeTree(const std::string& directory) { ::nftw(directory.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS); }

bool readWhole(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes a new file that only we can read and write: the library honours a
// demo switch only in a file owned by us and not writable by group or
// others.
void writePrivately(const std::string& target, const std::string& content) {
    // O_EXCL makes the call fail when the name exists, so mode 0600 applies to a file created here
    // and not to one found in place.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw DemoSetupError("cannot create " + target + ": " + std::strerror(errno));
    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        // A write interrupted before it moved any byte is tried again; a short write just advances
        // the offset and loops.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first because close may overwrite errno.
            int error = errno;
            ::close(fd);
            throw DemoSetupError("cannot write " + target + ": " + std::strerror(error));
        }
        written += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) throw DemoSetupError("cannot write " + target + ": " + std::strerror(errno));
}

std::string temporaryBase() {
    const char* base = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored: after the chdir into the session directory it would no longer
    // name the same place.
    return base != nullptr && *base == '/' ? base : "/tmp";
}

// Whether the content switches demo mode on: a line "host.demomode=1" (a
// carriage return before its line feed allowed).
bool hasDemoSwitch(const std::string& content) {
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        // A last line without a line feed is still examined.
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The whole line must match, so "host.demomode=10" or a line with a leading blank does not
        // count.
        if (line == "host.demomode=1") return true;
        at = end + 1;
    }
    return false;
}

std::string gStartDirectory;

std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    return ::getcwd(buffer.data(), buffer.size()) == nullptr ? std::string() : std::string(buffer.data());
}

void remember(int slot, const std::string& path) {
    // The strict comparison leaves room for the terminating NUL.
    if (path.size() < PATH_MAX) std::strcpy(gCleanupFiles[slot], path.c_str());
}

}  // namespace

std::string findShippedDemoFile() {
    std::string directory = executableDirectory();
    if (directory.empty()) return {};
    // The data beside the executable wins over the installed copy.
    for (const std::string& candidate :
         {directory + "/demo/" + kDataFileName, directory + "/../share/netzelapi/demo/" + kDataFileName}) {
        if (isRegularFile(candidate)) return candidate;
    }
    return {};
}

void rememberStartDirectory() { gStartDirectory = currentDirectory(); }

std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    // With start directory "/home/u", "a/b" becomes "/home/u/a/b". Without a recorded start
    // directory the current one serves, and if that is unknown too the path stays relative.
    std::string base = gStartDirectory.empty() ? currentDirectory() : gStartDirectory;
    return base.empty() ? path : base + "/" + path;
}

// Returns a phrase that continues a sentence begun with the file's name. The file type is tested
// before the content is read, because opening something like a FIFO could block.
std::string notDemoData(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "cannot be read: " + std::string(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return "is a directory, not a demo data file";
    if (!S_ISREG(info.st_mode)) return "is not a regular file, so it holds no demo data";
    std::string content;
    if (::access(path.c_str(), R_OK) != 0 || !readWhole(path, &content))
        return "cannot be read: " + std::string(std::strerror(errno));
    if (content.empty()) return "is empty, not demo data (demo data begins with host.demomode=1)";
    if (content.find('\0') != std::string::npos)
        return "holds binary bytes, not demo data (demo data is a text file of key=value lines)";
    if (!hasDemoSwitch(content)) return "is not demo data: it has no line host.demomode=1";
    return {};
}

std::string strayDemoSwitch() {
    struct stat info {};
    // lstat does not follow links, so a symbolic link with this name is not a regular file here
    // and yields an empty result.
    if (::lstat(kDataFileName, &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // The library honours only a file of this user or root that nobody else
    // can write.
    if ((info.st_uid != ::geteuid() && info.st_uid != 0) || (info.st_mode & 022) != 0) return {};
    std::string content;
    if (!readWhole(kDataFileName, &content) || !hasDemoSwitch(content)) return {};
    return absolutePath(kDataFileName);
}

std::string defaultDemoDataFile() {
    const char* overridden = std::getenv("NETZELAPI_PROPERTIES_FILE");
    // An empty variable counts as unset.
    if (overridden != nullptr && *overridden != '\0') return overridden;
    std::string directory = executableDirectory();
    return directory.empty() ? std::string(kDataFileName) : directory + "/" + kDataFileName;
}

DemoSession::DemoSession(const std::string& sourceFile, bool inPlace, bool captureLog) {
    std::string source = absolutePath(sourceFile);
    std::string problem = notDemoData(source);
    if (!problem.empty()) throw DemoSetupError("the demo data file " + escapeText(sourceFile) + " " + problem);

    std::string pattern = temporaryBase() + "/cnactl-demo-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw DemoSetupError("cannot create a private directory under " + temporaryBase() + ": " +
                             std::strerror(errno));
    directory_ = name.data();
    std::string switchFile = directory_ + "/" + kDataFileName;
    // Even in place the directory gets a switch file, since the library looks for its switch in
    // the current directory; only the data path differs.
    dataFile_ = inPlace ? source : switchFile;
    // The 32 spare characters cover the longest name added below, "/agent.properties.lock" with
    // 22, so each path registered for cleanup fits its slot.
    if (directory_.size() + 32 >= sizeof gCleanupDirectory) {
        removeTree(directory_);
        throw DemoSetupError("temporary directory path too long: " + directory_);
    }
    // The tables are filled before the handlers are installed, and both before the first file is
    // written, so a signal during the writes finds all the names. Unlinking a file that does not
    // exist yet merely fails.
    std::strcpy(gCleanupDirectory, directory_.c_str());
    remember(0, switchFile);
    remember(1, switchFile + kLockSuffix);
    if (captureLog) {
        logFile_ = directory_ + "/" + kLogFileName;
        remember(2, logFile_);
    }
    installCleanupHandlers();

    // A constructor that throws gets no destructor call, so the catch block removes the directory
    // and the handlers itself.
    try {
        if (inPlace) {
            writePrivately(switchFile, "host.demomode=1\n");
        } else {
            std::string content;
            if (!readWhole(source, &content))
                throw DemoSetupError("cannot read the demo data file " + escapeText(sourceFile) + ": " +
                                     std::strerror(errno));
            writePrivately(switchFile, content);
        }
        // Must be read before the chdir, because the destructor returns to it.
        previousDirectory_ = currentDirectory();
        if (::chdir(directory_.c_str()) != 0)
            throw DemoSetupError("cannot enter " + directory_ + ": " + std::strerror(errno));
        if (::setenv("NETZELAPI_PROPERTIES_FILE", dataFile_.c_str(), 1) != 0)
            throw DemoSetupError("cannot set NETZELAPI_PROPERTIES_FILE");
    } catch (...) {
        restoreDefaultHandlers();
        removeTree(directory_);
        forgetCleanup();
        throw;
    }
}

DemoSession::~DemoSession() {
    ::unsetenv("NETZELAPI_PROPERTIES_FILE");
    // Leave the directory before removing it.
    if (previousDirectory_.empty() || ::chdir(previousDirectory_.c_str()) != 0) (void)!::chdir("/");
    // The handlers stay in place until the tree is gone, so a signal during the removal still
    // cleans up. They are withdrawn before the tables are cleared, so the handler does not meet
    // half-cleared entries.
    removeTree(directory_);
    restoreDefaultHandlers();
    forgetCleanup();
}

}  // namespace cnactl
