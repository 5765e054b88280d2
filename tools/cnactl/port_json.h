// JSON forms of the port records, shared by every command that shows them.
// A setting has the same key and the same form in `port P`, `port P
// settings` and `port P get`.
#pragma once

#include <cstdint>
#include <span>

#include "netzelapi.h"
#include "render.h"
#include "words.h"

namespace cnactl {

Json linkJson(const LinkProperties& link);
Json jumboJson(const CNA_JUMBO_FRAMES_CONFIG& jumbo);
Json checksumJson(const CNA_CHECKSUM_OFFLOAD_CONFIG& checksum);
Json wolJson(const CNA_WOL_CONFIG& wol);
Json bandwidthJson(const CNA_BANDWIDTH_CONFIG& bandwidth, bool operational);
// The word of an offload option code; null for 0 (not reported).
Json offloadOptionJson(uint32_t code);
// The same for flow control, whose option 5 reads "on".
Json pauseOptionJson(uint32_t code);
// The names of the set bits of a large or giant send offload flag word.
Json offloadFlagsJson(uint32_t flags);
// The settings the port properties record carries, by setting name.
Json portSettingsJson(const PortProperties& properties);

// Bits of the offload flag words with their names.
extern const std::span<const CodeWord> kOffloadFlagWords;

}  // namespace cnactl
