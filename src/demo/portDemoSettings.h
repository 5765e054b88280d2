// Demo branches of the settings only demo mode stores, and of the port
// alias.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

// Each call resolves the port handle first and returns that failure before any key is touched; the
// setters then store the value as given.
uint32_t getRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t* size);
uint32_t setRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t size);
uint32_t getTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t* size);
uint32_t setTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t size);
uint32_t getInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t getPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t getRateControlEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setRateControlEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t setPortAlias(CNA_HANDLE portHandle, const char* alias);
// Once the handle resolves, a nonzero size has the whole buffer zeroed before the read, so old
// text does not outlive a failed lookup.
uint32_t getPortAlias(CNA_HANDLE portHandle, char* buffer, int32_t bufferSize);

}  // namespace cna::demo
