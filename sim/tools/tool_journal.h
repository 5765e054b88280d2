// A record of the driver tools' runs on one machine, for tests that need
// the order in which several programs ran them. Kept only while the
// machine's directory holds the file kToolJournalName (an empty file
// switches it on); each run appends one line as it starts and one as it
// ends, each in a single write so that lines of two runs never mix:
//   <parent pid> <pid> begin <tool> <arguments...>
//   <parent pid> <pid> end
// A run that never ends (a hang, a kill) leaves its begin line alone.
#pragma once

#include <string>
#include <vector>

namespace simtool {

constexpr char kToolJournalName[] = "tool-runs.log";

class ToolJournal {
public:
    // Writes the begin line when NETZELAPI_HOST names a machine whose
    // directory holds the journal.
    ToolJournal(const std::string& tool, const std::vector<std::string>& args);
    ~ToolJournal();
    ToolJournal(const ToolJournal&) = delete;
    ToolJournal& operator=(const ToolJournal&) = delete;

private:
    void append(const std::string& text) const;

    std::string path_;
};

}  // namespace simtool
