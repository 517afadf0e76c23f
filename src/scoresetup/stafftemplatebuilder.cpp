#include "scoresetup/stafftemplatebuilder.h"

#include "editing/edittransaction.h"
#include "framework/io/zavwriter.h"
#include "layout/pagetemplate.h"
#include "layout/pagetemplatelist.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "scoresetup/newscoresettings.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kPianoTemplate = 1;
// The ids of a template file start here (0 is the score's, 1 to 5 are never used).
constexpr DWORD kFirstTemplateId = 6;
// Every staff after the first moves the first staff id on by this many: the shipped files leave
// the room that building the staves took.
constexpr DWORD kStaffIdStride = 4;
// Stored bar offsets and widths of the shipped files: every bar's top offset, the piano's first
// bar's extra offset, and the line width the bars of a line share (the first bar of a line being
// wider by the room of its clef and key).
constexpr int kTemplateBarTopOffset = -4516;
constexpr int kPianoFirstBarParam4 = 6675;
constexpr int kTemplateLineWidth = 59238;
constexpr int kLineStartExtra = 854;
// The drum staff's voice mix.
constexpr int kDrumVolume = 100;
constexpr int kDrumPan = 64;

void SetStaffTablature(CStaff& staff, int nKind, int nLines)
{
    for (int b = 0; b < staff.GetMeasureCount(); ++b) {
        CMeasure* pMeasure = staff.GetMeasure(b);
        if (!pMeasure)
            continue;
        pMeasure->SetLineCount(nLines);
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (auto* pClef = dynamic_cast<CClefChunk*>(pChunk))
                pClef->SetKind(nKind);
        }
    }
}

class CTemplateNumbering
{
public:
    explicit CTemplateNumbering(CPart& part)
    {
        CSystemManager& manager = *part.GetSystemManager();
        part.SetObjectId(m_next++);
        m_next += kStaffIdStride * DWORD(std::max(manager.GetStaffCount() - 1, 0));
        for (int s = 0; s < manager.GetStaffCount(); ++s)
            manager.GetStaff(s)->SetObjectId(m_next++);
        if (CSystem* pFirst = manager.GetFirstSystem(); pFirst && pFirst->GetStartBarline())
            pFirst->GetStartBarline()->SetObjectId(m_next++);
        for (int b = 0; b < manager.GetSystemCount(); ++b)
            NumberSystem(*manager.GetSystem(b));
    }

private:
    void NumberSystem(CSystem& system)
    {
        system.SetObjectId(m_next++);
        for (int r = 0; r < system.GetMeasureCount(); ++r) {
            if (CMeasure* pMeasure = system.GetMeasure(r))
                NumberMeasure(*pMeasure);
        }
        if (system.HasOwnTimeSignature())
            system.GetTimeSignature()->SetObjectId(m_next++);
        if (system.GetEndBarline())
            system.GetEndBarline()->SetObjectId(m_next++);
    }
    // The first measures: the track name, the clef (and the piano's four pan controllers).
    void NumberMeasure(CMeasure& measure)
    {
        measure.SetObjectId(m_next++);
        for (CMeasureChunk* pChunk : measure.GetChunks())
            pChunk->SetObjectId(m_next++);
        if (measure.IsFirstUserOfKeySignature())
            measure.GetKeySignature()->SetObjectId(m_next++);
    }

    DWORD m_next = kFirstTemplateId;
};

} // namespace

std::vector<BYTE> BuildStaffTemplateFile(const CSystemTemplateList& templates, int nIndex)
{
    const TSystemTemplate* pTemplate = templates.Get(nIndex);
    if (!pTemplate || pTemplate->staffCount < 1 || pTemplate->file == CSystemTemplateList::NO_TEMPLATE_FILE)
        return {};
    CNewScoreSettings settings;
    TNewScoreLayout layout;
    ApplySystemTemplate(settings, layout, templates, nIndex, PAPER_LETTER);
    // Built as an ordinary score type: clefs and keys of each staff.
    settings.scoreType = 0;
    settings.title = CString();

    // A score without MIDI data writes every channel's program and bank as unset (0xFFFF), the
    // drum template's too: a filler value such as 0xCCCC there would reach the MIDI output as a
    // program of its own when a new drum score starts.
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    CEditTransaction transaction(&document, &document.GetObjectIdCounter());
    CPart* pPart = score.InsertPart(0, &transaction, CPageTemplate(), settings, layout, CPageTemplateList());
    if (!pPart)
        return {};
    CSystemManager& manager = *pPart->GetSystemManager();
    const bool bPiano = nIndex == kPianoTemplate;

    // Tablature: the single staff of a tablature template, or the last of two.
    if (pTemplate->isTablature)
        SetStaffTablature(*manager.GetStaff(manager.GetStaffCount() - 1), CClefChunk::KIND_TABLATURE, 6);
    for (int s = 0; s < manager.GetStaffCount(); ++s) {
        CStaff& staff = *manager.GetStaff(s);
        if (pTemplate->isPercussion)
            SetStaffTablature(staff, CClefChunk::KIND_PERCUSSION, 5);
        for (int v = 0; v < CStaff::VOICE_COUNT; ++v) {
            TStaffVoice voice = staff.GetVoice(v);
            if (bPiano) {
                voice.port = 1;
                voice.channel = BYTE(s * CStaff::VOICE_COUNT + v);
            } else if (pTemplate->isPercussion) {
                voice.nTransposition = 0;
                voice.program = 0;
                voice.bHasVolume = true;
                voice.volume = kDrumVolume;
                voice.bHasPan = true;
                voice.pan = kDrumPan;
            }
            staff.SetVoice(v, voice);
        }
    }
    const int nPerLine = std::max(pTemplate->measuresPerSystem, 1);
    const int nWidth = (kTemplateLineWidth - kLineStartExtra) / nPerLine;
    for (int b = 0; b < manager.GetSystemCount(); ++b) {
        CSystem& system = *manager.GetSystem(b);
        system.SetParam(3, kTemplateBarTopOffset);
        if (b == 0 && bPiano)
            system.SetParam(4, kPianoFirstBarParam4);
        system.SetWidth(nWidth + (b % nPerLine == 0 ? kLineStartExtra : 0));
    }
    if (bPiano)
        CSystemManager::SetPianoPanning(&transaction, manager.GetStaff(0), manager.GetStaff(1));
    CTemplateNumbering numbering(*pPart);

    CZAVWriter writer;
    score.SaveWithObjectIds(writer);
    if (writer.HasError())
        return {};
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

} // namespace qm
