/*
 * Runs one configurable dialog, CDynaChunkPropDlg, for five families of score symbols and carries
 * the answer into the score. The openers share one path: check the symbol, fill the dialog with
 * range, values and defaults, run it, then write program-wide defaults and change either this
 * symbol or, with "apply to all", its whole type through the score. Symbol changes go through the
 * caller's transaction inside an edit group, while the defaults go straight to the settings. The
 * answer is false when the symbol is refused or the user cancels, otherwise true.
 */
#include "dialogs/rangepropertyopeners.h"

#include "dialogs/dynachunkpropdlg.h"
#include "dialogs/symbolpropertyopeners.h"
#include "editing/edittransaction.h"
#include "score/model/longchunkend.h"
#include "score/model/score.h"
#include "score/model/simplemeasurechunk.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/endedspanner.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace qm {

namespace {

Q_LOGGING_CATEGORY(lcRangeProperties, "qm.dialogs.range")

CString RangeTr(const char* lpszText)
{
    return CString(QCoreApplication::translate("CDynaChunkPropDlg", lpszText));
}

// The flag selects one of two kinds of setting. An id has to be written with the same flag that
// SpannerSetting reads it with, as the openers below do; without a settings object the value is
// dropped.
void SetRangeSetting(DWORD nId, bool bHidden, int nValue)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (!pSettings)
        return;
    if (bHidden)
        pSettings->SetHiddenInt(nId, nValue);
    else
        pSettings->SetDialogInt(nId, nValue);
}

// A pair of program-wide defaults and their factory values.
struct TRangeDefaults
{
    // The table and the hairpin code fill these fields by position, so their order matters: {
    // 1028, 70, 1029, 130, false } means start id 1028 with factory value 70 and end id 1029 with
    // 130.
    DWORD nStartId;
    int nFactoryStart;
    DWORD nEndId;
    int nFactoryEnd;
    bool bHidden;

    // Gives the dialog both the stored defaults and the factory values. The symbol's own numbers,
    // m_nStart and m_nEnd, are the opener's task.
    void Fill(CDynaChunkPropDlg& dialog) const
    {
        dialog.m_nDefaultStart = SpannerSetting(nStartId, bHidden, nFactoryStart);
        dialog.m_nDefaultEnd = SpannerSetting(nEndId, bHidden, nFactoryEnd);
        dialog.m_nResetStart = nFactoryStart;
        dialog.m_nResetEnd = nFactoryEnd;
    }
    // Factory values after "Reset Defaults", then the shown ones with the future-files box.
    void Store(const CDynaChunkPropDlg& dialog) const
    {
        // Both flags can be set at once. The second block writes the same ids later, so the shown
        // values then win over the factory ones.
        if (dialog.m_bResetPressed) {
            SetRangeSetting(nStartId, bHidden, nFactoryStart);
            SetRangeSetting(nEndId, bHidden, nFactoryEnd);
        }
        if (dialog.m_bFutureFiles) {
            SetRangeSetting(nStartId, bHidden, dialog.m_nStart);
            SetRangeSetting(nEndId, bHidden, dialog.m_nEnd);
        }
    }
};

// The one-row form of the symbols with a single value: the end row only, "apply to all" checked.
void SetUpSingleValue(CDynaChunkPropDlg& dialog, const char* lpszTitle, const char* lpszApplyAll,
    const char* lpszLabel, int nMin, int nMax, int nValue)
{
    dialog.m_strTitle = RangeTr(lpszTitle);
    dialog.m_strApplyAllText = RangeTr(lpszApplyAll);
    // Checked from the start, so an OK that leaves the box alone takes the opener's score-wide
    // branch.
    dialog.m_bApplyAll = true;
    dialog.m_strEndLabel = RangeTr(lpszLabel);
    dialog.m_nMin = nMin;
    dialog.m_nMax = nMax;
    // The hidden start row gets the same number as the visible one; the openers that use this form
    // read back only m_nEnd.
    dialog.m_nStart = dialog.m_nEnd = nValue;
    dialog.m_bHideStart = true;
}

} // namespace

