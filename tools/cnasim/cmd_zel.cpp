// show zel: what the machine's device library answers; flash: an adapter's
// flash layout, one region's bytes, and patches of them with the checksums
// resealed.
#include <dlfcn.h>
#include <limits.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

#include "cnasim.h"
#include "host/flash_image.h"
#include "host/text_format.h"
#include "tvzel_api.h"

namespace cnasim {
namespace {

using nlohmann::json;

// Serves the zel view and the flash commands, which reach an adapter's flash by two routes.
// showZel loads the machine's own library through DeviceLibrary, asks it about each device and
// gathers the answers as JSON; the flash commands go to the flash file through flashOf and do
// without DeviceLibrary. showZel and flashLayout print their text from the same JSON values that
// --json shows, so the two forms agree. Usage and lookup errors leave as Failure with an exit
// status, while a library call that fails on a device is recorded in the result under "error" and
// the listing goes on.
std::string hexText(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// The separator goes before every byte but the first, so 0a 0b 0c gives "0a:0b:0c" and a count of
// zero gives an empty string.
std::string bytesText(const uint8_t* bytes, size_t count, char separator = ':') {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        if (i != 0) text += separator;
        text += pair;
    }
    return text;
}

// The library's records hold text in fixed-size arrays. strnlen stops at the array's end, so a
// field filled to its last byte without a terminator is still read within bounds.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The machine's own device library, opened for this command only.
class DeviceLibrary {
public:
    // The environment variable is set before dlopen, so the library finds the machine's path there
    // from its first moment on. The setting replaces any value the user had and stays for the rest
    // of the process.
    DeviceLibrary(const std::string& path, const std::string& machine) {
        ::setenv("NETZELAPI_HOST", machine.c_str(), 1);
        // RTLD_NOW resolves the library's own undefined functions at load time, so an unmet
        // dependency shows up here as a load error and not in the middle of a later call.
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            // dlerror clears its message when read, so it is called once and the result kept. A
            // throw from here means the object was never built: the destructor does not run, and
            // dlclose is not given a null handle.
            const char* why = ::dlerror();
            throw Failure(kExitNotFound, "the machine has no device library to ask (" + path + ": " +
                                             (why != nullptr ? why : "cannot be loaded") + ")");
        }
    }
    ~DeviceLibrary() { ::dlclose(handle_); }
    // The object owns the handle; a copy would close the same handle a second time.
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    // F cannot be deduced, so the caller names the function pointer type, and nothing checks it
    // against the real function: type and name must belong together. The pointer is good only
    // while this object lives, as the destructor closes the library.
    template <typename F>
    F entry(const char* name) const {
        void* symbol = ::dlsym(handle_, name);
        if (symbol == nullptr) throw Failure(kExitData, std::string("the device library has no ") + name);
        return reinterpret_cast<F>(symbol);
    }
    // The message function is looked up on each call, so a library without it throws kExitData
    // from here, at the first status that has to be put into words. A null text leaves just the
    // number, such as "0x00000005 ".
    std::string error(uint32_t status) const {
        const char* text = entry<ZE_GET_ERROR_STRING_FN>("ZEGetErrorString")(status);
        return hexText(status, 8) + " " + (text != nullptr ? text : "");
    }

private:
    void* handle_ = nullptr;
};

// An object with the single key "error" stands in wherever a record would have been. The text
// output in showZel tells failures from records by that key.
json failed(const DeviceLibrary& zel, uint32_t status) { return {{"error", zel.error(status)}}; }

// The versionValid bits say whether the EFI and FCode numbers mean anything. When a bit is clear
// the value is an empty string, which keeps the key in the JSON while the text output leaves it
// out.
json nodeJson(const ZE_NODE_PROPERTY& node) {
    return {{"serial", field(node.serialNumber, sizeof node.serialNumber)},
            {"model", field(node.model, sizeof node.model)},
            {"manufacturer", field(node.manufacturer, sizeof node.manufacturer)},
            {"nodeWwn", bytesText(node.nodeWwn, 8)},
            {"portCount", node.portCount},
            {"nodeKind", node.nodeKind},
            {"firmwareVersion", field(node.firmwareVersion, sizeof node.firmwareVersion)},
            {"optionRomVersion", field(node.optionRomVersion, sizeof node.optionRomVersion)},
            {"version1", field(node.version1, sizeof node.version1)},
            {"version2", field(node.version2, sizeof node.version2)},
            {"efi", (node.versionValid & ZE_VERSION_EFI)
                        ? std::to_string(node.efiMajor) + "." + std::to_string(node.efiMinor)
                        : ""},
            {"fcode", (node.versionValid & ZE_VERSION_FCODE)
                          ? std::to_string(node.fcodeMajor) + "." + std::to_string(node.fcodeMinor)
                          : ""}};
}

// The bus, device and function are written in decimal, unlike the IDs beside them: bus 26, device
// 0, function 1 gives "26:0.1", where lspci would show the bus as 1a.
json chipJson(const ZE_CHIP_PROPERTY& chip) {
    return {{"deviceId", hexText(chip.deviceId, 4)},
            {"vendorId", hexText(chip.vendorId, 4)},
            {"chipRevision", chip.chipRevision},
            {"subsystemVendorId", hexText(chip.subsystemVendorId, 4)},
            {"subsystemDeviceId", hexText(chip.subsystemDeviceId, 4)},
            {"pci", std::to_string(chip.pciBus) + ":" + std::to_string(chip.pciDevice) + "." +
                        std::to_string(chip.pciFunction)}};
}

json portJson(const ZE_PORT_PROPERTY& port) {
    return {{"index", port.portIndex},
            {"wwpn", bytesText(port.portWwn, 8)},
            {"fcoeMac", bytesText(port.fcoeMac, 6)},
            {"fcoeVlan", port.fcoeVlan},
            {"linkUp", port.linkUp != 0}};
}

// A MAC region: "TVMAC-REGION", a u16 entry count at 14, then entries of
// type, length and data from 16; type 1 holds the port's address.
json macRegionJson(const std::vector<uint8_t>& region) {
    // The result always has a "mac" key, null when no address was found, so that the printing code
    // can read it without asking whether it exists.
    json out = json::object();
    // The 16-byte minimum covers both the 12 bytes compared here and the count read from bytes 14
    // and 15.
    if (region.size() < 16 || std::memcmp(region.data(), "TVMAC-REGION", 12) != 0) {
        out["mac"] = nullptr;
        out["note"] = "no MAC region header";
        return out;
    }
    // The count is little-endian: bytes 02 00 give 2, and 00 01 give 256.
    size_t count = region[14] | region[15] << 8;
    size_t at = 16;
    // The region's end bounds the walk as well as the count, since the count may claim more
    // entries than there is room for. Testing at + 2 makes sure that the type and length bytes can
    // be read.
    for (size_t i = 0; i < count && at + 2 <= region.size(); ++i) {
        uint8_t type = region[at];
        uint8_t length = region[at + 1];
        // An address needs the two header bytes and six of data, hence at + 8. An entry 01 06 at
        // 16 has its address in bytes 18 to 23, and the next entry starts at 24. If several
        // entries qualify, the last one wins.
        if (type == 1 && length == 6 && at + 8 <= region.size()) out["mac"] = bytesText(&region[at + 2], 6);
        // The step is at least 2 even for a length of zero, so the walk moves forward on every
        // turn.
        at += 2 + length;
    }
    if (!out.contains("mac")) out["mac"] = nullptr;
    return out;
}

// Gives a value of at most 0xFF, which lets regionOf and flashPatch narrow it to a byte without
// loss. The prefix decides the base: "0x46" is 70, but "46" is decimal 46, the region shown as
// 0x2e.
uint32_t parseCode(const std::string& text) {
    uint32_t code = 0;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The digits are checked before parseU32 sees the text, which keeps out signs and blanks. Hex
    // is held to two digits by its length, so "0x046" is refused although its value would fit;
    // decimal "300" passes the digit test and is refused by the 0xFF limit below.
    bool ok = hex ? text.size() <= 4 && text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos &&
                        sim::text::parseU32(text, &code)
                  : text.find_first_not_of("0123456789") == std::string::npos && sim::text::parseU32(text, &code);
    if (!ok || code > 0xFF) throw Failure(kExitUsage, "'" + text + "' is not a region code (0x46, or decimal 0-255)");
    return code;
}

uint32_t parseOffset(const std::string& text, const char* what) {
    uint32_t value = 0;
    if (!sim::text::parseU32(text, &value)) throw Failure(kExitUsage, "'" + text + "' is not " + what);
    return value;
}

// realpath fails for a path that does not exist, for example. The directory is then returned as it
// was given, and the error is left to whatever uses it next.
std::string absolute(const std::string& dir) {
    char buffer[PATH_MAX];
    return ::realpath(dir.c_str(), buffer) != nullptr ? std::string(buffer) : dir;
}

// The adapter's flash, made first when a hand-written machine has none yet.
std::vector<uint8_t> flashOf(const std::string& dir, const sim::Host& host, const sim::Adapter& adapter) {
    std::vector<uint8_t> flash;
    if (sim::readFlash(dir, adapter, &flash)) return flash;
    // Only the making of the flash needs the machine lock; the reads before and after it are done
    // without. Since this function takes the lock itself, call it before taking that lock, as
    // flashPatch does.
    sim::StoreResult made = sim::withMachineLock(dir, [&] { return sim::generateMissingFlash(dir, host, false); });
    // The second read also covers a generation that reported success but left this adapter without
    // readable flash. In that case the store has no message to add, so the error names just the
    // adapter.
    if (!made.ok() || !sim::readFlash(dir, adapter, &flash))
        throw Failure(kExitCantCreate, "cannot read or make the flash of adapter " + adapter.id +
                                           (made.ok() ? "" : ": " + made.message));
    return flash;
}

// The code must already be within a byte, as parseCode ensures; the cast would otherwise drop the
// upper bits and find a different region.
sim::FlashRegion regionOf(const std::vector<uint8_t>& flash, const sim::Adapter& adapter, uint32_t code) {
    auto region = sim::findRegion(flash, static_cast<uint8_t>(code));
    if (!region)
        throw Failure(kExitNotFound, "the flash of adapter " + adapter.id + " has no region " + hexText(code, 2) +
                                         " ('cnasim flash DIR " + adapter.id + "' lists them)");
    return *region;
}

// The offsets printed start from firstOffset and not from the pointer. With 20 bytes and a
// firstOffset of 0x40 there are two lines, 000040 with 16 bytes and 000050 with the last 4.
std::string hexDump(const uint8_t* bytes, size_t count, size_t firstOffset) {
    std::string out;
    char line[32];
    for (size_t i = 0; i < count; i += 16) {
        std::snprintf(line, sizeof line, "%06zx ", firstOffset + i);
        out += line;
        for (size_t j = i; j < std::min(count, i + 16); ++j) {
            std::snprintf(line, sizeof line, " %02x", bytes[j]);
            out += line;
        }
        out += "\n";
    }
    return out;
}

}  // namespace

