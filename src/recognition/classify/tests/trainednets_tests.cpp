// The committed weight files of the 21 nets (resources/nets, trained by tools/nettrain): each is
// compiled in with the exact size and the architecture's headers, loads, and the C++ forward pass
// reproduces the outputs the trainer wrote into the parity fixture beside it.
#include "recognition/classify/nets.h"
#include "recognition/classify/netweights.h"
#include "recognition/classify/prodigy.h"

#include "netparity.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <string>
#include <vector>

namespace qm {
namespace prodigy {
namespace {

// The fixture is read in place beside the weight files, by climbing two levels from the test data
// directory.
QString ParityFixturePath(const std::string& strName)
{
    return test::testDataPath(
        QStringLiteral("../../resources/nets/%1.parity").arg(QString::fromStdString(strName)));
}

TEST(TrainedNets, EveryCommittedFileHasTheArchitectureLoadsAndMatchesTheTrainer)
{
    Prodigy nets;
    for (LearnedNet* pNet : nets.GetNetsInLoadOrder()) {
        // The cast is unchecked: it relies on GetNetsInLoadOrder handing out nothing but
        // BuiltInNet objects, whose base file name is also the key to the weights and the fixture.
        const auto& builtIn = static_cast<const BuiltInNet&>(*pNet);
        const std::string name = builtIn.GetBaseFileName();
        const int nClasses = pNet->GetClassCount();
        SCOPED_TRACE(name);

        int nCount = 0;
        const float* pWeights = FindNetWeights(name, &nCount);
        ASSERT_NE(pWeights, nullptr);
        const int nExtra = pNet->GetExtraInputCount();
        const int nHidden = pNet->GetHiddenCount();
        // Asserted before any header is read, so that the fixed positions below cannot run past
        // the array.
        ASSERT_EQ(nCount, arch::WeightCount(nClasses, nExtra, nHidden));
        const std::vector<float> headers[]
            = { { 6, 13, 13, 5, 5, 1, 29, 29, 0 }, { 50, 5, 5, 5, 5, 6, 13, 13, 0 },
                  { float(nHidden), 1250, 0 }, { float(nClasses), float(nHidden), 0 } };
        // The third header's 3 values end at 7727, and nHidden blocks of 1250 + 1 values separate
        // it from the fourth: 100 hidden units would put that one at 132827.
        const int positions[] = { 0, 165, 7724, 7727 + nHidden * 1251 };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(
                std::vector<float>(pWeights + positions[i], pWeights + positions[i] + headers[i].size()),
                headers[i])
                << "header " << i;
        // The count without extra inputs is also where their block begins, because it is appended
        // behind the layout that nets without them share.
        const int extraHeader = arch::WeightCount(nClasses, 0, nHidden);
        if (nExtra > 0) {
            EXPECT_EQ(std::vector<float>(pWeights + extraHeader, pWeights + extraHeader + 3),
                (std::vector<float> { float(nHidden), float(nExtra), 0 }));
        }

        ASSERT_TRUE(pNet->Load());
        nettrain::TParityFixture fixture;
        std::string error;
        ASSERT_TRUE(nettrain::ReadParityFixture(ParityFixturePath(name), fixture, &error)) << error;
        // Both shapes must agree before the net is run on the fixture's cases.
        ASSERT_EQ(fixture.nClasses, nClasses);
        ASSERT_EQ(fixture.nExtraInputs, nExtra);
        EXPECT_LE(nettrain::ParityError(*pNet, fixture), 1e-5);
    }
}

TEST(TrainedNets, ParityFixturesThatAreNotWholeAreRefused)
{
    const QByteArray good = [] {
        QFile file(ParityFixturePath("dotNet"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // A fixture that could not be opened arrives here as an empty array, which the byte edits
    // below must not index.
    ASSERT_FALSE(good.isEmpty());
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    QByteArray otherMagic = good;
    otherMagic[0] = 'X';
    QByteArray hugeCount = good;
    hugeCount[11] = char(0x7f);
    const Case cases[] = { { "one byte short", good.left(good.size() - 1) }, { "other magic", otherMagic },
        { "case count past the data", hugeCount }, { "empty", QByteArray() } };
    for (const Case& c : cases) {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(c.bytes);
        // Closing flushes the bytes for the reader, which is given the file by name; the file
        // itself lasts until the QTemporaryFile goes out of scope.
        file.close();
        nettrain::TParityFixture fixture;
        std::string error;
        EXPECT_FALSE(nettrain::ReadParityFixture(file.fileName(), fixture, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

} // namespace
} // namespace prodigy
} // namespace qm
