// The weight data of the built-in nets, one float array per net file name ("all", "dotNet" …).
// The compiled-in files (resources/nets) are read on first use; tests and tools may install data
// of their own in their place. Each array is validated and unpacked once per process into
// immutable parameters that every net set shares.
#pragma once

#include "recognition/classify/learnednet.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace prodigy {

// Replaces the data of a net file name and forgets its unpacked form; nets loaded earlier keep
// theirs. Empty data stands for a net without data, whatever file is compiled in. Not to be
// called while nets are loading.
void InstallNetWeights(const std::string& strName, std::vector<float> weights);
// Forgets installed data: the name reads the compiled-in file again.
void RemoveNetWeights(const std::string& strName);
// The data of a net file name and its float count; null when there is none.
const float* FindNetWeights(const std::string& strName, int* pnCount);
// The shared unpacked parameters of a net file name; null (logged once per name) when there is no
// data. Throws FileReadException when the data is not nExpectedCount floats long or not of the
// nets' form with nClasses outputs, nExtraInputs extra inputs and nHidden hidden neurons.
std::shared_ptr<const NetParameters> SharedNetParameters(const std::string& strName, int nExpectedCount,
    int nClasses, int nExtraInputs = 0, int nHidden = arch::kHidden);

} // namespace prodigy
} // namespace qm