bool OpenCrescendoProperties(
    CRelativeDynamicChunkData* pData, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pData)
        return false;
    // One opener serves two classes: a CCrescendoChunkData gets the crescendo texts and an
    // editable uncommon name, and other data is treated as a hairpin.
    const bool bMark = dynamic_cast<CCrescendoChunkData*>(pData) != nullptr;
    const int nKind = pData->GetKind();
    // Everything below knows only growing and not growing, so another kind is logged and turned
    // away before a dialog appears.
    if (nKind != CDynamicCommonChunkData::KIND_CRESCENDO
        && nKind != CDynamicCommonChunkData::KIND_DECRESCENDO) {
        qCWarning(lcRangeProperties) << (bMark ? "Wrong crescendo subtype" : "Wrong hairpin subtype")
                                     << nKind;
        return false;
    }
    const bool bGrowing = nKind == CDynamicCommonChunkData::KIND_CRESCENDO;
    CDynaChunkPropDlg dialog(pParent);
    if (bMark) {
        dialog.m_strTitle = RangeTr(bGrowing ? "Crescendo Properties" : "Decrescendo Properties");
        dialog.m_strApplyAllText = RangeTr(bGrowing ? "Apply this velocity range to all crescendos?"
                                                    : "Apply this velocity range to all decrescendos?");
        dialog.m_bShowUncommonName = true;
        dialog.m_strUncommonName = pData->GetUncommonName();
    } else {
        dialog.m_strTitle = RangeTr("Hairpin Properties");
        dialog.m_strApplyAllText = RangeTr("Apply this velocity range to all Hairpins?");
    }
    dialog.m_strStartLabel = RangeTr("Start:");
    dialog.m_strEndLabel = RangeTr("Ending:");
    dialog.m_nMin = 10;
    dialog.m_nMax = 200;
    // The symbol counts in thousandths and the dialog in percent: 700 is shown as 70 and goes back
    // as 70 * 10.
    dialog.m_nStart = pData->GetBeginPermill() / 10;
    dialog.m_nEnd = pData->GetEndPermill() / 10;
    // Exactly one of the two order rules is on, chosen by the direction.
    dialog.m_bEndNotBelowStart = bGrowing;
    dialog.m_bEndNotAboveStart = !bGrowing;
    dialog.m_bShowPercent = true;
    // The factory values mirror each other, 70 to 130 and 130 to 70. The ids do not follow one
    // pattern: the falling pair starts at 1024 and ends at 1023, so an end id cannot be computed
    // from its start id.
    const TRangeDefaults defaults = bGrowing ? TRangeDefaults { 1028, 70, 1029, 130, false }
                                             : TRangeDefaults { 1024, 130, 1023, 70, false };
    defaults.Fill(dialog);
    // Leaving before Store means that a reset pressed before Cancel is not written here.
    if (dialog.DoModal() == IDCANCEL)
        return false;
    defaults.Store(dialog);
    const int nBegin = dialog.m_nStart * 10;
    const int nEnd = dialog.m_nEnd * 10;
    // Opened only after the dialog is accepted, so a cancelled one adds no group. The object lives
    // until the return and so spans the name, the symbol and its twin.
    CEditGroup group(pTransaction, IDS_DYNAMICS_PROPERTIES);
    // The name belongs to this one symbol and is set even with "apply to all"; the score-wide
    // calls take only values and kind.
    if (bMark)
        pData->SetUncommonName(pTransaction, dialog.m_strUncommonName);
    if (!dialog.m_bApplyAll) {
        pData->ChangeBeginEnd(pTransaction, nBegin, nEnd);
        // Unless the score limits dynamics to the active staff, the linked line gets the same
        // values. A missing score counts as no limit.
        if (!(pScore && pScore->DynamicsOnActiveStaffOnly())) {
            // The link is found from this line's start end, and the twin's data is the partner of
            // the end that comes back. If either cast fails, only this symbol changes.
            auto* pTwin
                = dynamic_cast<CLongChunkEnd*>(CSimpleMeasureChunk::FindLinkedDynamic(pData->GetStartEnd()));
            if (auto* pTwinData
                = dynamic_cast<CRelativeDynamicChunkData*>(pTwin ? pTwin->GetPartner() : nullptr))
                pTwinData->ChangeBeginEnd(pTransaction, nBegin, nEnd);
        }
        return true;
    }
    // nKind goes along because both calls serve the growing and the falling kind.
    if (pScore && bMark)
        pScore->SetCrescendoProperties(pTransaction, nBegin, nEnd, nKind);
    else if (pScore)
        pScore->SetHairpinProperties(pTransaction, nBegin, nEnd, nKind);
    return true;
}

