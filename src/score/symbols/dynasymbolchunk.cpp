/*
 * Creates, stores, draws and edits single dynamic marks, and keeps the measures and events that
 * depend on a mark in step with it. The kind number indexes one table that supplies glyphs, width
 * and palette tool; the volume is a separate value that starts from the settings and can be
 * changed afterwards. Measures and events enter themselves in the mark's lists through the add and
 * remove methods. A volume change runs back through the measure lists to reapply dynamics, and
 * destruction runs through all the lists to break the links. Edits become operations while a
 * transaction records, and several of them act directly otherwise.
 */
#include "score/symbols/dynasymbolchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/endedspanner.h"
#include "score/symbols/palettemodes.h"
#include "settings/settingsregistration.h"

#include <algorithm>

namespace qm {

namespace {

// Undo group names.
constexpr UINT kDynaSymbolPropertiesGroup = 44109;
constexpr UINT kDynaSymbolDeleteGroup = 44040;

// The settings hold the value of a new mark of kind k under this id + k.
constexpr DWORD kFirstVolumeSetting = 1031;

} // namespace

const DWORD CDynaSymbolChunk::TAG = MakeZAVTag("dyns");

QM_REGISTER_SCORE_CLASSES(CDynaSymbolChunk)
{
    registry.Register(
        CDynaSymbolChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The creation value is the kind; the constructor clamps it, so a value outside the
            // table still makes a usable mark.
            return std::make_unique<CDynaSymbolChunk>(args.id, args.nValue);
        },
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD);
}

namespace {

struct TDynamicKind
{
    const char* pszGlyphs;
    int nWidth; // 0: keeps the width it has
    int nTool;
};

// Indexed by kind, so the order of the rows is fixed and a new kind needs both a row here and a
// higher MAX_KIND. Kinds with no tool of their own (0 to 2, 11 and 12) report 16513, the tool of
// kind 8.
const TDynamicKind kDynamicKinds[CDynaSymbolChunk::MAX_KIND + 1] = {
    { "", 0, 16513 },
    { "", 0, 16513 },
    { "", 0, 16513 },
    { "ppp", 3, 16508 },
    { "pp", 2, 16509 },
    { "p", 1, 16510 },
    { "mp", 3, 16511 },
    { "mf", 3, 16512 },
    { "f", 1, 16513 },
    { "ff", 2, 16514 },
    { "fff", 2, 16515 },
    { "sf", 0, 16513 },
    { "sfz", 0, 16513 },
    { "pppp", 4, 16554 },
    { "ffff", 3, 16555 },
    { "fp", 2, 16558 },
};

const TDynamicKind& DynamicKind(int nKind)
{
    return kDynamicKinds[std::clamp(nKind, 0, CDynaSymbolChunk::MAX_KIND)];
}

} // namespace

CDynaSymbolChunk::CDynaSymbolChunk(DWORD id, int nKind)
    : CSimpleMeasureChunk(TAG, id, 0x8800C00)
{
    SetKind(std::clamp(nKind, 0, MAX_KIND));
    // The kind must be set before this line because it selects both the setting and the fallback.
    // Kind 8 reads setting 1039, and a negative or unavailable setting gives the kind's default
    // volume.
    m_nLevel = SpannerSetting(kFirstVolumeSetting + DWORD(GetKind()), false, DefaultVolume(GetKind()));
    UpdateWidth();
}

CDynaSymbolChunk::~CDynaSymbolChunk()
{
    // The lists are copied and emptied before anyone is told, so a measure or event that calls
    // back to remove itself finds nothing to erase and cannot disturb the loops.
    std::vector<CMeasure*> users = m_startUsers;
    users.insert(users.end(), m_endUsers.begin(), m_endUsers.end());
    m_startUsers.clear();
    m_endUsers.clear();
    for (CMeasure* pMeasure : users)
        pMeasure->ForgetDynamic(this);
    const std::vector<CVerticalEventChunk*> events = m_events;
    m_events.clear();
    for (CVerticalEventChunk* pEvent : events) {
        // An event may already have moved on to another mark; its newer context must survive this
        // one's destruction.
        if (pEvent->GetDynamicContext() == this)
            pEvent->SetDynamicContext(nullptr);
    }
}

const char* CDynaSymbolChunk::GlyphText(int nKind)
{
    return DynamicKind(nKind).pszGlyphs;
}

int CDynaSymbolChunk::DefaultVolume(int nKind)
{
    return DefaultDynamicVelocity(std::clamp(nKind, 0, MAX_KIND));
}

void CDynaSymbolChunk::Read(CZAVReader& reader)
{
    // The order and sizes here must mirror WriteBody, or everything after the mark in the stream
    // is read from the wrong place.
    CSimpleMeasureChunk::Read(reader);
    m_nLevel = reader.ReadU16();
    reader.ReadCString(m_customText, ZAV_ENCODING_NATIVE);
}

void CDynaSymbolChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CSimpleMeasureChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nLevel), 2);
    writer.WriteCString(m_customText, ZAV_ENCODING_NATIVE);
}

void CDynaSymbolChunk::UpdateWidth()
{
    // A custom text wins over the kind: five characters give width 5 even on an "ff", whose own
    // width is 2.
    if (!m_customText.IsEmpty())
        SetWidth(m_customText.GetLength());
    else if (DynamicKind(GetKind()).nWidth != 0)
        SetWidth(DynamicKind(GetKind()).nWidth);
}

