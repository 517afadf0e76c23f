// New scores from the new-score settings, and part insertion and deletion as undo steps.
#include "score/model/score.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "framework/io/zavreader.h"
#include "layout/pagetemplate.h"
#include "layout/pagetemplatelist.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/textchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "scoresetup/newscoresettings.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// Creates scores and adds or removes parts. NewFromTemplate either loads a template file or, for
// the staff-list type, fills a layout and inserts a part built from it. InsertPart executes an
// operation that creates a minimal part, then CPart::Setup grows it through the same transaction:
// bar columns, staves, time signature, clefs and keys, page templates, line breaks. Setup relies
// on that order, since later steps walk the columns and staves made by earlier ones. Once the
// structure has changed, the score is reformatted and its change counter bumped.
constexpr UINT kIdsInsertPart = 44121;
constexpr UINT kIdsDeletePart = 44124;
// The score type whose part is built from its template's staff list instead of a template file.
constexpr int kStaffListType = 13;
// The piano entry of the built-in table.
constexpr int kPianoType = 1;
// Bar-column parameters of a new part: the first line's indent and every bar's top offset.
constexpr int kFirstBarIndent = 6705;
constexpr int kBarTopOffset = -4572;

// Tenths of a point in page units (127 units make a point).
int TenthsToUnits(double tenths)
{
    // The cast truncates toward zero: 10 tenths give 127 units, 5 tenths give 63 rather than 63.5.
    return int(tenths * 127.0 / 10.0);
}

// The templates chosen by the staff count when the last (custom) entry or beyond is asked for.
const char* TemplateForStaffCount(int nStaves)
{
    // A count outside 1 to 4 gives nullptr, and NewFromTemplate then keeps the score type it was
    // asked for.
    switch (nStaves) {
    case 1:
        return "IDR_ST_SYSTEM_SOLO_PART";
    case 2:
        return "IDR_ST_SYSTEM_PIANO";
    case 3:
        return "IDR_ST_SYSTEM_VOCAL_PIANO";
    case 4:
        return "IDR_ST_SYSTEM_QUARTET";
    default:
        return nullptr;
    }
}

int PageKindOf(const CPageTemplate& pageTemplate)
{
    return pageTemplate.GetPaperKind() == PAPER_A4 ? 1 : 0;
}

} // namespace

