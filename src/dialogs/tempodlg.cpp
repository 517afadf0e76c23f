/*
 * Builds the Tempo form and keeps its text field, spin box, slider and preview on one tempo. The
 * text field is the hub: the spin box and slider only write their value into it, and its change
 * signal runs OnTempoEdit, which clamps the number, stores it and sets the other controls. A new
 * base note rescales the tempo and goes through the same path. Handlers that use the controls
 * directly do nothing until OnInitDialog sets m_bControlsReady. OK reads the text and the base
 * note from the controls once more.
 */
#include "dialogs/tempodlg.h"

#include "framework/gdi/dc.h"
#include "framework/winapi/memoryfunctions.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "layout/scorepainter.h"
#include "score/symbols/tempomarkchunk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr UINT kPreviewId = 1088;
constexpr UINT kTempoEditId = 1152;
constexpr UINT kSpinId = 1168;
constexpr UINT kSliderId = 1169;
constexpr UINT kBaseNoteId = 1136;
constexpr UINT kVisibilityId = 1040;

// The base-note list: low 4 bits the duration code, the bits from 8 up the dots.
struct TBaseNoteItem
{
    const char* text;
    int value;
};
// A value is dots * 256 + code: the dotted quarter is 1 * 256 + 4 = 260. The order matters, since
// OnInitDialog gives these values to the list entries by index.
constexpr TBaseNoteItem kBaseNotes[] = {
    { "eighth", 5 },
    { "quarter", 4 },
    { "dotted quarter", 260 },
    { "half", 3 },
};
// The index of "quarter" in kBaseNotes; it has to follow if the table is reordered.
constexpr int kQuarterItem = 1;

// The number at the start of the text as C's atoi reads it (0 when there is none).
int LeadingInteger(const QString& text)
{
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the call. Callers clamp the result, so an empty field counts as 30.
    return std::atoi(text.toLatin1().constData());
}

struct TempoForm
{
    QMQtPaintFrame* paintFrame = nullptr;
    QLineEdit* lineEdit = nullptr;
    QSpinBox* spinBox = nullptr;
    QSlider* slider = nullptr;
    QComboBox* comboBox = nullptr;
    QCheckBox* checkBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CTempoDlg"));
        pDialog->setWindowTitle(QStringLiteral("Tempo"));
        auto* pRow = new QHBoxLayout(pDialog);
        auto* pLeft = new QVBoxLayout();
        paintFrame = new QMQtPaintFrame(pDialog);
        paintFrame->setObjectName(QStringLiteral("paintFrame"));
        paintFrame->setFrameShape(QFrame::Panel);
        paintFrame->setFrameShadow(QFrame::Sunken);
        paintFrame->setStyleSheet(QStringLiteral("background-color: rgb(238, 238, 236);"));
        paintFrame->setMinimumSize(200, 70);
        pLeft->addWidget(paintFrame);

        auto* pTempo = new QHBoxLayout();
        pTempo->addWidget(new QLabel(QStringLiteral("Tempo value"), pDialog));
        lineEdit = new QLineEdit(pDialog);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        pTempo->addWidget(lineEdit);
        spinBox = new QSpinBox(pDialog);
        spinBox->setObjectName(QStringLiteral("spinBox"));
        // Leaves room for little more than the arrows; the number itself is shown in the text
        // field.
        spinBox->setFixedWidth(22);
        pTempo->addWidget(spinBox);
        pLeft->addLayout(pTempo);

        slider = new QSlider(Qt::Horizontal, pDialog);
        slider->setObjectName(QStringLiteral("slider"));
        slider->setTickPosition(QSlider::TicksBelow);
        // Without tracking, valueChanged waits for the release of a drag, while sliderMoved still
        // reports each step of it.
        slider->setTracking(false);
        slider->setRange(CTempoDlg::kSliderMin, CTempoDlg::kSliderMax);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        // One slider step is 10 beats per minute, so 12 matches the default tempo of 120. No
        // signal is connected yet, so no handler runs.
        slider->setValue(12);
        pLeft->addWidget(slider);
        // One tick-label column per slider position.
        auto* pTicks = new QGridLayout();
        for (int nPos = CTempoDlg::kSliderMin; nPos <= CTempoDlg::kSliderMax; ++nPos) {
            // Labels positions 3, 5, 10, 15 and 20 as 30, 50, 100, 150 and 200; the others get an
            // empty label that holds their column.
            const bool bLabelled = nPos == 3 || nPos % 5 == 0;
            auto* pLabel = new QLabel(bLabelled ? QString::number(nPos * 10) : QString(), pDialog);
            pLabel->setAlignment(Qt::AlignHCenter);
            pTicks->addWidget(pLabel, 0, nPos - CTempoDlg::kSliderMin);
        }
        pLeft->addLayout(pTicks);

