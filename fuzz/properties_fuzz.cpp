// Arbitrary bytes as the properties file: the indexed lookup must agree
// with a plain rescan, the typed getters must neither crash nor write past
// their outputs, and a rewrite must leave exactly the rewritten content.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cnaDemo.h"
#include "eventLog.h"
#include "propertiesFile.h"

using namespace cna;

namespace {

using HandlePtr = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// Set up once, by the first call, which writeData makes before the library is used: the
// environment then already names the file that calls with a null handle work on.
const std::string& dataPath() {
    static const std::string path = [] {
        // A memory file system when there is one: the rewrite syncs.
        char shm[] = "/dev/shm/netzelapi-fuzz-XXXXXX";
        char tmp[] = "/tmp/netzelapi-fuzz-XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (made == nullptr) made = ::mkdtemp(tmp);
        if (made == nullptr) std::abort();
        std::string dir = made;
        std::string file = dir + "/agent.properties";
        ::setenv("NETZELAPI_PROPERTIES_FILE", file.c_str(), 1);
        // A static because the exit handler can capture nothing, and constructed before the
        // handler is registered, so it is destroyed only after the handler has run.
        static std::string cleanup = dir;
        std::atexit([] {
            ::unlink((cleanup + "/agent.properties").c_str());
            ::unlink((cleanup + "/agent.properties.lock").c_str());
            ::rmdir(cleanup.c_str());
        });
        return file;
    }();
    return path;
}

void writeData(const std::string& content) {
    std::FILE* file = std::fopen(dataPath().c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// Keys worth asking for: a few fixed ones and the first pieces of the input.
std::vector<std::string> keysOf(const std::string& content) {
    // The fixed keys include the empty one and a lone carriage return, and keep the list from
    // being empty, which the later use of its last element needs.
    std::vector<std::string> keys = {"k", "host.demomode", "a", "", "\r"};
    size_t at = 0;
    for (int i = 0; i < 6 && at < content.size(); ++i) {
        size_t end = content.find_first_of("=\n", at);
        if (end == std::string::npos) end = content.size();
        // Values become keys too: "a=1\nb=2" adds "a", "1", "b" and "2". Empty pieces are skipped
        // but still use up one of the six rounds.
        if (end > at) keys.push_back(content.substr(at, std::min<size_t>(end - at, 64)));
        at = end + 1;
    }
    return keys;
}

void checkIndex(const std::string& content, const std::vector<std::string>& keys) {
    props::ParsedProperties parsed(content);
    for (const auto& key : keys) {
        auto indexed = parsed.find(key);
        auto rescanned = props::findByRescan(content, key);
        // Both must agree on presence as well as on the value, so they also have to choose the
        // same entry when a key occurs twice.
        if (indexed.has_value() != rescanned.has_value()) std::abort();
        if (indexed && std::string(*indexed) != *rescanned) std::abort();
    }
}

void runGetters(AgentProperties* handle, const std::string& key) {
    // Five bytes hold four characters and the terminator, so many values do not fit. The buffer
    // starts uninitialised: the length check below expects a terminated string even for a missing
    // key.
    char small[5];
    char large[300];
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    uint8_t flag = 0;
    CNA_MACADDR mac;
    CNA_WWN wwn;
    CNA_IPADDR ip;
    cnaDemoGetString(handle, key, small, sizeof small);
    if (std::strlen(small) >= sizeof small) std::abort();
    cnaDemoGetString(handle, key, large, sizeof large);
    cnaDemoGetU32(handle, key, &u32);
    cnaDemoGetU64(handle, key, &u64);
    cnaDemoGetBool(handle, key, &flag);
    if (flag > 1) std::abort();
    cnaDemoGetMAC(handle, key, &mac);
    // An address fills six of the eight bytes; the last two must be zero even when the lookup
    // fails, as the struct was not cleared beforehand.
    if (mac.bytes[6] != 0 || mac.bytes[7] != 0) std::abort();
    cnaDemoGetWWN(handle, key, &wwn);
    cnaDemoGetIPAddr(handle, key, &ip);
    if (ip.kind > 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    writeData(content);
    std::vector<std::string> keys = keysOf(content);
    checkIndex(content, keys);

    {
        // The block closes this handle before the same keys are asked for again with a null one.
        HandlePtr handle(cnaDemoOpenFile(dataPath().c_str()));
        if (!handle) std::abort();
        for (const auto& key : keys) runGetters(handle.get(), key);
    }
    {
        PropertiesCallScope scope;
        for (const auto& key : keys) runGetters(nullptr, key);
    }

    // A rewrite through the accessors leaves the rule's content, whole.
    const std::string& key = keys.back();
    uint32_t status = cnaDemoSetString(nullptr, key, "v", 1);
    // A refused rewrite is accepted as an outcome and its file is not compared.
    if (status == CNA_STATUS_OK) {
        std::FILE* file = std::fopen(dataPath().c_str(), "rb");
        std::string after;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) after.append(buffer, n);
        std::fclose(file);
        // The expected text is computed from the original input, so this also shows that the
        // getters above left the file unchanged.
        if (after != props::applyRewrite(content, key, "v")) std::abort();
    }
    return 0;
}
