// zavcheck: loads score files and prints, per file, a digest of what a load gives: the bytes the
// score saves again and the layout state a load derives but does not store (times, voice columns,
// stem directions and heights, note sides, accidental columns, beam geometry). Two builds that
// print the same lines load those files into the same scores.
//   zavcheck FILE...       one line per file
//   zavcheck --generated   the same for scores built in code (the load benchmark's score among them)
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class CZavCheckDigest
{
public:
    void Add(long long nValue) { m_data.append(reinterpret_cast<const char*>(&nValue), sizeof nValue); }
    void Add(const std::vector<qm::BYTE>& bytes)
    {
        m_data.append(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
    QByteArray Hex() const
    {
        return QCryptographicHash::hash(m_data, QCryptographicHash::Sha1).toHex().left(16);
    }

private:
    QByteArray m_data;
};

void ZavCheckStem(CZavCheckDigest& digest, const qm::CStemChunk& stem)
{
    digest.Add(stem.GetEffectiveHeight());
    digest.Add(stem.IsStemDown());
    digest.Add(stem.GetStemTipY());
    digest.Add(stem.GetWidth());
    digest.Add(stem.GetAccidentalWidth());
    for (int nSide = 0; nSide < 2; ++nSide) {
        for (int nReference = 0; nReference < 3; ++nReference) {
            digest.Add(stem.GetSideMaximum(nSide, nReference));
            digest.Add(stem.GetSideMinimum(nSide, nReference));
        }
    }
    for (const qm::CNoteChunk* pNote : stem.GetNotes()) {
        digest.Add(pNote->GetObjectId());
        digest.Add(pNote->GetCode());
        digest.Add(pNote->GetSide());
        digest.Add(pNote->GetAccidentalColumn());
        digest.Add(pNote->GetHeadColumn());
        digest.Add(pNote->GetCachedMidiPitch());
    }
}

// Bytes saved, then every staff's measures, events, voices and beams.
QByteArray ZavCheckScore(qm::CScore& score, int* pObjects)
{
    CZavCheckDigest digest;
    digest.Add(qm::test::SaveScoreBytes(score));
    int nObjects = 0;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const qm::CSystemManager* pManager = score.GetPart(p)->GetSystemManager();
        for (int s = 0; s < pManager->GetStaffCount(); ++s) {
            const qm::CStaff* pStaff = pManager->GetStaff(s);
            for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
                const qm::CMeasure* pMeasure = pStaff->GetMeasure(b);
                digest.Add(pMeasure->GetBarLength());
                digest.Add(pMeasure->HasTimingError());
                digest.Add(pMeasure->GetWidth());
                digest.Add(pMeasure->GetLineDistanceInForce());
                for (qm::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    ++nObjects;
                    digest.Add(pChunk->GetObjectId());
                    digest.Add(pChunk->GetX());
                    auto* pEvent = dynamic_cast<const qm::CVerticalEventChunk*>(pChunk);
                    if (!pEvent)
                        continue;
                    digest.Add(pEvent->GetStartTime());
                    digest.Add(pEvent->GetGraceShift());
                    digest.Add(pEvent->GetTop());
                    digest.Add(pEvent->GetBottom());
                    digest.Add(pEvent->GetAccidentalWidth());
                    digest.Add(pEvent->GetVoicesWidth());
                    for (int v = 0; v < qm::CVerticalEventChunk::VOICE_COUNT; ++v) {
                        const qm::CDurationChunk* pVoice = pEvent->GetVoice(v);
                        digest.Add(pVoice ? pVoice->GetObjectId() : 0);
                        if (!pVoice)
                            continue;
                        digest.Add(pVoice->GetHorizontalShift());
                        digest.Add(pVoice->GetWidth());
                        digest.Add(pVoice->GetStartTime());
                        digest.Add(pVoice->GetGraceShare());
                        if (const qm::CStemChunk* pStem = pVoice->AsStem())
                            ZavCheckStem(digest, *pStem);
                    }
                }
            }
            for (const qm::CLongChunkData* pSpanner : pStaff->GetSpanners()) {
                digest.Add(pSpanner->GetObjectId());
                if (auto* pBeam = dynamic_cast<const qm::CBeamChunkData*>(pSpanner)) {
                    digest.Add(pBeam->GetTotalLength());
                    digest.Add(pBeam->GetEndDifference());
                    digest.Add(pBeam->GetFirstEnd());
                    digest.Add(pBeam->GetStartPitch());
                    digest.Add(pBeam->GetEndPitch());
                }
            }
        }
    }
    if (pObjects)
        *pObjects = nObjects;
    return digest.Hex();
}

class CZavCheckDocument : public qm::CStandaloneScoreDocument
{
public:
    void ReportFileProblem(qm::UINT /*nMessageId*/, qm::UINT /*nStyle*/) override { }
};

int ZavCheckFile(const char* pPath)
{
    QFile file(QString::fromLocal8Bit(pPath));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("%s unreadable\n", pPath);
        return 1;
    }
    const QByteArray data = file.readAll();
    qm::CZAVReader reader(qm::CString(pPath), nullptr);
    reader.LoadFromBytes(data.constData(), data.size());
    CZavCheckDocument document;
    auto pScore = std::make_unique<qm::CScore>();
    if (!pScore->Load(&document, reader)) {
        std::printf("%s refused\n", pPath);
        return 0;
    }
    document.SetScore(pScore.get());
    int nObjects = 0;
    const QByteArray hex = ZavCheckScore(*pScore, &nObjects);
    std::printf("%s %s %d\n", pPath, hex.constData(), nObjects);
    document.SetScore(nullptr);
    return 0;
}

// Saves a score built in code, loads the bytes and digests the loaded score.
void ZavCheckGenerated(const char* pName, qm::CScore& built)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(built);
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
    if (!pScore) {
        std::printf("%s refused\n", pName);
        return;
    }
    int nObjects = 0;
    const QByteArray hex = ZavCheckScore(*pScore, &nObjects);
    std::printf("%s %s %d\n", pName, hex.constData(), nObjects);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    if (argc == 2 && std::string(argv[1]) == "--generated") {
        {
            qm::CStandaloneScoreDocument document;
            auto pScore = qm::test::MakeFixtureScore(document);
            ZavCheckGenerated("fixture-score", *pScore);
        }
        for (bool bTriplets : { false, true }) {
            qm::CStandaloneScoreDocument document;
            auto pScore = qm::test::MakeLargeScore(document, 4, 200);
            qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
            for (int r = 0; r < manager.GetStaffCount(); ++r)
                qm::test::AddFixtureBeamGroups(*pScore, manager.GetStaff(r), 1 + r % 2, bTriplets);
            ZavCheckGenerated(bTriplets ? "beamed-triplets" : "beamed", *pScore);
        }
        return 0;
    }
    int nResult = 0;
    for (int i = 1; i < argc; ++i)
        nResult |= ZavCheckFile(argv[i]);
    return nResult;
}