// Settings and layout come in by value because both are rewritten along the way; the caller's
// copies stay as they were. The owner is set before the first check, so it remains set even when
// the result is false.
bool CScore::NewFromTemplate(IScoreDocument* pDocument, const CPageTemplate& pageTemplate,
    CNewScoreSettings settings, TNewScoreLayout layout, const CPageTemplateList& pageTemplates,
    const CSystemTemplateList& templates)
{
    SetOwner(pDocument);
    // With a table of 20 entries, a scoreType of 19 or more and a staff count of 2 is replaced by
    // the index of IDR_ST_SYSTEM_PIANO.
    if (settings.scoreType >= templates.GetCount() - 1) {
        if (const char* pszName = TemplateForStaffCount(layout.staffCount))
            settings.scoreType = templates.FindByName(pszName);
    }
    // Read only after the replacement above, since every later branch depends on the final type.
    const int nType = settings.scoreType;
    const TSystemTemplate* pTemplate = templates.Get(nType);
    if (!pTemplate)
        return false;
    if (nType != kStaffListType) {
        // The user-defined entry names no file.
        if (pTemplate->file == CSystemTemplateList::NO_TEMPLATE_FILE)
            return false;
        EnsureScoreSetupResources();
        CZAVReader reader(CString(CSystemTemplateList::TEMPLATE_FOLDER) + pTemplate->file, GetDocument());
        // Load runs only if the file could be read; either failure ends the creation here, before
        // title, tempo and numbering are set.
        if (!reader.LoadFile() || !Load(pDocument, reader))
            return false;
        // The drum template gets a help text in its score. The text needs an object id, so without
        // an id counter it is left out.
        if (pTemplate->name == CSystemTemplateList::DRUM_TEMPLATE && GetIdCounter())
            AddDrumStyleInstructions(NextObjectId(*GetIdCounter()));
    }
    m_instrumentTemplates.ReloadDefaults();
    for (CPart* pPart : m_parts) {
        CSystemManager* pManager = pPart->GetSystemManager();
        // A part without a manager is passed over by the loop condition. The null argument means
        // these track names are synchronised outside any transaction, unlike in CPart::Setup.
        for (int nStaff = 0; pManager && nStaff < pManager->GetStaffCount(); ++nStaff)
            pManager->GetStaff(nStaff)->SyncTrackName(nullptr);
    }
    if (nType == kStaffListType) {
        // The layout has to be filled first, as the loop below reads its staff count, clefs and
        // keys.
        FillStaffListFromTemplate(layout, templates, nType, PageKindOf(pageTemplate));
        // Comes before the copying, because a reset afterwards would discard the values just taken
        // from the layout.
        settings.ResetStaffValues();
        // Copies no more than MAX_STAVES entries, the limit of the settings' arrays, even if the
        // layout lists more staves.
        for (int i = 0; i < std::min(int(layout.staffCount), CNewScoreSettings::MAX_STAVES); ++i) {
            settings.staffClefs[i] = layout.staves[i].clef;
            settings.staffKeys[i] = layout.staves[i].keySignature;
        }
        // The staff list decides the staves of the part built from it.
        settings.stavesPerSystem = layout.staffCount;
    }
    m_strTitle = settings.title;
    m_strComposer = settings.composer;
    if (nType == kStaffListType) {
        // The transaction lives only inside this block, so it has ended before the tempo,
        // numbering and formatting below.
        CEditTransaction transaction(pDocument, GetIdCounter());
        InsertPartFromSettings(0, &transaction, pageTemplate, settings, layout, pageTemplates);
    }
    SetDefaultTempo(settings.tempoBeatValue, settings.tempoBeatDots, settings.tempoBpm);
    NumberParts();
    Reformat(nullptr);
    BumpChangeCounter();
    if (nType != kStaffListType) {
        // The settings' page templates replace the template file's (not an undo step: the score
        // is new).
        for (CPart* pPart : m_parts)
            pPart->GetPageTemplates() = pageTemplates;
        // Formats again because the first pass used the page templates that came with the file,
        // not the ones just assigned.
        Reformat(nullptr);
        BumpChangeCounter();
    }
    return true;
}

bool CScore::BuildFromSystemTemplate(IScoreDocument* pDocument, const CPageTemplate& pageTemplate,
    const CNewScoreSettings& settings, const TNewScoreLayout& layout, const CPageTemplateList& pageTemplates,
    const CSystemTemplateList& templates)
{
    // Passing the const references on makes the copies that NewFromTemplate is free to change.
    return NewFromTemplate(pDocument, pageTemplate, settings, layout, pageTemplates, templates);
}

