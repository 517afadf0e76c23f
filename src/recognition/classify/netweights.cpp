/*
 * Stores weight data by net name for the whole process. A lookup reads the compiled-in file once,
 * and the first load of a net unpacks the floats into parameters that later loads share. One mutex
 * guards the map and its entries, so the public functions take it and the helpers rely on it being
 * held.
 */
#include "recognition/classify/netweights.h"

#include "framework/core/logging.h"

#include <QFile>
#include <QtEndian>

#include <map>
#include <mutex>

// The resource registration function is declared where Q_INIT_RESOURCE stands, so it must stand
// outside any namespace.
static void InitNetResources()
{
    Q_INIT_RESOURCE(nets);
}

namespace qm {
namespace prodigy {

namespace {

struct TWeightEntry
{
    std::vector<float> weights;
    bool bHasData = false;
    // Separate from bHasData, so that a name known to have no file is not searched for again.
    bool bLookedUp = false;
    bool bMissingLogged = false;
    std::shared_ptr<const NetParameters> params;
};

std::mutex gWeightsMutex;

std::map<std::string, TWeightEntry>& Entries()
{
    static std::map<std::string, TWeightEntry> s_entries;
    return s_entries;
}

// The entry of a name with its compiled-in file read, when it has one. Under the lock.
TWeightEntry& LookUp(const std::string& strName)
{
    static std::once_flag s_resources;
    std::call_once(s_resources, InitNetResources);
    TWeightEntry& entry = Entries()[strName];
    if (entry.bLookedUp)
        return entry;
    // Set before the file is opened, so a failed open counts as an answer too.
    entry.bLookedUp = true;
    QFile file(QStringLiteral(":/nets/") + QString::fromStdString(strName));
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    const QByteArray bytes = file.readAll();
    entry.weights.resize(std::size_t(bytes.size()) / sizeof(float));
    // Trailing bytes short of a float make the size wrong: keep one float more so it is refused.
    if (std::size_t(bytes.size()) % sizeof(float) != 0)
        entry.weights.push_back(0.f);
    // Only whole floats are decoded, from little-endian bytes on any host: 10 bytes give two
    // values, and the extra third element stays 0.
    for (std::size_t i = 0; i < std::size_t(bytes.size()) / sizeof(float); ++i)
        entry.weights[i] = qFromLittleEndian<float>(bytes.constData() + i * sizeof(float));
    entry.bHasData = true;
    return entry;
}

} // namespace

void InstallNetWeights(const std::string& strName, std::vector<float> weights)
{
    std::lock_guard<std::mutex> lock(gWeightsMutex);
    TWeightEntry& entry = Entries()[strName];
    // Must be read before the move below empties the argument.
    entry.bHasData = !weights.empty();
    entry.weights = std::move(weights);
    // Keeps LookUp from replacing the installed data with the compiled-in file.
    entry.bLookedUp = true;
    entry.params.reset();
}

void RemoveNetWeights(const std::string& strName)
{
    std::lock_guard<std::mutex> lock(gWeightsMutex);
    TWeightEntry& entry = Entries()[strName];
    // The flag survives the reset so that the missing-data warning still appears only once per
    // name.
    const bool bLogged = entry.bMissingLogged;
    entry = TWeightEntry();
    entry.bMissingLogged = bLogged;
}

const float* FindNetWeights(const std::string& strName, int* pnCount)
{
    std::lock_guard<std::mutex> lock(gWeightsMutex);
    const TWeightEntry& entry = LookUp(strName);
    if (pnCount)
        *pnCount = entry.bHasData ? int(entry.weights.size()) : 0;
    // The pointer is used after the lock is gone, so replacing or removing this name's data makes
    // it invalid.
    return entry.bHasData ? entry.weights.data() : nullptr;
}

std::shared_ptr<const NetParameters> SharedNetParameters(
    const std::string& strName, int nExpectedCount, int nClasses, int nExtraInputs, int nHidden)
{
    std::lock_guard<std::mutex> lock(gWeightsMutex);
    TWeightEntry& entry = LookUp(strName);
    if (!entry.bHasData) {
        if (!entry.bMissingLogged) {
            entry.bMissingLogged = true;
            QM_LOG(WARNING) << "symbol net \"" << strName << "\" has no weight data; it answers no symbol";
        }
        return nullptr;
    }
    if (!entry.params) {
        // Checked before unpacking, which is given the expected count and not the real one. Since
        // params stays null after a throw, a later load fails the same way until the data is
        // replaced.
        if (entry.weights.size() != std::size_t(nExpectedCount))
            throw FileReadException();
        entry.params
            = UnpackNetWeights(entry.weights.data(), nExpectedCount, nClasses, nExtraInputs, nHidden);
    }
    return entry.params;
}

} // namespace prodigy
} // namespace qm