void CDynaSymbolChunk::SetSymbolValue(int nVolume)
{
    m_nLevel = nVolume;
    // Working on a copy keeps the loop valid should reapplying the dynamics change the lists. A
    // measure that both starts and ends under this mark is refreshed twice.
    std::vector<CMeasure*> users = m_startUsers;
    users.insert(users.end(), m_endUsers.begin(), m_endUsers.end());
    for (CMeasure* pMeasure : users)
        pMeasure->ApplyDynamics();
}

bool CDynaSymbolChunk::ChangeVolume(CEditTransaction* pTransaction, int nLevel)
{
    // Without a recording transaction the value is set at once and no undo step exists.
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetSymbolValue(nLevel);
        return true;
    }
    CEditGroup group(pTransaction, kDynaSymbolPropertiesGroup);
    return pTransaction->Execute(std::make_unique<COpDynamicsSymbolVolume>(this, nLevel));
}

CDynaSymbolChunk* CDynaSymbolChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nKind, int nPosition)
{
    if (!pTransaction)
        return nullptr;
    // The cast turns a failed insertion, or an object of another class, into null for the caller.
    return dynamic_cast<CDynaSymbolChunk*>(
        pTransaction->InsertSimpleMeasureChunk(pMeasure, TAG, nKind, nPosition));
}

void CDynaSymbolChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // Leaving here skips the pop at the end, which belongs to the colour pushed by a successful
    // call.
    if (!PushSymbolColour(painter, pDrawnObject, nFlags))
        return;
    if (!m_customText.IsEmpty())
        painter.DrawDynamicSymbolText(pDrawnObject->GetRefX(), GetPitch(), m_customText.GetString());
    else
        painter.DrawDynamicSymbol(pDrawnObject->GetRefX(), GetPitch(), GetKind(), GlyphText(GetKind()));
    painter.PopColors(1);
}

int CDynaSymbolChunk::GetToolId(int /*nPaletteState*/) const
{
    return DynamicKind(GetKind()).nTool;
}

bool CDynaSymbolChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (nOptions & TOOL_FORCE)
        return true;
    // The dynamics tools are not one unbroken range: the tools of kinds 13 to 15 lie outside 16508
    // to 16515 and are tested one by one.
    const bool bDynamicsTool
        = (nToolId >= 16508 && nToolId <= 16515) || nToolId == 16554 || nToolId == 16555 || nToolId == 16558;
    if ((modeFlags & (PALETTE_DELETE | PALETTE_INSERT)) && (nToolId == 0 || bDynamicsTool))
        return true;
    return (modeFlags & (PALETTE_SELECT | PALETTE_PROPERTIES)) != 0;
}

bool CDynaSymbolChunk::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction || !pTransaction->IsRecording())
        return CSimpleMeasureChunk::Delete(pTransaction);
    CEditGroup group(pTransaction, kDynaSymbolDeleteGroup);
    // Pitch and volume are passed their present values, so these calls alter nothing visible and
    // serve to put the values into the undo group. The deletion comes last, as the other
    // operations need the mark still in place.
    ChangePitch(pTransaction, GetPitch());
    ChangeVisibility(pTransaction, false);
    ChangeVolume(pTransaction, m_nLevel);
    SetUncommonName(pTransaction, CString());
    return pTransaction->Execute(std::make_unique<COpSimpleMeasureChunkDel>(this));
}

bool CDynaSymbolChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* /*pOptions*/, int nOffset)
{
    auto* pCopy = dynamic_cast<CDynaSymbolChunk*>(PasteSimpleCopy(pTarget, pTransaction, pasteMap, nOffset));
    if (!pCopy)
        return false;
    // The constructor gives a new mark the volume from the settings, so the source's own volume
    // and text have to be carried over explicitly.
    pCopy->SetUncommonName(pTransaction, m_customText);
    pCopy->ChangeVolume(pTransaction, m_nLevel);
    return true;
}

void CDynaSymbolChunk::AddEvent(CVerticalEventChunk* pEvent)
{
    if (std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
        m_events.push_back(pEvent);
}

void CDynaSymbolChunk::RemoveEvent(CVerticalEventChunk* pEvent)
{
    m_events.erase(std::remove(m_events.begin(), m_events.end(), pEvent), m_events.end());
}

void CDynaSymbolChunk::AddUser(CMeasure* pMeasure, bool bEndSide)
{
    // The two sides are independent lists, so one measure may stand in both. Within a side, null
    // and repeated measures are ignored and bar order is kept.
    std::vector<CMeasure*>& users = bEndSide ? m_endUsers : m_startUsers;
    if (pMeasure && std::find(users.begin(), users.end(), pMeasure) == users.end())
        InsertMeasureInBarOrder(users, pMeasure);
}

void CDynaSymbolChunk::RemoveUser(CMeasure* pMeasure, bool bEndSide)
{
    std::vector<CMeasure*>& users = bEndSide ? m_endUsers : m_startUsers;
    users.erase(std::remove(users.begin(), users.end(), pMeasure), users.end());
}

} // namespace qm
