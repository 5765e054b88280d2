// The machine file: reading it into the model, writing the model back, and
// the checks that make a model coherent (every reference resolves, every
// identity is unique). The format is described in docs/simulated-machine.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/model.h"

namespace sim {

// Larger files are refused before parsing.
constexpr size_t kMaxModelBytes = 16u << 20;

// Reads a whole machine file. False with "line N: reason" (or a reason
// about the whole model) when the text is not a valid machine; *host is
// then unspecified.
bool readModel(std::string_view text, Host* host, std::string* error);

// Every problem of a machine file, each with its line where it has one:
// what readModel refuses, and also device numbers, interface indexes and
// MAC addresses used twice. Empty for a sound machine.
std::vector<std::string> lintModel(std::string_view text);

// The machine file for `host`; readModel gives the same model back.
std::string writeModel(const Host& host);

// The coherence checks readModel applies after parsing, for models built
// in code.
bool validateModel(const Host& host, std::string* error);

}  // namespace sim
