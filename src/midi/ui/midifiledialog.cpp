/*
 * Seeds the dialog from the part's MIDI document in the constructor, then leaves building the form
 * to the registered factory. DoDataExchange carries the members into the two combo boxes and, when
 * saving, back again. Members whose part, document or score is absent keep their defaults, and the
 * time base number is set only by a save whose text was accepted.
 */
#include "midi/ui/midifiledialog.h"

#include "framework/windows/dataexchange.h"
#include "midi/model/midi.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "resources/instrumentnaming.h"
#include "score/model/score.h"

#include "ui_midifiledialog.h"

#include <QComboBox>

namespace qm {

namespace {

constexpr UINT kTimeBaseListId = 20948;
constexpr UINT kRangePromptId = 61714;

} // namespace

CMidiFileDialog::CMidiFileDialog(CMidiPart* pPart, CWnd* pParentWnd)
    : CMidiTempoDialog(IDD, pParentWnd)
{
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    if (pMidi) {
        if (auto* pTempo = dynamic_cast<const CMidiTempo*>(pMidi->GetTempoEvent()))
            m_nTempo = pTempo->GetBpm();
        m_strTimeBase.Format("%d", pMidi->GetDivision());
        if (const CScore* pScore = pMidi->GetScore()) {
            const int nSystem = pScore->GetInstrumentTemplates().GetInstrumentScheme();
            // The value becomes a combo box row, so a scheme outside 0 to 6 falls back to 0; a
            // stored 7, for example, selects the first row.
            m_nIdentificationSystem = nSystem >= 0 && nSystem < kIdentificationSystemCount ? nSystem : 0;
        }
    }
    if (const CMidiSystem* pSystem = pPart ? pPart->GetFirstSystem() : nullptr)
        ReadSignatures(*pSystem);

    SetHeightPolicy(kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiFileDialog>(this);
        if (auto* pForm = pWindow->GetFormUi<Ui::CMidiFileDialog>()) {
            SetControlId(pForm->comboBoxTimeBase, kTimeBaseListId);
            // Rows are added in scheme order, so a row's index is the scheme number;
            // DoDataExchange relies on that in both directions.
            for (int i = 0; i < kIdentificationSystemCount; ++i)
                pForm->comboBoxIdSystem->addItem(QString::fromUtf8(GetSchemeName(i).GetString()));
            ConnectTempoControls(pWindow);
        }
        return pWindow;
    });
}

CMidiFileDialog::~CMidiFileDialog()
{
    DestroyOnDelete();
}

void CMidiFileDialog::DoDataExchange(CDataExchange* pDX)
{
    CMidiTempoDialog::DoDataExchange(pDX);
    QComboBox* pTimeBase = List("comboBoxTimeBase");
    QComboBox* pSystems = List("comboBoxIdSystem");
    if (!pTimeBase || !pSystems)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pSystems->setCurrentIndex(m_nIdentificationSystem);
        pTimeBase->setCurrentText(QString::fromUtf8(m_strTimeBase.GetString()));
        return;
    }
    m_nIdentificationSystem = pSystems->currentIndex();

    // The time base list is editable: only a whole number the document can take passes.
    const QString timeBase = pTimeBase->currentText().trimmed();
    m_strTimeBase = CString(timeBase.toUtf8().constData());
    pDX->m_idLastControl = kTimeBaseListId;
    pDX->m_pLastControl = pTimeBase;
    const long long nTimeBase = LeadingWholeNumber(timeBase);
    // Comparing lengths rejects text with anything besides the plain digits: if 480 is read out of
    // "480x" or "0480", four characters stand against three digits and validation fails.
    if (nTimeBase < 1 || nTimeBase > CMidi::kMaxDivision
        || timeBase.size() != QString::number(nTimeBase).size())
        DDV_FailMinMax(pDX, 1, CMidi::kMaxDivision, "%d", kRangePromptId);
    m_nTimeBase = int(nTimeBase);
}

} // namespace qm
