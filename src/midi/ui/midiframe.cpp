#include "midi/ui/midiframe.h"

#include "framework/windows/checkedmessagebox.h"
#include "midi/model/midi.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4doc.h"

#include <QCoreApplication>

namespace qm {

IMPLEMENT_DYNCREATE(CMidiBaseFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiFrame, CMidiBaseFrame)
IMPLEMENT_DYNCREATE(CMidiKaraokeFrame, CMidiBaseFrame)

// --- CMidiBaseFrame --------------------------------------------------------------------------------

int CMidiBaseFrame::RunConversionHint(int nCheck)
{
    const auto tr = [](const char* text) {
        return CString(QCoreApplication::translate("CCheckedMessageBox", text).toUtf8().constData());
    };
    CCheckedMessageBox box;
    box.DoMessageBox(tr("Convert MIDI to ZAV information"),
        tr("Convert MIDI data to a Quavermont document.\nOr select EDIT > Convert MIDI to ZAV"),
        tr("Got it! Never show this dialog again"), 64, nCheck);
    return box.m_nCheck;
}

void CMidiBaseFrame::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CChildFrame::InitialUpdateFrame(pDoc, bMakeVisible);
    auto* pScoreDoc = dynamic_cast<CQuavermont4Doc*>(pDoc);
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (!pScoreDoc || !pScoreDoc->GetMidi() || pScoreDoc->GetScore() || !pSettings
        || !pSettings->GetHiddenBool(kMidiConversionHintProperty))
        return;
    const int nCheck = RunConversionHint(1);
    pSettings->SetHiddenBool(kMidiConversionHintProperty, nCheck == 0);
}

// --- CMidiKaraokeFrame -----------------------------------------------------------------------------

BOOL CMidiKaraokeFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMidiBaseFrame::PreCreateWindow(cs))
        return FALSE;
    if (CMDIFrameWnd* pMain = GetMainMDIFrame()) {
        const CRect area = pMain->GetMDIClientRect();
        cs.x = area.left;
        cs.y = area.top;
        cs.cx = area.Width();
        cs.cy = area.Height() / 3;
    }
    return TRUE;
}

} // namespace qm
