#include "midi/ui/midifiledialog.h"

#include "framework/core/globals.h"
#include "framework/winapi/messagebox.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "midi/model/midi.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "resources/instrumentnaming.h"
#include "score/model/score.h"

#include "ui_midifiledialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

namespace qm {

namespace {

constexpr UINT kTempoEditId = 20959;
constexpr UINT kTimeBaseListId = 20948;
constexpr UINT kRangePromptId = 61714;
constexpr int kLargestNumerator = 32;
constexpr int kDenominators[] = { 1, 2, 4, 8, 16, 32, 64 };

// The whole number a text starts with, capped at the largest int; -1 when it starts otherwise.
long long LeadingNumber(const QString& text)
{
    long long value = -1;
    for (const QChar c : text) {
        if (!c.isDigit())
            break;
        value = std::min<long long>((value < 0 ? 0 : value * 10) + c.digitValue(), 0x7fffffff);
    }
    return value;
}

// The key in effect at the system for its first track, in track order, that has one.
const CMidiMetaKeySignature* FirstKeySignature(const CMidiSystem& system)
{
    for (int nSlot = 0; nSlot < system.GetSlotCount(); ++nSlot) {
        if (const CMidiMetaKeySignature* pKey = system.GetKeySignature(nSlot))
            return pKey;
    }
    return nullptr;
}

// A combo box selection: the entry with the text, none when no entry has it.
void SelectText(QComboBox* pList, const QString& text)
{
    pList->setCurrentIndex(pList->findText(text, Qt::MatchExactly));
}

} // namespace

CMidiFileDialog::CMidiFileDialog(CMidiPart* pPart, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    if (pMidi) {
        if (auto* pTempo = dynamic_cast<const CMidiTempo*>(pMidi->GetTempoEvent()))
            m_nTempo = pTempo->GetBpm();
        m_strTimeBase.Format("%d", pMidi->GetDivision());
        if (const CScore* pScore = pMidi->GetScore()) {
            const int nSystem = pScore->GetInstrumentTemplates().GetInstrumentScheme();
            m_nIdentificationSystem = nSystem >= 0 && nSystem < kIdentificationSystemCount ? nSystem : 0;
        }
    }
    if (const CMidiSystem* pSystem = pPart ? pPart->GetFirstSystem() : nullptr) {
        m_nNumerator = pSystem->GetNumerator();
        m_nDenominator = pSystem->GetDenominator();
        const CMidiMetaKeySignature* pKey = FirstKeySignature(*pSystem);
        m_nKeyIndex = 7 + (pKey ? pKey->GetKey() : 0);
        m_nMode = pKey && pKey->IsMinor() ? 1 : 0;
    }

    SetHeightPolicy(kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiFileDialog>(this);
        auto* pForm = pWindow->GetFormUi<Ui::CMidiFileDialog>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->lineEdit, kTempoEditId);
        SetControlId(pForm->comboBoxTimeBase, kTimeBaseListId);
        for (int i = 0; i < kIdentificationSystemCount; ++i)
            pForm->comboBoxIdSystem->addItem(QString::fromUtf8(GetSchemeName(i).GetString()));
        pForm->scrollBar->setSingleStep(1);
        pForm->scrollBar->setPageStep(10);
        pForm->lineEdit->installEventFilter(this);
        QObject::connect(pForm->lineEdit, &QLineEdit::textEdited, this,
            GuardedSlot("OnChangeTempo", [this] { OnChangeTempo(); }));
        QObject::connect(pForm->scrollBar, &QAbstractSlider::actionTriggered, this,
            GuardedSlot("OnHScroll", [this](int nAction) {
                QScrollBar* pBar = Form() ? Form()->scrollBar : nullptr;
                if (!pBar)
                    return;
                // The slider's actions in the order of the scroll codes.
                UINT nCode = 8;
                switch (nAction) {
                case QAbstractSlider::SliderSingleStepSub:
                    nCode = 0;
                    break;
                case QAbstractSlider::SliderSingleStepAdd:
                    nCode = 1;
                    break;
                case QAbstractSlider::SliderPageStepSub:
                    nCode = 2;
                    break;
                case QAbstractSlider::SliderPageStepAdd:
                    nCode = 3;
                    break;
                case QAbstractSlider::SliderMove:
                    nCode = 5;
                    break;
                case QAbstractSlider::SliderToMinimum:
                    nCode = 6;
                    break;
                case QAbstractSlider::SliderToMaximum:
                    nCode = 7;
                    break;
                default:
                    break;
                }
                OnHScroll(nCode, UINT(pBar->sliderPosition()), pBar);
            }));
        return pWindow;
    });
}

