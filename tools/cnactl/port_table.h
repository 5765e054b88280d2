// The port table of `cnactl ports` and `cnactl adapter N`. It must stay
// fast on a real host, where every driver parameter costs a tool run and
// pauses: each row is read with the calls that need neither (the port
// opened by its place, its burnt-in address, link, enable state and alias;
// the interface names and current addresses come from one interface list).
// A field whose call fails is left empty with a note; a port that cannot
// be opened keeps its row with the reason.
#pragma once

#include "commands.h"
#include "handles.h"
#include "render.h"

namespace cnactl {

class PortTable {
public:
    explicit PortTable(Commands& commands);
    // The rows of one adapter's ports, labelled ADAPTER.PORT from their
    // places; `withMacAlias` adds the adapter's alias of each port's MAC.
    void addAdapter(const AdapterHandle& adapter, bool withMacAlias);
    // The rows so far; a port that could not be read sets the run's exit
    // status to CNA_STATUS_PARTIAL_RESULTS with the reasons.
    Json finish();

private:
    void addPort(const AdapterHandle& adapter, uint32_t index, bool withMacAlias);
    Json field(const std::string& what, const std::string& port, const std::function<Json()>& read);

    Commands& commands_;
    InterfaceList interfaces_;
    bool interfacesNoted_ = false;
    Json rows_ = Json::array();
    std::vector<std::string> unreadable_;
};

}  // namespace cnactl
