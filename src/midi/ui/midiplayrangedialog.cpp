/*
 * Lets the user choose the first and last measure to play and whether to loop, in a window that
 * stays open beside the document. Fill loads the fields from the piece and ApplyRange writes them
 * back, converting between the measures shown, which count from 1, and the model's, which count
 * from 0. Play applies and keeps the window open, Close applies and shuts it, and Cancel sets the
 * whole piece without loop. The dialog lives on the heap and deletes itself in OnClose, while a
 * static pointer lets ShowFor reuse the one that is open.
 */
#include "midi/ui/midiplayrangedialog.h"

#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/qmqtspinbox.h"
#include "midi/model/midi.h"
#include "midi/ui/midiview.h"
#include "score/model/scoredocument.h"
#include "shell/quavermont4doc.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Set by the constructor and cleared by the destructor, so it is null whenever no dialog exists.
// ShowFor relies on this to tell whether its new dialog is still alive.
CMidiPlayRangeDialog* s_pOpen = nullptr;

// Makes the spin box's protected lineEdit public, since the form must give the inner edit field a
// control id of its own.
class CRangeSpinBox : public QMQtSpinBox
{
public:
    using QMQtSpinBox::lineEdit;
    using QMQtSpinBox::QMQtSpinBox;
};

struct CMidiPlayRangeForm
{
    CRangeSpinBox *scrollBar1, *scrollBar2;
    QToolButton *toolButton1, *toolButton2;
    QCheckBox* checkBox1;
    QPushButton *pushButtonPlay, *pushButton3, *pushButton4;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CMidiPlayRangeDialog"));
        pDialog->setWindowTitle(QStringLiteral("Set Playback Range"));
        pDialog->resize(419, 200);
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pGroup = new QGroupBox(pDialog);
        pGroup->setObjectName(QStringLiteral("static0"));
        auto* pRow = new QHBoxLayout(pGroup);
        const auto label = [pGroup, pRow](const char* pName, const char* pText) {
            auto* pLabel = new QLabel(QString::fromLatin1(pText), pGroup);
            pLabel->setObjectName(QString::fromLatin1(pName));
            pRow->addWidget(pLabel);
        };
        const auto spin = [pGroup, pRow](const char* pName, UINT nId, UINT nEditId) {
            auto* pSpin = new CRangeSpinBox(pGroup);
            pSpin->setObjectName(QString::fromLatin1(pName));
            // The widest range for now; Fill narrows it to the measures of the piece.
            pSpin->setRange(1, CMidiPlayRangeDialog::kMaxMeasure);
            CWnd::SetControlId(pSpin, nId);
            // The spin box and its edit field have separate ids. The data exchange and the two
            // jump buttons address the edit field.
            CWnd::SetControlId(pSpin->lineEdit(), nEditId, kind::Edit);
            pRow->addWidget(pSpin);
            return pSpin;
        };
        const auto tool = [pGroup, pRow](const char* pName, const char* pText, UINT nId) {
            auto* pButton = new QToolButton(pGroup);
            pButton->setObjectName(QString::fromLatin1(pName));
            pButton->setText(QString::fromLatin1(pText));
            CWnd::SetControlId(pButton, nId);
            pRow->addWidget(pButton);
            return pButton;
        };
        label("static1", "From");
        scrollBar1 = spin("scrollBar1", CMidiPlayRangeDialog::kFromSpin, CMidiPlayRangeDialog::kFromEdit);
        toolButton1 = tool("toolButton1", "|<", 1024);
        label("static2", "to");
        scrollBar2 = spin("scrollBar2", CMidiPlayRangeDialog::kToSpin, CMidiPlayRangeDialog::kToEdit);
        toolButton2 = tool("toolButton2", ">|", 1025);
        label("static3", "measure");
        pLayout->addWidget(pGroup);
        checkBox1 = new QCheckBox(QStringLiteral("Loop"), pDialog);
        checkBox1->setObjectName(QStringLiteral("checkBox1"));
        CWnd::SetControlId(checkBox1, CMidiPlayRangeDialog::kLoopBox, kind::CheckBox);
        pLayout->addWidget(checkBox1);
        auto* pButtons = new QHBoxLayout;
        const auto push = [pDialog, pButtons](const char* pName, const char* pText) {
            auto* pButton = new QPushButton(QString::fromLatin1(pText), pDialog);
            pButton->setObjectName(QString::fromLatin1(pName));
            // Push buttons in a Qt dialog are auto-default unless told otherwise, and a focused
            // one would then take Enter away from Play.
            pButton->setAutoDefault(false);
            pButtons->addWidget(pButton);
            return pButton;
        };
        pushButtonPlay = push("pushButtonPlay", "Play");
        // Enter in a field plays the range typed there.
        pushButtonPlay->setDefault(true);
        pushButton3 = push("pushButton3", "Close");
        pushButton4 = push("pushButton4", "Cancel");
        pLayout->addLayout(pButtons);
    }
};

} // namespace