void showZel(const std::string& dirText, const Output& output) {
    auto snapshot = loadMachine(dirText);
    // The host is a reference into the snapshot, and the entries of functions below point at its
    // ports, so the snapshot has to be held until the function ends.
    const sim::Host& host = snapshot->host();
    const std::string dir = absolute(dirText);
    DeviceLibrary zel(systemDirectoryOf(host, dir) + "/" TVZEL_LIBRARY_NAME, dir);
    // All eight entry points are looked up before a device is opened, so a library that lacks one
    // of them ends the command with kExitData before anything is printed.
    auto open = zel.entry<ZE_OPEN_DEVICE_FN>("ZEOpenDevice");
    auto close = zel.entry<ZE_CLOSE_DEVICE_FN>("ZECloseDevice");
    auto node = zel.entry<ZE_GET_NODE_PROPERTY_FN>("ZEGetHbaDeviceNodeProperty");
    auto chip = zel.entry<ZE_GET_CHIP_PROPERTY_FN>("ZEGetHbaDeviceChipProperty");
    auto port = zel.entry<ZE_GET_PORT_PROPERTY_FN>("ZEGetHbaDevicePortProperty");
    auto driver = zel.entry<ZE_GET_DRIVER_PROPERTY_FN>("ZEGetHbaDeviceDriverProperty");
    auto layout = zel.entry<ZE_GET_OPTION_ROM_LAYOUT_FN>("ZEGetOptionRomLayout");
    auto region = zel.entry<ZE_GET_OPTION_ROM_EX_FN>("ZEGetOptionRomEx");

    // One device number to ask the library about. A port yields one for FCoE and, if it has a NIC
    // device number, a second one for that.
    struct Function {
        uint32_t number;
        const sim::Port* port;
        bool nic;
    };
    std::vector<Function> functions;
    for (const sim::Port& p : host.ports) {
        functions.push_back({p.deviceNumber, &p, false});
        if (p.nicDeviceNumber) functions.push_back({*p.nicDeviceNumber, &p, true});
    }
    // Sorting puts the output in device order and also settles which function serves an adapter's
    // flash: the lowest-numbered FCoE function that opens.
    std::sort(functions.begin(), functions.end(),
              [](const Function& a, const Function& b) { return a.number < b.number; });

    json devices = json::array();
    // An adapter enters this set only through an FCoE function whose open succeeded. NIC functions
    // are turned away before the insert, and a failed open leaves the loop earlier, so neither
    // uses up the adapter's one turn.
    std::set<std::string> adaptersDone;
    json adapters = json::array();
    for (const Function& function : functions) {
        json device = {
            {"device", function.number}, {"port", function.port->id()}, {"function", function.nic ? "nic" : "fcoe"}};
        ZE_HANDLE handle = 0;
        uint32_t status = open(function.number, &handle);
        if (status != ZE_OK) {
            device["open"] = failed(zel, status);
            devices.push_back(device);
            continue;
        }
        ZE_NODE_PROPERTY nodeRecord{};
        status = node(handle, &nodeRecord);
        device["node"] = status == ZE_OK ? nodeJson(nodeRecord) : failed(zel, status);
        ZE_CHIP_PROPERTY chipRecord{};
        status = chip(handle, &chipRecord);
        device["chip"] = status == ZE_OK ? chipJson(chipRecord) : failed(zel, status);
        json ports = json::array();
        // Both port indexes are always asked for, and a refusal becomes that index's "error"
        // entry, so "ports" has two elements for every device that opened.
        for (uint32_t index = 0; index < 2; ++index) {
            ZE_PORT_PROPERTY portRecord{};
            status = port(handle, index, &portRecord);
            ports.push_back(status == ZE_OK ? portJson(portRecord) : failed(zel, status));
        }
        device["ports"] = ports;
        ZE_DRIVER_PROPERTY driverRecord{};
        status = driver(handle, &driverRecord);
        device["driver"] = status == ZE_OK ? json{{"name", field(driverRecord.name, sizeof driverRecord.name)},
                                                  {"version", field(driverRecord.version, sizeof driverRecord.version)},
                                                  {"date", field(driverRecord.date, sizeof driverRecord.date)}}
                                           : failed(zel, status);
        devices.push_back(device);

        // The flash is the adapter's: read through its first FCoE function.
        const std::string& adapterId = function.port->adapterId;
        if (function.nic || !adaptersDone.insert(adapterId).second) continue;
        json adapter = {{"adapter", adapterId}, {"device", function.number}};
        // The layout is a struct with its entries at the end, so the buffer adds room for 63 more
        // entries behind it. Together with the count of 64 set below, this tells the library how
        // much it may fill in; change both numbers together.
        std::vector<uint8_t> room(sizeof(ZE_OPTION_ROM_LAYOUT) + 63 * sizeof(ZE_OPTION_ROM_ENTRY));
        auto* list = reinterpret_cast<ZE_OPTION_ROM_LAYOUT*>(room.data());
        list->count = 64;
        status = layout(handle, 0, list);
        if (status != ZE_OK) {
            adapter["layout"] = failed(zel, status);
        } else {
            json entries = json::array();
            json macs = json::array();
            // The count now holds the library's answer. Capping it at 64 keeps the loop inside the
            // buffer if the library reports more regions than were asked for.
            for (uint32_t i = 0; i < std::min<uint32_t>(list->count, 64); ++i) {
                const ZE_OPTION_ROM_ENTRY& entry = list->entries[i];
                entries.push_back({{"code", hexText(entry.regionCode, 2)}, {"size", entry.regionSize}});
                // Every region is listed, but only 0x46 and 0x47 are read and searched for an
                // address.
                if (entry.regionCode != 0x46 && entry.regionCode != 0x47) continue;
                std::vector<uint8_t> bytes(entry.regionSize);
                status = region(handle, 0, bytes.data(), entry.regionSize, entry.regionCode);
                // Both outcomes are JSON objects, which is why the region code can be added to
                // either of them on the next line.
                json mac = status == ZE_OK ? macRegionJson(bytes) : failed(zel, status);
                mac["code"] = hexText(entry.regionCode, 2);
                macs.push_back(mac);
            }
            // On success "layout" is an array and "macRegions" exists; on failure "layout" is an
            // object with an "error" and there are no "macRegions". The text output below tells
            // the cases apart by is_object.
            adapter["layout"] = entries;
            adapter["macRegions"] = macs;
        }
        adapters.push_back(adapter);
        close(handle);
    }
    if (output.json) return printJson({{"devices", devices}, {"adapters", adapters}}, output);

    // Puts a record on one line, in the key order of the JSON object, which is sorted: a port
    // reads "fcoeMac ..., fcoeVlan 100, index 0, linkUp true, wwpn ...". Strings are printed bare,
    // since dump would put quotes round them, and empty ones are skipped.
    auto line = [](const json& value) {
        if (value.contains("error")) return "fails: " + value["error"].get<std::string>();
        std::string text;
        for (const auto& [key, item] : value.items()) {
            if (item.is_string() && item.get<std::string>().empty()) continue;
            text += (text.empty() ? "" : ", ") + key + " " + (item.is_string() ? item.get<std::string>() : item.dump());
        }
        return text;
    };
    for (const auto& device : devices) {
        std::cout << "device " << device["device"] << "  " << device["function"].get<std::string>()
                  << " function of port " << device["port"].get<std::string>() << "\n";
        if (device.contains("open")) {
            std::cout << "    open " << line(device["open"]) << "\n";
            continue;
        }
        std::cout << "    node    " << line(device["node"]) << "\n";
        std::cout << "    chip    " << line(device["chip"]) << "\n";
        for (const auto& record : device["ports"]) std::cout << "    port    " << line(record) << "\n";
        std::cout << "    driver  " << line(device["driver"]) << "\n";
    }
    for (const auto& adapter : adapters) {
        std::cout << "adapter " << adapter["adapter"].get<std::string>() << " (flash through device "
                  << adapter["device"] << ")\n";
        if (adapter["layout"].is_object()) {
            std::cout << "    layout " << line(adapter["layout"]) << "\n";
            continue;
        }
        std::cout << "    layout ";
        for (const auto& entry : adapter["layout"])
            std::cout << " " << entry["code"].get<std::string>() << ":" << entry["size"];
        std::cout << "\n";
        for (const auto& mac : adapter["macRegions"]) {
            std::cout << "    MAC region " << mac["code"].get<std::string>() << "  ";
            if (mac.contains("error"))
                std::cout << "fails: " << mac["error"].get<std::string>() << "\n";
            else
                std::cout << (mac["mac"].is_null() ? std::string("no address") : mac["mac"].get<std::string>()) << "\n";
        }
    }
}

