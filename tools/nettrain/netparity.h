// Parity fixtures of the symbol nets: fixed 29 × 29 inputs and the outputs the trainer computed for
// them, written beside each weight file by tools/nettrain. Reading one and running it through a
// loaded net shows that the C++ forward pass is the trainer's.
//
// File: "QMNP", int32 version 1, int32 case count, int32 class count N, then per case 841 input
// bytes (row-major, 0 ink, 255 paper) and N float32 outputs; all little-endian. Version 2, for a
// net with extra inputs, has int32 E after N and E float32 extra inputs after each case's bytes.
#pragma once

#include "recognition/classify/learnednet.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qm::nettrain {

constexpr int kParityInputSize = prodigy::kNetInputSide * prodigy::kNetInputSide;

struct TParityCase
{
    std::vector<unsigned char> input;
    std::vector<float> extraInputs;
    std::vector<float> outputs;
};

struct TParityFixture
{
    int nClasses = 0;
    int nExtraInputs = 0;
    std::vector<TParityCase> cases;
};

// False with a message for a file that cannot be read or is not a whole fixture.
inline bool ReadParityFixture(const QString& path, TParityFixture& fixture, std::string* pError)
{
    const auto fail = [&](const std::string& message) {
        if (pError)
            *pError = path.toStdString() + ": " + message;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail("cannot be read");
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 16 || std::memcmp(bytes.constData(), "QMNP", 4) != 0)
        return fail("not a parity fixture");
    const char* p = bytes.constData();
    const int version = qFromLittleEndian<qint32>(p + 4);
    const int nCases = qFromLittleEndian<qint32>(p + 8);
    const int nClasses = qFromLittleEndian<qint32>(p + 12);
    const int headerSize = version == 2 ? 20 : 16;
    const int nExtra = version == 2 && bytes.size() >= 20 ? qFromLittleEndian<qint32>(p + 16) : 0;
    if ((version != 1 && version != 2) || nCases <= 0 || nClasses <= 0 || nClasses > 1000 || nExtra < 0
        || nExtra > prodigy::arch::kMostExtraInputs || (version == 2 && nExtra == 0))
        return fail("unknown version or counts");
    const qint64 caseSize = kParityInputSize + 4 * qint64(nExtra) + 4 * qint64(nClasses);
    if (bytes.size() != headerSize + caseSize * nCases)
        return fail("wrong size");
    fixture.nClasses = nClasses;
    fixture.nExtraInputs = nExtra;
    fixture.cases.assign(std::size_t(nCases), TParityCase());
    p += headerSize;
    for (TParityCase& c : fixture.cases) {
        c.input.assign(p, p + kParityInputSize);
        p += kParityInputSize;
        c.extraInputs.resize(std::size_t(nExtra));
        for (float& v : c.extraInputs) {
            v = qFromLittleEndian<float>(p);
            p += 4;
        }
        c.outputs.resize(std::size_t(nClasses));
        for (float& v : c.outputs) {
            v = qFromLittleEndian<float>(p);
            p += 4;
        }
    }
    return true;
}

// The largest difference between the net's outputs and the fixture's, over every case and class.
inline double ParityError(prodigy::LearnedNet& net, const TParityFixture& fixture)
{
    double worst = 0.0;
    for (const TParityCase& c : fixture.cases) {
        const float* pOutputs
            = net.Forward(c.input.data(), c.extraInputs.empty() ? nullptr : c.extraInputs.data());
        for (std::size_t i = 0; i < c.outputs.size(); ++i)
            worst = std::max(worst, std::fabs(double(pOutputs[i]) - double(c.outputs[i])));
    }
    return worst;
}

} // namespace qm::nettrain