// Returns the new part, or nullptr if the insertion failed, in which case nothing is reformatted.
// A null pTransaction is allowed: a transaction local to this call then takes its place.
CPart* CScore::InsertPart(int nIndex, CEditTransaction* pTransaction, const CPageTemplate& pageTemplate,
    const CNewScoreSettings& settings, const TNewScoreLayout& layout, const CPageTemplateList& pageTemplates)
{
    CEditTransaction ownTransaction(GetOwner(), GetIdCounter());
    CEditTransaction& transaction = pTransaction ? *pTransaction : ownTransaction;
    TPartIds ids;
    ids.partId = transaction.NewObjectId();
    CPart* pPart = nullptr;
    {
        CEditGroup group(&transaction, kIdsInsertPart);
        // All ids are drawn before the operation is made, as it carries them for the part and its
        // first staff, system, measure and barlines.
        ids.staffId = transaction.NewObjectId();
        ids.systemId = transaction.NewObjectId();
        ids.measureId = transaction.NewObjectId();
        ids.startBarlineId = transaction.NewObjectId();
        ids.endBarlineId = transaction.NewObjectId();
        // Out-of-range positions are moved to the nearest end: with 3 parts, -1 becomes 0 and 99
        // becomes 3, which appends.
        const int nAt = std::clamp(nIndex, 0, GetPartCount());
        if (!transaction.Execute(std::make_unique<COpPartIns>(this, nAt, ids)))
            return nullptr;
        // Execute reports only success, so the new part is looked up by the id chosen for it.
        pPart = FindPart(ids.partId);
        if (pPart)
            pPart->Setup(this, &transaction, pageTemplate, settings, layout, pageTemplates);
    }
    Reformat(nullptr);
    BumpChangeCounter();
    return pPart;
}

bool CScore::DeletePart(CPart* pPart, CEditTransaction& transaction)
{
    // Refuses null and any part that is not in this score's list.
    if (!pPart || IndexOfPart(pPart) < 0)
        return false;
    bool bDeleted = false;
    {
        CEditGroup group(&transaction, kIdsDeletePart);
        bDeleted = pPart->Delete(transaction);
    }
    // Numbering and formatting follow even when the deletion returned false; pPart is not used
    // again after the Delete call.
    NumberParts();
    Reformat(nullptr);
    BumpChangeCounter();
    return bDeleted;
}

bool CPart::Delete(CEditTransaction& transaction)
{
    return DeletePartUndoable(transaction, this);
}