CMidiPlayRangeDialog::CMidiPlayRangeDialog(CMidi* pMidi, CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_pMidi(pMidi)
{
    s_pOpen = this;
    // The window and its form are built by this factory. The connections use the dialog as their
    // context object, so Qt drops them when it is destroyed.
    RegisterUiFactory(this, [this] {
        CWnd* pParentWnd = ParentOrMainWnd(GetParent());
        auto* pWindow = new QMQtDialog(
            new QMQtDialogUIImpl<CMidiPlayRangeForm>, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, this);
        auto* pForm = pWindow->GetFormUi<CMidiPlayRangeForm>();
        QObject::connect(pForm->pushButtonPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
        QObject::connect(pForm->pushButton3, &QPushButton::clicked, this, [this] { OnCloseButton(); });
        QObject::connect(pForm->pushButton4, &QPushButton::clicked, this, [this] { OnCancelButton(); });
        QObject::connect(pForm->toolButton1, &QToolButton::clicked, this, [this] { OnFirstMeasure(); });
        QObject::connect(pForm->toolButton2, &QToolButton::clicked, this, [this] { OnLastMeasure(); });
        return pWindow;
    });
}

CMidiPlayRangeDialog::~CMidiPlayRangeDialog()
{
    if (s_pOpen == this)
        s_pOpen = nullptr;
    DestroyOnDelete();
}

CMidiPlayRangeDialog* CMidiPlayRangeDialog::GetOpen()
{
    return s_pOpen;
}

// An open dialog is switched to the given piece instead of opening a second one. With a null piece
// that switch closes it.
void CMidiPlayRangeDialog::ShowFor(CMidi* pMidi)
{
    if (s_pOpen) {
        s_pOpen->SetMidi(pMidi);
        return;
    }
    auto* pDialog = new CMidiPlayRangeDialog(pMidi);
    if (!pDialog->Create(IDD)) {
        delete pDialog;
        return;
    }
    // With a null piece, Fill closes and deletes the dialog during its creation, and the
    // destructor clears s_pOpen. Only the pointer's value is compared here, so a deleted dialog is
    // not touched.
    if (s_pOpen == pDialog)
        pDialog->ShowWindow(SW_SHOW);
}

// The order matters when reading from the window: From is read first and is then the lower limit
// for To. With 5 in From, a 3 in To is refused, and UpdateData reports the failure to ApplyRange.
void CMidiPlayRangeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kFromEdit, m_nFrom);
    DDV_MinMaxInt(pDX, m_nFrom, m_nFirst, m_nLast);
    DDX_Text(pDX, kToEdit, m_nTo);
    DDV_MinMaxInt(pDX, m_nTo, m_nFrom, m_nLast);
    DDX_Check(pDX, kLoopBox, m_nLoop);
}

BOOL CMidiPlayRangeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Changing a window flag hides a Qt widget, so the window appears only with the ShowWindow
    // call in ShowFor.
    GetSafeHwnd()->setWindowFlag(Qt::Tool, true);
    return Fill() ? TRUE : FALSE;
}