bool OpenAccelerandoProperties(
    CAccelerandoChunkData* pData, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pData)
        return false;
    // Per kind: title, range, order and the defaults with their factory values.
    static const struct
    {
        // The ranges meet at 100 percent: accelerando may go from 100 to 400, the slowing kinds
        // from 15 to 100. Each factory pair therefore starts at 100 and moves away from it, for
        // instance to 150 or 35. The one order flag also yields its opposite by negation further
        // down.
        int nKind;
        const char* lpszTitle;
        int nMin;
        int nMax;
        bool bEndNotBelowStart;
        TRangeDefaults defaults;
    } kinds[] = {
        { CAccelerandoChunkData::KIND_ACCELERANDO, "Accelerando Properties", 100, 400, true,
            { 1047, 100, 1048, 150, true } },
        { CAccelerandoChunkData::KIND_DECELERATION, "Descelerando Properties", 15, 100, false,
            { 1049, 100, 1050, 35, true } },
        { CAccelerandoChunkData::KIND_RITENUTO, "Ritenuto Properties", 15, 100, false,
            { 1051, 100, 1052, 50, true } },
    };
    const auto* pKind = std::find_if(
        std::begin(kinds), std::end(kinds), [&](const auto& kind) { return kind.nKind == pData->GetKind(); });
    // A kind without a row in the table has no range or defaults, so no dialog opens.
    if (pKind == std::end(kinds))
        return false;
    const TRangeDefaults& defaults = pKind->defaults;
    CDynaChunkPropDlg dialog(pParent);
    dialog.m_strTitle = RangeTr(pKind->lpszTitle);
    dialog.m_nMin = pKind->nMin;
    dialog.m_nMax = pKind->nMax;
    dialog.m_bEndNotBelowStart = pKind->bEndNotBelowStart;
    dialog.m_bEndNotAboveStart = !pKind->bEndNotBelowStart;
    dialog.m_strApplyAllText = RangeTr("Apply this tempo range to all tempo markings of this type? ");
    dialog.m_strStartLabel = RangeTr("Start:");
    dialog.m_strEndLabel = RangeTr("Ending:");
    // These values are already in the dialog's unit; the factor of 10 used for the dynamics does
    // not apply.
    dialog.m_nStart = pData->GetBegin();
    dialog.m_nEnd = pData->GetEnd();
    dialog.m_bShowUncommonName = true;
    dialog.m_bShowPercent = true;
    dialog.m_strUncommonName = pData->GetUncommonName();
    defaults.Fill(dialog);
    if (dialog.DoModal() == IDCANCEL)
        return false;
    defaults.Store(dialog);
    CEditGroup group(pTransaction, IDS_ACCELERANDO_PROPERTIES);
    pData->SetUncommonName(pTransaction, dialog.m_strUncommonName);
    if (!dialog.m_bApplyAll) {
        pData->ChangeBeginEnd(pTransaction, dialog.m_nStart, dialog.m_nEnd);
        return true;
    }
    if (pScore)
        pScore->SetAccelerandoProperties(pTransaction, dialog.m_nStart, dialog.m_nEnd, pData->GetKind());
    return true;
}