// Expects a part that already has its first system and first staff, since both loops below reuse
// those and insert only the rest. Without a score, manager or transaction it returns with the part
// unchanged.
void CPart::Setup(CScore* pScore, CEditTransaction* pTransaction, const CPageTemplate& /*pageTemplate*/,
    const CNewScoreSettings& settings, const TNewScoreLayout& layout, const CPageTemplateList& pageTemplates)
{
    if (!pScore || !m_pManager || !pTransaction)
        return;
    CEditTransaction& transaction = *pTransaction;
    // Uses the same step id as the group in InsertPart, inside which it is nested when called from
    // there.
    CEditGroup group(&transaction, kIdsInsertPart);
    ChangeParam(&transaction, 0, settings.showTitle);
    ChangeParam(&transaction, 1, settings.showComposer);
    ChangeName(&transaction, settings.partName);

    // Bar columns: the first exists; every further one goes in at index 1.
    const int nBars = std::max(settings.systems * settings.measuresPerSystem, 1);
    // The spacings are in tenths, as for the staves' own spacing: in units they give the range
    // the staff templates' bars hold.
    const int nBarSpacing
        = (TenthsToUnits(settings.systemSpacing) - TenthsToUnits(settings.staffSpacing)) / 2;
    // 4 systems of 4 measures make 16 columns: the existing one and 15 inserted. Inserting at
    // index 1 keeps the original column first; the others get identical parameters, so their
    // reversed order of creation does not matter.
    for (int i = 0; i < nBars; ++i) {
        CSystem* pSystem = i == 0 ? m_pManager->GetFirstSystem()
                                  : m_pManager->InsertSystemUndoable(&transaction, 1, false);
        // A failed insertion ends the loop, and setup goes on with the columns made so far.
        if (!pSystem)
            break;
        pSystem->ChangeParam(&transaction, 1, i == 0 ? kFirstBarIndent : 0);
        pSystem->ChangeParam(&transaction, 3, kBarTopOffset);
        // Half the difference of the two spacings: 100 and 60 tenths become 1270 and 762 units,
        // giving 254.
        pSystem->ChangeParam(&transaction, 0, nBarSpacing);
    }

    // Staves: every one after the first goes in at the end as a main staff.
    const int nStaves = std::clamp(settings.stavesPerSystem, 1, TNewScoreLayout::STAFF_ENTRIES);
    // The clamped count keeps j within layout.staves, and appending at the end keeps staff order
    // equal to entry order.
    for (int j = 0; j < nStaves; ++j) {
        CStaff* pStaff = j == 0
            ? m_pManager->GetStaff(0)
            : m_pManager->InsertStaffUndoable(&transaction, CStaff::KIND_MAIN, m_pManager->GetStaffCount());
        if (!pStaff)
            break;
        // Runs after the columns exist, so it reaches the staff's measures in all of them. The
        // false argument shows a hidden measure; visible ones get no operation.
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
            CMeasure* pMeasure = pStaff->GetMeasure(b);
            if (pMeasure && !pMeasure->IsVisible())
                transaction.Execute(std::make_unique<COpHideMeasure>(pMeasure, false));
        }
        const TNewScoreLayoutStaff& entry = layout.staves[std::size_t(j)];
        // Bracketing and instrument template are changed only where they differ, which keeps empty
        // changes out of the step.
        if (pStaff->GetGroupFlags() != entry.bracketFlags)
            transaction.Execute(std::make_unique<COpStaffBracketing>(pStaff, DWORD(entry.bracketFlags)));
        if (pStaff->GetInstrumentTemplate() != entry.instrumentIndex)
            transaction.Execute(std::make_unique<COpStaffTemplate>(pStaff, int(entry.instrumentIndex)));
        // As a template change does: the staff's track name, before its clef.
        pStaff->SyncTrackName(&transaction);
    }

    // A 4/4 time signature on the first bar column.
    if (CSystem* pFirst = m_pManager->GetFirstSystem()) {
        // The insertion takes no time value, so the new signature is read back and set by a second
        // operation; if none is found, that change is skipped.
        transaction.Execute(std::make_unique<COpTimeSignatureIns>(pFirst, transaction.NewObjectId()));
        if (CTimeSignatureChunk* pTime = pFirst->GetTimeSignature())
            transaction.Execute(std::make_unique<COpTimeSignatureChg>(pTime, 4, 4, true));
    }
    SetupClefsAndKeys(pScore, settings, &transaction);

    // While recording, the page templates go in through an operation so the transaction knows of
    // the change; otherwise they are assigned directly.
    if (transaction.IsRecording())
        transaction.Execute(std::make_unique<COpPartPageTemplates>(this, pageTemplates));
    else
        m_pageTemplates = pageTemplates;
    BreakIntoLines();
    // Follows the line breaking and covers all columns, from 0 to the last index.
    SetBarsPerLine(&transaction, 0, m_pManager->GetSystemCount() - 1, settings.measuresPerSystem);
    // A piano part pans its hands as the piano template does: upper staff right, lower left.
    if (settings.scoreType == kPianoType && m_pManager->GetMainStaffCount() == 2)
        CSystemManager::SetPianoPanning(
            &transaction, m_pManager->GetMainStaff(0), m_pManager->GetMainStaff(1));
}

