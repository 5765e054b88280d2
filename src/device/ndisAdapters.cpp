// The NDIS classes of root\wmi, each enumerated once per call and looked up
// by instance name.
#include "device/ndisAdapters.h"

#include <cstring>

#include "device/interfaceSources.h"
#include "eventLog.h"
#include "netzelapi.h"

namespace cna::device {

namespace {

namespace wmi = platform::wmi;

// Answers each question with two lookups: the interface GUID gives an NDIS instance name, and that
// name gives the WMI object of the class asked for. The tables behind both steps are filled on
// first use and keep their status, so one instance of the class does not repeat a failed
// connection or query. Keys are lowered when stored and when looked up, which makes both steps
// ignore case. A caller's output is written only once the value has been read.
constexpr size_t kNdisTextBytes = 256;
constexpr size_t kDeviceNamePrefix = 8;  // "\DEVICE\" before the GUID
constexpr uint32_t kBatch = 64;

// Hands every object of an enumeration to `visit` until it returns false.
template <class Visit>
void forEachObject(WmiEnumerator& enumerator, Visit visit) {
    std::vector<WmiObject> objects;
    for (;;) {
        objects.clear();
        // The call waits without a time limit and asks for at most 64 objects.
        wmi::HResult hr = enumerator->next(wmi::kInfinite, kBatch, &objects);
        // The batch is visited before the result code is looked at, because the last, short batch
        // can arrive with a code other than kOk. With 70 objects, 64 come first and the remaining
        // 6 would be lost if the code were tested first.
        for (const auto& object : objects)
            if (!visit(object)) return;
        if (hr != wmi::kOk || objects.empty()) return;
    }
}

}  // namespace

uint32_t NdisAdapters::connect() {
    if (connectTried_) return connectStatus_;
    // Set before the attempt, so that a failure is remembered as well and later calls get the same
    // status back.
    connectTried_ = true;
    connectStatus_ = connection_.connect(kWmiNamespace);
    if (connectStatus_ != CNA_STATUS_OK)
        LOG_ERROR("cnaConnectToWMIService failed with error %lu", static_cast<unsigned long>(connectStatus_));
    return connectStatus_;
}

uint32_t NdisAdapters::loadAdapters() {
    if (adaptersLoaded_) return adaptersStatus_;
    adaptersLoaded_ = true;
    adaptersStatus_ = connect();
    if (adaptersStatus_ != CNA_STATUS_OK) return adaptersStatus_;
    WmiEnumerator enumerator;
    wmi::HResult hr = wmiExecQuery(connection_.get(), "SELECT * FROM MSNdis_EnumerateAdapter", &enumerator);
    if (wmi::failed(hr)) {
        LOG_ERROR("Query MSNdis_EnumerateAdapter failed with error %lu", static_cast<unsigned long>(hr));
        adaptersStatus_ = CNA_STATUS_WMI_QUERY_ERROR;
        return adaptersStatus_;
    }
    if (!enumerator) {
        LOG_WARNING("Invalid Enumerator");
        adaptersStatus_ = CNA_STATUS_WMI_QUERY_ERROR;
        return adaptersStatus_;
    }
    forEachObject(enumerator, [this](const WmiObject& object) {
        char deviceName[kNdisTextBytes] = {};
        char instanceName[kNdisTextBytes] = {};
        // An unreadable name stops the enumeration but leaves adaptersStatus_ at OK, so adapters
        // stored before it can still be found. adaptersCut_ then keeps a missing GUID from being
        // reported as not found.
        if (!GetPropString(object, "DeviceName", deviceName, sizeof deviceName)) {
            LOG_DEBUG("Error retrieving MSNdis_EnumerateAdapter::DeviceName property");
            adaptersCut_ = true;
            return false;
        }
        if (!GetPropString(object, "InstanceName", instanceName, sizeof instanceName)) {
            LOG_DEBUG("Error retrieving MSNdis_EnumerateAdapter::InstanceName property");
            adaptersCut_ = true;
            return false;
        }
        // A device name too short to carry a GUID names none.
        if (std::strlen(deviceName) < kDeviceNamePrefix) return true;
        Adapter adapter;
        adapter.instanceName = instanceName;
        adapter.status = adapter.instanceName.size() < kNdisTextBytes ? CNA_STATUS_OK : CNA_STATUS_BUFFER_TOO_SMALL;
        // The key is what follows the prefix: "\DEVICE\{AB}" is stored as "{ab}", so a GUID must
        // be passed in with its braces. emplace keeps the first adapter when a GUID repeats.
        adapterByGuid_.emplace(lowerCase(deviceName + kDeviceNamePrefix), std::move(adapter));
        return true;
    });
    return adaptersStatus_;
}

uint32_t NdisAdapters::instanceName(std::string_view guid, std::string* name) {
    uint32_t status = loadAdapters();
    if (status != CNA_STATUS_OK) return status;
    auto it = adapterByGuid_.find(lowerCase(guid));
    if (it == adapterByGuid_.end()) return adaptersCut_ ? CNA_STATUS_WMI_QUERY_ERROR : CNA_STATUS_NOT_FOUND;
    if (it->second.status == CNA_STATUS_OK) *name = it->second.instanceName;
    return it->second.status;
}

// Once `objects` is loaded, className is no longer looked at, so each cache must be used with one
// class only.
const NdisAdapters::ClassObjects& NdisAdapters::objectsOf(const char* className, ClassObjects* objects) {
    if (objects->loaded) return *objects;
    objects->loaded = true;
    objects->status = connect();
    if (objects->status != CNA_STATUS_OK) return *objects;
    std::string wql = std::string("SELECT * FROM ") + className;
    WmiEnumerator enumerator;
    wmi::HResult hr = wmiExecQuery(connection_.get(), wql.c_str(), &enumerator);
    if (wmi::failed(hr) || !enumerator) {
        LOG_ERROR("Query: \"%s\" failed with error %d", wql.c_str(), static_cast<int>(hr));
        objects->status = CNA_STATUS_WMI_QUERY_ERROR;
        return *objects;
    }
    forEachObject(enumerator, [objects](const WmiObject& object) {
        char instanceName[kNdisTextBytes] = {};
        // An object without a readable name is passed over and the enumeration goes on, unlike in
        // loadAdapters, where it ends the load.
        if (GetPropString(object, "InstanceName", instanceName, sizeof instanceName))
            objects->byInstanceName.emplace(lowerCase(instanceName), object);
        return true;
    });
    return *objects;
}

// Joins the two lookups. A status from the name lookup is passed on unchanged, while a class that
// failed to load and a class without this instance both give CNA_STATUS_WMI_QUERY_ERROR.
uint32_t NdisAdapters::objectOf(std::string_view guid, const char* className, ClassObjects* objects,
                                WmiObject* object) {
    std::string name;
    uint32_t status = instanceName(guid, &name);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getNDisInstanceNameFromDeviceGUID failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    const ClassObjects& loaded = objectsOf(className, objects);
    // A failed load is mapped to end(), so the single test below covers both a failed load and a
    // missing instance.
    auto it =
        loaded.status == CNA_STATUS_OK ? loaded.byInstanceName.find(lowerCase(name)) : loaded.byInstanceName.end();
    if (it == loaded.byInstanceName.end()) {
        std::string text(guid);
        LOG_ERROR("Error retrieving %s object for %s", className, text.c_str());
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    *object = it->second;
    return CNA_STATUS_OK;
}

uint32_t NdisAdapters::readAddress(std::string_view guid, const char* className, const char* embedded,
                                   ClassObjects* objects, uint8_t* address) {
    WmiObject object;
    uint32_t status = objectOf(guid, className, objects, &object);
    if (status != CNA_STATUS_OK) return status;
    WmiObject inner;
    // The bytes are read into a local buffer first, so a failed read cannot leave the caller's
    // address half written.
    uint8_t bytes[6] = {};
    size_t copied = 0;
    if (GetPropObject(object, embedded, &inner) && GetPropByteArray(inner, "Address", bytes, sizeof bytes, &copied))
        std::memcpy(address, bytes, sizeof bytes);
    return CNA_STATUS_OK;
}

uint32_t NdisAdapters::currentAddress(std::string_view guid, uint8_t* address) {
    return readAddress(guid, "MSNdis_EthernetCurrentAddress", "NdisCurrentAddress", &current_, address);
}

// Has a cache of its own because both address classes use the same instance names as keys and
// would collide in one map.
uint32_t NdisAdapters::permanentAddress(std::string_view guid, uint8_t* address) {
    return readAddress(guid, "MSNdis_EthernetPermanentAddress", "NdisPermanentAddress", &permanent_, address);
}

uint32_t NdisAdapters::vlanId(std::string_view guid, uint16_t* vlanId) {
    WmiObject object;
    uint32_t status = objectOf(guid, "MSNdis_VlanIdentifier", &vlans_, &object);
    if (status != CNA_STATUS_OK) return status;
    int32_t value = 0;
    // Only the low 16 bits are kept: 0x10005 gives 5. A property that does not read is logged, and
    // the call still returns OK.
    if (GetPropInt32(object, "NdisVlanId", &value))
        *vlanId = static_cast<uint16_t>(value & 0xFFFF);
    else
        LOG_DEBUG("Error retrieving MSNdis_VlanIdentifier::NdisVlanId property");
    return CNA_STATUS_OK;
}

}  // namespace cna::device