CMidiFileDialog::~CMidiFileDialog()
{
    DestroyOnDelete();
}

Ui::CMidiFileDialog* CMidiFileDialog::Form() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<Ui::CMidiFileDialog>() : nullptr;
}

BOOL CMidiFileDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    Ui::CMidiFileDialog* pForm = Form();
    if (!pForm)
        return TRUE;
    pForm->comboBoxTimeSignNum->clear();
    for (int n = 1; n <= kLargestNumerator; ++n)
        pForm->comboBoxTimeSignNum->addItem(QString::number(n));
    SelectText(pForm->comboBoxTimeSignNum, QString::number(m_nNumerator));
    pForm->comboBoxTimeSignDen->clear();
    for (const int nDenominator : kDenominators)
        pForm->comboBoxTimeSignDen->addItem(QString::number(nDenominator));
    SelectText(pForm->comboBoxTimeSignDen, QString::number(m_nDenominator));
    {
        CSignalBlocker blocker(pForm->scrollBar);
        pForm->scrollBar->setRange(kSliderMin, kSliderMax);
        pForm->scrollBar->setValue(m_nTempo);
    }
    m_editTempo.EmptyUndoBuffer();
    return TRUE;
}

void CMidiFileDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kTempoEditId), m_editTempo);
    Ui::CMidiFileDialog* pForm = Form();
    if (!pForm)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pForm->comboBoxKeySign->setCurrentIndex(m_nKeyIndex);
        pForm->comboBoxIdSystem->setCurrentIndex(m_nIdentificationSystem);
        pForm->comboBoxTimeBase->setCurrentText(QString::fromUtf8(m_strTimeBase.GetString()));
        if (m_nMode == 0 || m_nMode == 1)
            (m_nMode == 0 ? pForm->radioButtonMajor : pForm->radioButtonMinor)->setChecked(true);
        DDX_Text(pDX, int(kTempoEditId), m_nTempo);
        return;
    }
    m_nKeyIndex = pForm->comboBoxKeySign->currentIndex();
    m_nIdentificationSystem = pForm->comboBoxIdSystem->currentIndex();
    m_nMode = pForm->radioButtonMajor->isChecked() ? 0 : pForm->radioButtonMinor->isChecked() ? 1 : -1;
    const int nNumerator = pForm->comboBoxTimeSignNum->currentIndex();
    m_nNumerator = nNumerator >= 0 ? nNumerator + 1 : -1;
    const int nDenominator = pForm->comboBoxTimeSignDen->currentIndex();
    m_nDenominator = nDenominator >= 0 ? 1 << nDenominator : -1;
    DDX_Text(pDX, int(kTempoEditId), m_nTempo);
    m_nTempo = std::clamp(m_nTempo, int(kMinTempo), int(kMaxTempo));

    // The time base list is editable: only a whole number the document can take passes.
    const QString timeBase = pForm->comboBoxTimeBase->currentText().trimmed();
    m_strTimeBase = CString(timeBase.toUtf8().constData());
    pDX->m_idLastControl = kTimeBaseListId;
    pDX->m_pLastControl = pForm->comboBoxTimeBase;
    const long long nTimeBase = LeadingNumber(timeBase);
    if (nTimeBase < 1 || nTimeBase > CMidi::kMaxDivision
        || timeBase.size() != QString::number(nTimeBase).size())
        DDV_FailMinMax(pDX, 1, CMidi::kMaxDivision, "%d", kRangePromptId);
    m_nTimeBase = int(nTimeBase);
}