// Works on the flash file, so the machine needs no device library for it, but it can write:
// flashOf makes the flash if there is none yet.
void flashLayout(const FlashOptions& options, const Output& output) {
    auto snapshot = loadMachine(options.dir);
    const sim::Adapter& adapter = adapterNamed(snapshot->host(), options.adapter);
    std::vector<uint8_t> flash = flashOf(options.dir, snapshot->host(), adapter);
    json regions = json::array();
    for (const sim::FlashRegion& region : sim::flashRegions(flash))
        regions.push_back({{"code", hexText(region.code, 2)},
                           {"offset", hexText(region.offset, 6)},
                           {"length", region.length},
                           {"attribute", region.attribute}});
    if (output.json)
        return printJson(
            {{"adapter", adapter.id}, {"file", sim::flashPath(options.dir, adapter)}, {"regions", regions}}, output);
    std::cout << "flash of adapter " << adapter.id << " (" << sim::flashPath(options.dir, adapter) << "):\n";
    if (regions.empty()) std::cout << "    the layout table does not read\n";
    for (const auto& region : regions)
        std::cout << "    " << region["code"].get<std::string>() << "  at " << region["offset"].get<std::string>()
                  << "  " << region["length"] << " bytes\n";
}

void flashRead(const FlashOptions& options, const Output& output) {
    auto snapshot = loadMachine(options.dir);
    const sim::Adapter& adapter = adapterNamed(snapshot->host(), options.adapter);
    // The code is parsed before flashOf runs, so a mistyped one does not cause a missing flash to
    // be made first.
    uint32_t code = parseCode(options.code);
    std::vector<uint8_t> flash = flashOf(options.dir, snapshot->host(), adapter);
    sim::FlashRegion region = regionOf(flash, adapter, code);
    uint32_t offset = options.offset.empty() ? 0 : parseOffset(options.offset, "an offset");
    // An offset equal to the length is refused too, so at least one byte is left and the
    // subtractions below cannot wrap. A region of length zero refuses every offset.
    if (offset >= region.length)
        throw Failure(kExitUsage, "offset " + hexText(offset, 0) + " lies past the region (" +
                                      std::to_string(region.length) + " bytes)");
    uint32_t length = options.length.empty() ? std::min<uint32_t>(region.length - offset, 4096)
                                             : parseOffset(options.length, "a length");
    // A length that runs past the region is shortened, not refused. In a region of 8192 bytes,
    // offset 8000 leaves 192: that is what the default gives, and what a length of 500 is cut to.
    length = std::min(length, region.length - offset);
    const uint8_t* bytes = flash.data() + region.offset + offset;
    if (output.json)
        return printJson({{"adapter", adapter.id},
                          {"code", hexText(code, 2)},
                          {"offset", offset},
                          {"length", length},
                          {"bytes", bytesText(bytes, length, ' ')}},
                         output);
    // The second number is the end and not the last byte: offset 16 with length 32 reads "bytes 16
    // to 48". The dump counts from the region's start as well, so its offsets can be given to
    // patch as they are.
    std::cout << "region " << hexText(code, 2) << " of adapter " << adapter.id << ", bytes " << offset << " to "
              << offset + length << " of " << region.length << ":\n"
              << hexDump(bytes, length, offset);
}

