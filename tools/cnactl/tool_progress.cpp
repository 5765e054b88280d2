/*
 * Shows the steps of a long change on stderr while the calling thread is busy. A worker thread
 * polls the log tap, hands each new line to the reader, and prints the resulting step or keeps it
 * as the text of the spinner line. The worker and finish() share the step text, the drawn width
 * and the stop flag under one mutex. finish() ends the thread, shows what is left and gives the
 * log back; the destructor calls it too. teamingToolStep is a reader for the lines about tvvt.exe.
 */
#include "tool_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "words.h"

namespace cnactl {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr char kSpinner[] = "|/-\\";

size_t terminalColumns() {
    winsize size{};
    // A terminal can answer with 0 columns; that counts as unknown, as a failed call does, and
    // gives 80.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string word; in >> word;) list.push_back(word);
    return list;
}

// What follows the tool's own name in a logged command line; the tool's
// directory may hold blanks.
std::optional<std::string> argumentsOf(const std::string& command, const std::string& tool) {
    // Takes the tool's name only as a whole last path part, so a directory with a similar name is
    // passed over. In "/opt/tvvt.exe.d/tvvt.exe -v" the first hit is followed by "." and skipped;
    // the second gives " -v", with its leading blank.
    for (size_t at = command.find(tool); at != std::string::npos; at = command.find(tool, at + 1)) {
        size_t end = at + tool.size();
        bool starts = at == 0 || command[at - 1] == '/';
        bool ends = end == command.size() || command[end] == ' ';
        if (starts && ends) return command.substr(end);
    }
    return std::nullopt;
}

std::string teamTypeWord(const std::string& type) {
    if (type == "2") return "active-backup";
    if (type == "3") return "balance-tlb";
    return "type " + type;
}

// A teaming tool command line's arguments as what they do.
std::optional<std::string> teamingCommand(const std::vector<std::string>& a) {
    // Compares the word count and each word with a shape; nullptr stands for any word.
    auto is = [&](std::initializer_list<const char*> shape) {
        if (a.size() != shape.size()) return false;
        size_t i = 0;
        for (const char* word : shape) {
            if (word != nullptr && a[i] != word) return false;
            ++i;
        }
        return true;
    };
    if (is({"-l", "-n"})) return "reading the tool's adapter list";
    if (is({"-l", "-t"})) return "reading the tool's team list";
    if (is({"-v"})) return "reading the teaming driver's version";
    // For example "eth0 -t -c 1 2" becomes "creating team 1 (active-backup) with eth0".
    if (is({nullptr, "-t", "-c", nullptr, nullptr}))
        return "creating team " + a[3] + " (" + teamTypeWord(a[4]) + ") with " + a[0];
    if (is({nullptr, "-t", "-a", nullptr, nullptr})) return "adding " + a[0] + " to team " + a[3];
    if (is({"-t", "-d", nullptr, nullptr})) return "deleting team " + a[2];
    if (is({"-t", "-v", nullptr, nullptr, nullptr})) return "adding VLAN " + a[4] + " to team " + a[2];
    if (is({"-t", "-k", nullptr, nullptr, nullptr})) return "removing VLAN " + a[4] + " from team " + a[2];
    if (is({nullptr, "-a", "-a", nullptr})) return "adding VLAN " + a[3] + " to " + a[0];
    if (is({nullptr, "-a", "-r", nullptr})) return "removing VLAN " + a[3] + " from " + a[0];
    return std::nullopt;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The library logs each tool run as "executeCommand: PATH ARGS" at info
// level, and its end when the run went wrong; a refusal as
// "OPERATION: Error Response was 0xN" and a missing answer as "OPERATION:
// no answer from tvvt.exe" at error level.
std::optional<ToolStep> teamingToolStep(const std::string& logLine) {
    constexpr std::string_view kRun = "executeCommand: ";
    constexpr std::string_view kRefused = ": Error Response was ";
    constexpr std::string_view kNotReady = "Error Waiting for Port Ready: ";
    if (size_t at = logLine.find(kRun); at != std::string::npos) {
        auto args = argumentsOf(logLine.substr(at + kRun.size()), "tvvt.exe");
        if (!args) return std::nullopt;
        // A line about a bad end has extra words after the arguments, so it fits no command shape
        // and falls through to the two tests below.
        if (auto step = teamingCommand(words(*args))) return ToolStep{"tvvt: " + *step};
        if (endsWith(*args, " was stopped"))
            return ToolStep{"tvvt: did not end in time and was stopped", "tvvt.exe did not end in time"};
        // The part cut out starts with its blank, hence no blank after "tvvt:" here.
        if (size_t signal = args->rfind(" ended by signal "); signal != std::string::npos)
            return ToolStep{"tvvt:" + args->substr(signal), "tvvt.exe" + args->substr(signal)};
        return std::nullopt;
    }
    if (size_t at = logLine.find(kRefused); at != std::string::npos) {
        // The operation is what lies between the colon before it and `at`. With no such colon, op
        // + 1 wraps to 0 and the length is `at`: "tvvt: Error Response was 0x57" gives "tvvt" and
        // the answer "0x57".
        size_t op = logLine.rfind(':', at - 1);
        std::string operation = logLine.substr(op == std::string::npos ? 0 : op + 1, at - (op + 1));
        // rfind with position 0 can match only at the start, so this is a prefix test; refusals of
        // other operations are not reported.
        if (operation.rfind("tvvt", 0) != 0) return std::nullopt;
        std::string answer = logLine.substr(at + kRefused.size());
        // At least two characters, so that a lone quote is not taken for both the opening and the
        // closing one.
        if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"')
            answer = answer.substr(1, answer.size() - 2);
        std::string said = "answered Error " + escapeText(answer);
        return ToolStep{"tvvt: " + said, "tvvt.exe " + said};
    }
    if (endsWith(logLine, ": no answer from tvvt.exe"))
        return ToolStep{"tvvt: gave no answer", "tvvt.exe gave no answer"};
    if (size_t at = logLine.find(kNotReady); at != std::string::npos) {
        std::string detail = logLine.substr(at + kNotReady.size());
        size_t colon = detail.find(':');
        if (colon != std::string::npos) detail = detail.substr(colon + 1);
        // Leaves `answer` empty: this is a step of the wait, not something the tool said, and must
        // not become lastAnswer().
        return ToolStep{"the port did not report ready again (" + escapeText(detail) + "); waiting longer"};
    }
    return std::nullopt;
}

ToolProgress::ToolProgress(std::string what, StepReader reader)
    : what_(std::move(what)), reader_(std::move(reader)), tap_(kLogInfoLevel), terminal_(::isatty(STDERR_FILENO) != 0) {
    current_ = what_;
    stepStart_ = std::chrono::steady_clock::now();
    // Started last, since the worker uses the tap, the step text and the start time at once.
    thread_ = std::thread([this] { follow(); });
}

ToolProgress::~ToolProgress() { finish(); }

void ToolProgress::follow() {
    for (;;) {
        // take() locks mutex_ itself, so it has to run before the lock below; the mutex is not
        // recursive.
        take();
        std::unique_lock<std::mutex> lock(mutex_);
        if (terminal_) draw();
        // Waiting releases the mutex, and the predicate sees a stop_ that was set before the wait
        // began. finish() thus ends the pause early instead of after a full interval.
        if (wake_.wait_for(lock, kPollInterval, [this] { return stop_; })) return;
    }
}

void ToolProgress::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : tap_.newLines()) {
        std::optional<ToolStep> step = reader_(line);
        if (!step) continue;
        // lastAnswer() reads this without the mutex, so read it after finish() has joined the
        // worker.
        if (!step->answer.empty()) lastAnswer_ = step->answer;
        // On a terminal a plain step only replaces the spinner text and restarts its seconds.
        // Answers, and all steps when stderr is no terminal, get a lasting line of their own
        // below.
        if (terminal_ && step->answer.empty()) {
            current_ = step->text;
            stepStart_ = std::chrono::steady_clock::now();
            continue;
        }
        // Above the terminal line, which is drawn again below it.
        if (drawn_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
        drawn_ = 0;
        std::fprintf(stderr, "cnactl: %s\n", step->text.c_str());
        std::fflush(stderr);
    }
}

void ToolProgress::draw() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stepStart_);
    std::string line = "cnactl: " + current_ + " " + kSpinner[frame_++ % 4];
    if (seconds.count() > 0) line += " " + std::to_string(seconds.count()) + "s";
    size_t columns = terminalColumns();
    // Stays one column short of the width: a line that wrapped would leave its upper row behind,
    // as "\r" returns only to the start of the current row.
    if (line.size() >= columns) line = line.substr(0, columns - 1);
    // Blanks cover the rest of a longer earlier line: 40 drawn before and 30 now need 10.
    std::string padding(drawn_ > line.size() ? drawn_ - line.size() : 0, ' ');
    std::fprintf(stderr, "\r%s%s", line.c_str(), padding.c_str());
    // Written again to bring the cursor back from behind the blanks to the end of the text.
    if (!padding.empty()) std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawn_ = line.size();
}

void ToolProgress::finish() {
    // The destructor comes here again after an explicit finish(); the second call must do nothing.
    if (finished_) return;
    finished_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Picks up lines logged since the worker's last poll. It has to come after the join and before
    // restore(), while the tap still follows the log.
    take();
    tap_.restore();
    if (drawn_ > 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
        std::fflush(stderr);
        drawn_ = 0;
    }
}

}  // namespace cnactl