bool OpenDynamicMarkProperties(
    CDynaSymbolChunk* pMark, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pMark)
        return false;
    const int nLevel = pMark->GetKind();
    // A mark with an unknown level can still be edited, but it has no setting of its own: the
    // dialog is offered 85 as default and nothing is stored afterwards. For known levels the id is
    // 1031 plus the level, so level 3 uses 1034.
    const bool bKnownLevel = nLevel >= 0 && nLevel <= CDynaSymbolChunk::MAX_KIND;
    CDynaChunkPropDlg dialog(pParent);
    SetUpSingleValue(dialog, "Dynamic Marking Properties",
        "Apply this volume to all dynamic markings of this type?", "Volume", 10, 127,
        pMark->GetSymbolValue());
    dialog.m_bShowUncommonName = true;
    dialog.m_strUncommonName = pMark->GetUncommonName();
    const int nFactory = DefaultDynamicVelocity(nLevel);
    dialog.m_nDefaultStart = dialog.m_nDefaultEnd
        = bKnownLevel ? SpannerSetting(1031 + nLevel, false, nFactory) : 85;
    dialog.m_nResetStart = dialog.m_nResetEnd = nFactory;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    CEditGroup group(pTransaction, IDS_DYNAMIC_SYMBOL_PROPERTIES);
    pMark->SetUncommonName(pTransaction, dialog.m_strUncommonName);
    if (bKnownLevel) {
        // There is one id to write, so the shown value takes precedence and a reset counts only
        // without the future-files box.
        if (dialog.m_bFutureFiles)
            SetRangeSetting(1031 + nLevel, false, dialog.m_nEnd);
        else if (dialog.m_bResetPressed)
            SetRangeSetting(1031 + nLevel, false, nFactory);
    }
    if (!dialog.m_bApplyAll) {
        pMark->ChangeVolume(pTransaction, dialog.m_nEnd);
        // The same staff rule as for the hairpins, but here the search starts from the mark itself
        // and gives the twin directly.
        if (!(pScore && pScore->DynamicsOnActiveStaffOnly()))
            if (auto* pTwin
                = dynamic_cast<CDynaSymbolChunk*>(CSimpleMeasureChunk::FindLinkedDynamicSymbol(pMark)))
                pTwin->ChangeVolume(pTransaction, dialog.m_nEnd);
        return true;
    }
    if (pScore)
        pScore->SetDynamicSymbolProperties(pTransaction, dialog.m_nEnd, nLevel);
    return true;
}

bool OpenSlurProperties(CSlurChunkData* pSlur, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pSlur)
        return false;
    constexpr DWORD kSlurDefault = 1027;
    // One setting holds both parts of the slur default: the low seven bits are the percentage and
    // 0x80 means "none". 25 with "none" is stored as 0x99, or 153, and is taken apart again into
    // 25 and the flag below.
    constexpr int kNoneBit = 0x80;
    CDynaChunkPropDlg dialog(pParent);
    SetUpSingleValue(dialog, "Slur Properties", "Apply extended duration (legato) to all slurs?",
        "Extend duration:", 10, 50, pSlur->GetExtendDuration());
    dialog.m_bNone = pSlur->IsExtendMarked();
    dialog.m_bHideNone = false;
    dialog.m_bShowPercent = true;
    const int nDefault = SpannerSetting(kSlurDefault, true, 25);
    dialog.m_nDefaultStart = dialog.m_nDefaultEnd = nDefault & 0x7F;
    dialog.m_bDefaultNone = (nDefault & kNoneBit) != 0;
    dialog.m_nResetStart = dialog.m_nResetEnd = 25;
    dialog.m_bResetNone = false;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    // The plain 25 has no 0x80 bit, so a reset clears "none" as well. The future-files write comes
    // second and wins when both apply.
    if (dialog.m_bResetPressed)
        SetRangeSetting(kSlurDefault, true, 25);
    if (dialog.m_bFutureFiles)
        SetRangeSetting(kSlurDefault, true, (dialog.m_nEnd & 0x7F) | (dialog.m_bNone ? kNoneBit : 0));
    const int nPercent = std::abs(dialog.m_nEnd);
    const bool bExtended = !dialog.m_bNone;
    CEditGroup group(pTransaction, IDS_SLUR_PROPERTIES);
    if (!dialog.m_bApplyAll) {
        pSlur->ChangeExtendDuration(pTransaction, nPercent, bExtended);
        return true;
    }
    if (pScore)
        pScore->SetSlurProperties(pTransaction, nPercent, bExtended ? 1 : 0);
    return true;
}