bool CMidiFileDialog::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    Ui::CMidiFileDialog* pForm = Form();
    if (pForm && pWatched == pForm->lineEdit) {
        if (pEvent->type() == QEvent::FocusIn)
            RunGuarded("OnSetFocusTempo", [this] { OnSetFocusTempo(); });
        else if (pEvent->type() == QEvent::FocusOut)
            RunGuarded("OnKillFocusTempo", [this] { OnKillFocusTempo(); });
    }
    return CDialog::eventFilter(pWatched, pEvent);
}

void CMidiFileDialog::UpdateTempo()
{
    m_nTempo = std::clamp(m_nTempo, int(kMinTempo), int(kMaxTempo));
    Ui::CMidiFileDialog* pForm = Form();
    if (!pForm)
        return;
    QScrollBar* pBar = pForm->scrollBar;
    CSignalBlocker blocker(pBar);
    if (m_nTempo < pBar->minimum())
        pBar->setRange(m_nTempo, std::max(pBar->maximum(), m_nTempo));
    else if (m_nTempo > pBar->maximum())
        pBar->setRange(pBar->minimum(), m_nTempo);
    pBar->setSliderPosition(m_nTempo);
    pBar->setValue(m_nTempo);
    CString text;
    text.Format("%d", m_nTempo);
    m_editTempo.SetWindowText(text);
    m_editTempo.EmptyUndoBuffer();
}

void CMidiFileDialog::OnHScroll(UINT nSBCode, UINT nPos, QAbstractSlider* pScrollBar)
{
    Ui::CMidiFileDialog* pForm = Form();
    if (!pForm || pScrollBar != pForm->scrollBar)
        return;
    const int nMin = pScrollBar->minimum();
    const int nMax = pScrollBar->maximum();
    int nTempo = m_nTempo;
    switch (nSBCode) {
    case 0:
        nTempo -= 1;
        break;
    case 1:
        nTempo += 1;
        break;
    case 2:
        nTempo -= 10;
        break;
    case 3:
        nTempo += 10;
        break;
    case 4:
    case 5:
        nTempo = int(nPos);
        break;
    case 6:
        nTempo = nMin;
        break;
    case 7:
        nTempo = nMax;
        break;
    default:
        return;
    }
    m_nTempo = std::clamp(nTempo, nMin, nMax);
    UpdateTempo();
}

void CMidiFileDialog::OnSetFocusTempo()
{
    m_editTempo.SetSel(0, -1);
}

void CMidiFileDialog::RejectTempoEdit()
{
    if (m_editTempo.CanUndo())
        m_editTempo.Undo();
    MessageBeep(0);
    m_editTempo.SetSel(0, -1);
}

void CMidiFileDialog::OnKillFocusTempo()
{
    CString text;
    m_editTempo.GetWindowText(text);
    const long long nValue = LeadingNumber(QString::fromUtf8(text.GetString()));
    if (nValue < 0) {
        RejectTempoEdit();
        return;
    }
    m_nTempo = int(std::min<long long>(nValue, kMaxTempo));
    UpdateTempo();
}

void CMidiFileDialog::OnChangeTempo()
{
    CString text;
    m_editTempo.GetWindowText(text);
    const QString tempo = QString::fromUtf8(text.GetString());
    if (tempo.isEmpty())
        return;
    const bool bDigits = std::all_of(tempo.begin(), tempo.end(), [](QChar c) { return c.isDigit(); });
    const bool bZeros = std::all_of(tempo.begin(), tempo.end(), [](QChar c) { return c == '0'; });
    if (bDigits && !bZeros) {
        m_editTempo.EmptyUndoBuffer();
        return;
    }
    RejectTempoEdit();
    m_editTempo.EmptyUndoBuffer();
}

} // namespace qm
