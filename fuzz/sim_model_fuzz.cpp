// The first byte picks the reader; the rest is its input.
//   0: the machine file. What reads must write back to a text that reads
//      to the same model, and every view must derive from it.
//   1: a WQL query and an object path.
//   2: a fault address and value ("address = value").
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/faults.h"
#include "host/model_io.h"
#include "host/snapshot.h"
#include "host/wql.h"

namespace {

void machineFile(const std::string& text) {
    sim::Host host;
    std::string error;
    if (!sim::readModel(text, &host, &error)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    std::string written = sim::writeModel(host);
    sim::Host again;
    if (!sim::readModel(written, &again, &error)) __builtin_trap();
    if (sim::writeModel(again) != written) __builtin_trap();
    sim::Snapshot snapshot(std::move(again));
    snapshot.registry();
    snapshot.wmi();
    snapshot.ipHelper();
    snapshot.devices();
}

void queryTexts(const std::string& text) {
    sim::WqlQuery query;
    sim::ObjectPath path;
    std::string reason;
    if (sim::parseWql("WQL", text, &query, &reason) != sim::kWbemOk && reason.empty()) __builtin_trap();
    if (sim::parseObjectPath(text, &path, &reason) == 0 && path.className.empty()) __builtin_trap();
    // An escaped value reads back as itself.
    sim::ObjectPath back;
    if (sim::parseObjectPath("C.K=\"" + sim::escapePathValue(text) + "\"", &back, &reason) != 0) __builtin_trap();
    if (back.keys.size() != 1 || back.keys[0].second != text) __builtin_trap();
}

void faultText(const std::string& text) {
    size_t equals = text.find('=');
    sim::FaultKey key;
    std::string error;
    if (!sim::Faults::parseKey(text.substr(0, equals), &key, &error)) return;
    sim::Faults faults;
    if (equals != std::string::npos && faults.set(key, text.substr(equals + 1), &error)) {
        sim::FaultKey again;
        if (!sim::Faults::parseKey(key.text(), &again, &error) || !(again == key)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        machineFile(text);
        break;
    case 1:
        queryTexts(text);
        break;
    default:
        faultText(text);
        break;
    }
    return 0;
}