bool OpenTempoWordProperties(
    CTempoSymbolChunk* pMark, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pMark)
        return false;
    const int nWord = pMark->GetKind();
    const int nScoreTempo = pScore ? pScore->GetDefaultQuarterTempo() : 120;
    CDynaChunkPropDlg dialog(pParent);
    // 0 means that the mark has no tempo of its own. The dialog then shows the score's tempo with
    // the "Back to default" choice set.
    const int nOwn = pMark->GetSymbolValue();
    SetUpSingleValue(dialog, "Tempo Marking Properties",
        "Apply this tempo setting to all tempo markings of this type? ", "Tempo:", 20, 400,
        nOwn != 0 ? nOwn : nScoreTempo);
    dialog.m_bNone = nOwn == 0;
    dialog.m_bHideNone = false;
    dialog.m_strNoneText = RangeTr("Back to default");
    dialog.m_bShowUncommonName = true;
    dialog.m_strUncommonName = pMark->GetUncommonName();
    // Words 1-8 keep their defaults in 1052 + word, word 9 ("a tempo") in 1067; 0 there means
    // the score's tempo.
    const DWORD nDefaultId = nWord >= 1 && nWord <= 8 ? DWORD(1052 + nWord) : nWord == 9 ? 1067 : 0;
    // The factory tempo rises by 30 per word: word 1 gives 30, word 4 gives 120 and word 8 gives
    // 240. A word outside 1 to 9 gets 120 and, having no id, never reaches the settings.
    const int nFactory = nWord >= 1 && nWord <= 8 ? 30 * nWord : nWord == 9 ? nScoreTempo : 120;
    if (nDefaultId != 0) {
        const int nDefault = SpannerSetting(nDefaultId, true, 0);
        dialog.m_nDefaultStart = dialog.m_nDefaultEnd = nDefault > 0 ? nDefault : nScoreTempo;
        dialog.m_bDefaultNone = nDefault <= 0;
    } else {
        dialog.m_nDefaultStart = dialog.m_nDefaultEnd = 120;
    }
    dialog.m_nResetStart = dialog.m_nResetEnd = nFactory;
    dialog.m_bResetNone = nWord == 9;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    CEditGroup group(pTransaction, IDS_TEMPO_PROPERTIES);
    pMark->SetUncommonName(pTransaction, dialog.m_strUncommonName);
    // "None" travels as 0 to the mark and to the setting alike, the same 0 that the code above
    // reads as the score's tempo.
    const int nTempo = dialog.m_bNone ? 0 : dialog.m_nEnd;
    if (nDefaultId != 0) {
        // Resetting word 9 stores 0, not nFactory: nFactory is this score's tempo, and storing it
        // would fix that number for other scores too.
        if (dialog.m_bFutureFiles)
            SetRangeSetting(nDefaultId, true, nTempo);
        else if (dialog.m_bResetPressed)
            SetRangeSetting(nDefaultId, true, nWord == 9 ? 0 : nFactory);
    }
    if (!dialog.m_bApplyAll) {
        pMark->SetTempo(pTransaction, nTempo);
        return true;
    }
    if (pScore)
        pScore->SetTempoProperties(pTransaction, nTempo, nWord);
    return true;
}

} // namespace qm
