// The instruction-set paths of the engine's scan: which ones this
// processor runs, and which one the engine takes.
#pragma once

#include <vector>

#include "engine/candidate_scan.h"

enum class EnginePath { Portable, Avx2, Avx512 };

// "portable", "avx2" or "avx512".
const char* EnginePathName(EnginePath path);

// The paths this processor runs, portable first and the widest last.
std::vector<EnginePath> AvailableEnginePaths();

// The path that ORVANE_ENGINE_PATH names, else the widest available. False,
// after saying why on stderr, when it names an unknown path or one that
// this processor lacks.
bool ChooseEnginePath(EnginePath& path);

CandidateScan CandidateScanOf(EnginePath path);