// Loads the fields from the piece. Without a piece it closes the dialog, which deletes this
// object, so neither Fill nor its callers may touch a member after a false result from that path.
bool CMidiPlayRangeDialog::Fill()
{
    if (!m_pMidi) {
        OnClose();
        return false;
    }
    m_nFirst = 1;
    // An empty piece still counts as one measure, which keeps the limits of the clamps below in
    // order.
    m_nLast = std::clamp(m_pMidi->GetMeasureCount(), 1, kMaxMeasure);
    const bool bWhole = m_pMidi->IsWholePiece();
    // A stored first measure of 4 is shown as 5. A range beyond the end of the piece is pulled
    // back to its last measure.
    m_nFrom = std::clamp(bWhole ? 1 : m_pMidi->GetFirstPlayMeasure() + 1, 1, m_nLast);
    m_nTo = std::clamp(bWhole ? m_nLast : m_pMidi->GetLastPlayMeasure() + 1, 1, m_nLast);
    m_nLoop = m_pMidi->IsLoop() ? 1 : 0;
    // The limits are set before the values are put in, because a spin box keeps its value within
    // its range.
    if (QWidget* pWindow = GetSafeHwnd())
        for (QSpinBox* pSpin : pWindow->findChildren<QSpinBox*>())
            pSpin->setRange(m_nFirst, m_nLast);
    return UpdateData(FALSE) != FALSE;
}

// A null piece closes and deletes the dialog, so the caller must not use it after that.
BOOL CMidiPlayRangeDialog::SetMidi(CMidi* pMidi)
{
    m_pMidi = pMidi;
    return Fill() ? TRUE : FALSE;
}

void CMidiPlayRangeDialog::NotifyRangeChanged()
{
    MidiPlayRangeChanged(m_pMidi);
}

// Returns false with the piece unchanged when there is no piece or an entry is refused. Otherwise
// From 5 and To 8 are stored as 4 and 7, and the range counts as the whole piece only when it runs
// from the first measure to the last. The notice goes out after all three settings are made.
bool CMidiPlayRangeDialog::ApplyRange()
{
    if (!m_pMidi || !UpdateData(TRUE))
        return false;
    m_pMidi->SetPlayRange(m_nFrom - 1, m_nTo - 1);
    m_pMidi->SetWholePiece(m_nFrom == m_nFirst && m_nTo == m_nLast);
    m_pMidi->SetLoop(m_nLoop != 0);
    NotifyRangeChanged();
    return true;
}

void CMidiPlayRangeDialog::OnPlay()
{
    // Read before the range is applied, so it reflects the state when Play was pressed. If the
    // piece was already playing, the new range is applied but playback is not started again.
    const bool bPlaying = m_pMidi && m_pMidi->IsPlaying();
    if (!ApplyRange() || bPlaying)
        return;
    // The document's play command, which leaves the jukebox's playback alone.
    IScoreDocument* pOwner = m_pMidi->GetDocument();
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(pOwner ? pOwner->GetDocument() : nullptr))
        pDocument->Play();
    else
        m_pMidi->StartPlayback();
}

void CMidiPlayRangeDialog::OnCloseButton()
{
    if (ApplyRange())
        OnClose();
}

// Does not bring back the range from before the dialog opened: it sets the whole piece with loop
// off, whatever is typed in the fields. Escape goes to OnCancel instead.
void CMidiPlayRangeDialog::OnCancelButton()
{
    if (m_pMidi) {
        m_pMidi->SetPlayRange(m_nFirst - 1, m_nLast - 1);
        m_pMidi->SetWholePiece(true);
        m_pMidi->SetLoop(false);
        NotifyRangeChanged();
    }
    OnClose();
}

// Changes only the From field; the piece gets the new range when Play or Close applies it.
void CMidiPlayRangeDialog::OnFirstMeasure()
{
    m_nFrom = m_nFirst;
    SetDlgItemInt(kFromEdit, m_nFrom, TRUE);
}

void CMidiPlayRangeDialog::OnLastMeasure()
{
    m_nTo = m_nLast;
    SetDlgItemInt(kToEdit, m_nTo, TRUE);
}

void CMidiPlayRangeDialog::OnOK()
{
    OnPlay();
}

void CMidiPlayRangeDialog::OnCancel()
{
    // Escape closes the window and keeps the range last applied.
    OnClose();
}

// The deletion comes last, and nothing may use the dialog afterwards. Callers such as
// OnCloseButton therefore make this their final step.
void CMidiPlayRangeDialog::OnClose()
{
    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->hide();
    DestroyWindow();
    delete this;
}

} // namespace qm