void CPart::SetupClefsAndKeys(
    CScore* /*pScore*/, const CNewScoreSettings& settings, CEditTransaction* pTransaction)
{
    if (!m_pManager || !pTransaction)
        return;
    CEditTransaction& transaction = *pTransaction;
    const bool bStaffListType = settings.scoreType == kStaffListType;
    // Half the staff spacing, handed over twice below: 60 tenths give 30, which is 381 units.
    const int nSpace = TenthsToUnits(settings.staffSpacing * 0.5);
    const int nLineDistance = TenthsToUnits(settings.lineSpacing);
    for (int k = 0; k < m_pManager->GetMainStaffCount(); ++k) {
        CStaff* pStaff = m_pManager->GetMainStaff(k);
        pStaff->SetMeasureLayout(&transaction, nSpace, nSpace, nLineDistance);
        CMeasure* pFirst = pStaff->GetMeasure(0);
        // With insertClefs off, the key signature and AfterLoad are skipped together with the
        // clef; the measure layout above has been applied by then.
        if (!pFirst || !settings.insertClefs)
            continue;
        const int nClefStaff = bStaffListType ? 1 : std::min(k, CNewScoreSettings::MAX_STAVES - 1);
        const DWORD clefId = transaction.NewObjectId();
        // Inserting and choosing the clef are two operations, because the insertion takes only a
        // position and an id. The clef is changed only if it can be read back at index 0.
        if (transaction.Execute(std::make_unique<COpClefIns>(pFirst, 0, clefId))) {
            if (CClefChunk* pClef = pFirst->GetClefAt(0))
                transaction.Execute(
                    std::make_unique<COpClefChg>(pClef, settings.staffClefs[std::size_t(nClefStaff)]));
        }
        if (!bStaffListType) {
            // The sign selects the kind and the absolute value the count: 2 gives two sharps, -3
            // three flats, and 0 is stored as zero flats. Staves beyond MAX_STAVES reuse the last
            // entry.
            const int nKey = settings.staffKeys[std::size_t(std::min(k, CNewScoreSettings::MAX_STAVES - 1))];
            if (transaction.Execute(
                    std::make_unique<COpKeySignatureIns>(pFirst, transaction.NewObjectId()))) {
                if (CKeySignatureChunk* pKey = pFirst->GetKeySignature())
                    transaction.Execute(std::make_unique<COpKeySignatureChg>(pKey, std::abs(nKey),
                        nKey > 0 ? CKeySignatureChunk::KIND_SHARPS : CKeySignatureChunk::KIND_FLATS, true));
            }
        }
        // Called after the insertions, so the staff already has its clef and key.
        pStaff->AfterLoad();
    }
}

// Writes the help text into the top measure of the first part, directly and without a transaction.
// It does nothing if there is no part or no such measure.
void CScore::AddDrumStyleInstructions(DWORD id)
{
    CPart* pPart = GetPartCount() > 0 ? GetPart(0) : nullptr;
    CMeasure* pMeasure = pPart ? pPart->GetSystemManager()->GetTopMeasure(true) : nullptr;
    if (!pMeasure)
        return;
    // The source text is also the lookup key for its translation, so rewording it detaches
    // existing translations; Qt then returns the English text.
    const QString text = QCoreApplication::translate("CScore",
        "To create a new drum accompaniment style:\n1) Build your new rhythmic pattern here (Pay attention "
        "to "
        "the time signature).\n2) Push \"Open Map\" to reassign drum sounds. Hit spacebar to test. Push "
        "\"Save "
        "Pattern\" when done.\n3) Give your new pattern a name in the \"Name\" field. Push \"Generate\" to "
        "save.\n\nYou will then be able to select it from the Automatic Drum Pattern Library.");
    // The lower limit of 1 keeps the division below from dividing by zero for an empty measure.
    const int nWidth = std::max(pMeasure->GetContentWidth(), 1);
    // Positions are fractions of the content width scaled by 32768. A content start of 1000 and a
    // width of 10000 give -5000 / 10000, so -16384.
    const int nPosition = int((-double(pMeasure->GetContentStart()) - 4000.0) / nWidth * 32768.0);
    CTextChunk* pText = CTextChunk::Insert(nullptr, pMeasure, nPosition, id);
    if (!pText)
        return;
    // The split keeps empty parts, so the blank line before the last sentence survives; the
    // English text yields six lines. There is always at least one element, which makes front()
    // valid.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Takes over the style of the inserted chunk, since SetData replaces its data as a whole.
    CTextData data(lines.front().toStdU32String(), pText->GetData().GetStyle());
    for (int i = 1; i < lines.size(); ++i)
        data.AppendLine(lines[i].toStdU32String());
    pText->SetData(data);
    pText->SetPitchDirect(0x8803800);
}

} // namespace qm