        auto* pBase = new QHBoxLayout();
        pBase->addWidget(new QLabel(QStringLiteral("Base note"), pDialog));
        comboBox = new QComboBox(pDialog);
        comboBox->setObjectName(QStringLiteral("comboBox"));
        // Only the texts are added here; OnInitDialog attaches the values.
        for (const TBaseNoteItem& item : kBaseNotes)
            comboBox->addItem(QString::fromLatin1(item.text));
        pBase->addWidget(comboBox, 1);
        pLeft->addLayout(pBase);
        checkBox = new QCheckBox(QStringLiteral("Metronome Mark Visibility"), pDialog);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        pLeft->addWidget(checkBox);
        pRow->addLayout(pLeft, 1);

        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        pRow->addWidget(buttonBox, 0, Qt::AlignTop);
    }
};

} // namespace

void CTempoCtrl::PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent*)
{
    if (!pSurface)
        return;
    const QRect client = pSurface->rect().adjusted(1, 1, -1, -1);
    CLentPainterDC dc(&painter);
    CScorePainter scorePainter;
    scorePainter.BeginDraw(&dc, 12, 12, 100);
    // The mark is placed 24 below the middle: a surface 70 high gives a client height of 68 and a
    // y of 34 + 24 = 58.
    scorePainter.DrawMetronomeMark(20, client.height() / 2 + 24, m_nBaseNote, m_nDots, m_nTempo);
}

void CTempoCtrl::OnPaint()
{
    // Draws nothing itself: it requests an immediate repaint, and the drawing is done in
    // PaintWidget.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

BOOL CTempoCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

BEGIN_MESSAGE_MAP(CTempoCtrl, CStatic)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CTempoDlg::CTempoDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<TempoForm>(this);
        TempoForm* pForm = pWindow->GetFormUi<TempoForm>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->paintFrame, kPreviewId);
        SetControlId(pForm->lineEdit, kTempoEditId);
        SetControlId(pForm->spinBox, kSpinId);
        SetControlId(pForm->slider, kSliderId);
        SetControlId(pForm->comboBox, kBaseNoteId);
        SetControlId(pForm->checkBox, kVisibilityId);
        // The frame is given the address of a member, so the preview must outlive the frame's use
        // of it.
        pForm->paintFrame->SetDrawTarget(&m_preview);
        // textChanged is emitted for typing and for setText alike, which is how values from the
        // spin box and slider reach OnTempoEdit.
        QObject::connect(pForm->lineEdit, &QLineEdit::textChanged, this,
            GuardedSlot("OnTempoEdit", [this](const QString&) { OnTempoEdit(); }));
        QObject::connect(pForm->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            GuardedSlot("OnTempoSpin", [this](int nValue) { SetTempoText(nValue); }));
        QObject::connect(pForm->slider, &QSlider::sliderMoved, this,
            GuardedSlot("OnSliderMoved", [this](int nPosition) { OnSliderMoved(nPosition); }));
        // Catches changes made without a drag, such as arrow keys. After a drag it repeats the
        // last position, which is harmless because setting an equal text emits no signal.
        QObject::connect(pForm->slider, &QSlider::valueChanged, this,
            GuardedSlot("OnSliderMoved", [this](int nPosition) { OnSliderMoved(nPosition); }));
        QObject::connect(pForm->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            GuardedSlot("OnBaseNoteChange", [this](int) { OnBaseNoteChange(); }));
        return pWindow;
    });
}

CTempoDlg::~CTempoDlg()
{
    // Runs in the destructor body, while m_preview, whose address the paint frame was given, still
    // exists.
    DestroyOnDelete();
}

QLineEdit* CTempoDlg::TempoEdit() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    TempoForm* pForm = pWindow ? pWindow->GetFormUi<TempoForm>() : nullptr;
    return pForm ? pForm->lineEdit : nullptr;
}

QSlider* CTempoDlg::Slider() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    TempoForm* pForm = pWindow ? pWindow->GetFormUi<TempoForm>() : nullptr;
    return pForm ? pForm->slider : nullptr;
}

QComboBox* CTempoDlg::BaseNoteList() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    TempoForm* pForm = pWindow ? pWindow->GetFormUi<TempoForm>() : nullptr;
    return pForm ? pForm->comboBox : nullptr;
}

void CTempoDlg::SetTempoText(int nTempo)
{
    if (QLineEdit* pEdit = TempoEdit())
        pEdit->setText(QString::number(nTempo));
}

void CTempoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kPreviewId), m_preview);
}