void flashPatch(const FlashOptions& options) {
    auto snapshot = loadMachine(options.dir);
    const sim::Adapter& adapter = adapterNamed(snapshot->host(), options.adapter);
    uint32_t code = parseCode(options.code);
    uint32_t offset = parseOffset(options.offset, "an offset");
    std::vector<uint8_t> patch;
    if (!sim::text::parseHexBytes(options.bytes, &patch) || patch.empty())
        throw Failure(kExitUsage, "'" + options.bytes + "' is not bytes in hex ('0a 0b 0c' or 0a0b0c)");
    // Called for its effect alone, to have the flash made if it is missing. The bytes it returns
    // are dropped because they were read without the lock.
    flashOf(options.dir, snapshot->host(), adapter);
    std::string resealed;
    // The read, the change and the write share one hold of the lock, so a change made by another
    // lock holder in between cannot be overwritten with old bytes.
    sim::StoreResult result = sim::withMachineLock(options.dir, [&]() -> sim::StoreResult {
        std::vector<uint8_t> flash;
        if (!sim::readFlash(options.dir, adapter, &flash))
            return {sim::StoreStatus::Unreadable, "cannot read " + sim::flashPath(options.dir, adapter)};
        sim::FlashRegion region = regionOf(flash, adapter, code);
        // The first test keeps the subtraction in the second from going below zero. In a region of
        // 256 bytes, 6 bytes at offset 250 just fit and 7 do not. The throw comes before the
        // write, so the file stays as it was.
        if (offset > region.length || patch.size() > region.length - offset)
            throw Failure(kExitUsage, std::to_string(patch.size()) + " bytes at " + std::to_string(offset) +
                                          " do not fit region " + hexText(code, 2) + " (" +
                                          std::to_string(region.length) + " bytes)");
        uint8_t* start = flash.data() + region.offset;
        std::copy(patch.begin(), patch.end(), start + offset);
        // Resealing has to follow the copy, since the checksums must match the new bytes, and it
        // is given the whole region and not just the patched part. With --raw the old checksums
        // stay, which is how a corrupt region is made.
        if (!options.raw) sim::resealRegion(static_cast<uint8_t>(code), start, region.length);
        return sim::writeFlash(options.dir, adapter, flash);
    });
    if (!result.ok()) throw Failure(exitFor(result.status), result.message);
    std::cout << "patched " << patch.size() << " byte(s) of region " << hexText(code, 2) << " of adapter " << adapter.id
              << " at offset " << offset << (options.raw ? "; checksums left as they were" : "; checksums resealed")
              << "\n";
}

}  // namespace cnasim
