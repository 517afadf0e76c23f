#include "midi/ui/midisystemdialog.h"

#include "midi/model/midi.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midisystem.h"

#include "ui_midisystemdialog.h"

namespace qm {

CMidiSystemDialog::CMidiSystemDialog(CMidiSystem* pSystem, CWnd* pParentWnd)
    : CMidiTempoDialog(IDD, pParentWnd)
{
    if (pSystem) {
        ReadSignatures(*pSystem);
        // The tempo in effect at the system's start, else the document's current one.
        if (CMidi* pMidi = pSystem->GetMidi()) {
            const CMidiMetaEvent* pTempo = pMidi->FindTempoAt(pSystem->GetStartTime() + 1);
            if (!pTempo)
                pTempo = pMidi->GetTempoEvent();
            if (auto* pMidiTempo = dynamic_cast<const CMidiTempo*>(pTempo))
                m_nTempo = pMidiTempo->GetBpm();
        }
    }
    SetDeferredSelectAll(true);
    // An invalid text left in the field gives way to the stored tempo.
    SetTempoRestoredOnLeave(true);
    SetWidthPolicy(kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiSystemDialog>(this);
        ConnectTempoControls(pWindow);
        return pWindow;
    });
}

CMidiSystemDialog::~CMidiSystemDialog()
{
    DestroyOnDelete();
}

} // namespace qm