BOOL CTempoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QComboBox* pList = BaseNoteList();
    // The values must be attached before SelectBaseNote searches for them. The count check keeps
    // the index within kBaseNotes.
    if (pList && pList->count() == int(std::size(kBaseNotes))) {
        for (int i = 0; i < pList->count(); ++i)
            pList->setItemData(i, kBaseNotes[i].value);
    }
    QMQtDialog* pWindow = GetDialogWidget();
    TempoForm* pForm = pWindow ? pWindow->GetFormUi<TempoForm>() : nullptr;
    if (pForm) {
        // SetTempoText does not check m_bControlsReady, so an unblocked spin box would write its
        // range-corrected value into the text field here.
        CSignalBlocker blockSpin(pForm->spinBox);
        pForm->spinBox->setRange(kMinTempo, kMaxTempo);
        pForm->spinBox->setValue(std::clamp(m_nTempo, int(kMinTempo), int(kMaxTempo)));
        CSignalBlocker blockSlider(pForm->slider);
        pForm->slider->setRange(kSliderMin, kSliderMax);
    }
    // From here on the handlers act, and they use the controls without testing for null.
    m_bControlsReady = pWindow && pForm && pForm->checkBox && pForm->lineEdit && pList;
    SelectBaseNote();
    if (m_bControlsReady && pForm->lineEdit->text() != QString::number(m_nTempo))
        SetTempoText(m_nTempo);
    UpdatePreview();
    // Needed when the text already matched and no change signal came: it clamps m_nTempo and sets
    // the slider.
    OnTempoEdit();
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    return TRUE;
}

void CTempoDlg::SelectBaseNote()
{
    QComboBox* pList = BaseNoteList();
    if (!pList)
        return;
    const int nIndex = pList->findData(m_nDots * 256 + m_nBaseNote);
    // Without the block, selecting the entry would run OnBaseNoteChange and rescale the tempo as
    // if the user had picked another note.
    CSignalBlocker blocker(pList);
    pList->setCurrentIndex(nIndex >= 0 ? nIndex : kQuarterItem);
}

void CTempoDlg::OnTempoEdit()
{
    if (!m_bControlsReady)
        return;
    // Out-of-range text is clamped for the value only and left as typed: on the way to "120" the
    // field may hold "1", which counts as 30 until more digits follow.
    const int nTempo = std::clamp(LeadingInteger(TempoEdit()->text()), int(kMinTempo), int(kMaxTempo));
    m_nTempo = nTempo;
    QMQtDialog* pWindow = GetDialogWidget();
    TempoForm* pForm = pWindow->GetFormUi<TempoForm>();
    {
        // The spin box writes its value into the text field, so typing "7" would otherwise turn at
        // once into "30".
        CSignalBlocker blocker(pForm->spinBox);
        pForm->spinBox->setValue(nTempo);
    }
    // Rounds to the nearest ten: 124 gives 12 and 125 gives 13. The clamped tempo keeps the
    // position within 3 to 20.
    const int nPosition = (nTempo + 5) / 10;
    if (pForm->slider->value() != nPosition) {
        // The flag makes OnSliderMoved ignore this move; otherwise a typed 124 would set the
        // slider to 12, and that would rewrite the text as 120.
        m_bMovingSlider = true;
        pForm->slider->setValue(nPosition);
        m_bMovingSlider = false;
    }
    UpdatePreview();
}

void CTempoDlg::OnSliderMoved(int nPosition)
{
    if (!m_bControlsReady || m_bMovingSlider)
        return;
    SetTempoText(nPosition * 10);
}

void CTempoDlg::OnBaseNoteChange()
{
    if (!m_bControlsReady)
        return;
    // The old duration has to be taken before the members are overwritten below.
    const int nOld = TempoBeatDuration(m_nBaseNote, m_nDots);
    const int nValue = BaseNoteList()->currentData().toInt();
    // Splits the packed value: 260 & 15 is 4, the quarter, and 260 >> 8 is 1, one dot.
    m_nBaseNote = nValue & 15;
    m_nDots = nValue >> 8;
    const int nNew = TempoBeatDuration(m_nBaseNote, m_nDots);
    // Keeps the music's speed by scaling with the ratio of the durations: if the new beat lasts
    // twice as long, 120 becomes 60. MulDiv rounds to the nearest integer.
    m_nTempo = MulDiv(m_nTempo, nOld, nNew);
    SetTempoText(std::clamp(m_nTempo, int(kMinTempo), int(kMaxTempo)));
    // Covers an unchanged text, which emits no signal: from 30 to a beat twice as long, m_nTempo
    // becomes 15 but the text stays "30", and this call restores m_nTempo to 30.
    OnTempoEdit();
}

void CTempoDlg::UpdatePreview()
{
    if (!m_bControlsReady)
        return;
    // The preview paints from its own copies, so they are set before the repaint is requested.
    m_preview.m_nBaseNote = m_nBaseNote;
    m_preview.m_nDots = m_nDots;
    m_preview.m_nTempo = m_nTempo;
    if (QMQtDialog* pWindow = GetDialogWidget()) {
        if (TempoForm* pForm = pWindow->GetFormUi<TempoForm>())
            pForm->paintFrame->update();
    }
}

void CTempoDlg::OnOK()
{
    if (!m_bControlsReady)
        return;
    const int nValue = BaseNoteList()->currentData().toInt();
    m_nBaseNote = nValue & 15;
    m_nDots = nValue >> 8;
    m_nTempo = std::clamp(LeadingInteger(TempoEdit()->text()), int(kMinTempo), int(kMaxTempo));
    CDialog::OnOK();
}

} // namespace qm
