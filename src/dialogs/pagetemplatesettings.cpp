/*
 * Builds and runs the dialog in which a page's size and margins can be typed, stepped, picked from
 * lists or dragged in a preview. These inputs all end up in m_pageTemplate, whose lengths are
 * whole page units, while the edits and spin boxes show them rounded to tenths of the user's unit.
 * The form factory connects the widgets to the handlers, and OnInitDialog then fills them. A
 * handler stores the new value, brings the other controls in step and redraws the preview. Bits in
 * m_nUpdateGuard stop the dialog's own writes from coming back as user input.
 */
#include "dialogs/pagetemplatesettings.h"

#include "framework/core/controlnotify.h"

#include "dialogs/spinedit.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/core/decimaltext.h"
#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/windowfunctions.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qm {

namespace {

// The six edit ids must stay consecutive: the message map routes the whole range from kWidthId to
// kBottomId to one handler.
constexpr UINT kWidthId = 1152;
constexpr UINT kHeightId = 1153;
constexpr UINT kLeftId = 1154;
constexpr UINT kRightId = 1155;
constexpr UINT kTopId = 1156;
constexpr UINT kBottomId = 1157;
// Added to an edit's id to get its spin box's id: width 1152 pairs with 1168. It is larger than
// the span of the six edit ids, so the two ranges do not overlap.
constexpr UINT kPageSpinOffset = 16;
constexpr UINT kPagePreviewId = 1091;
constexpr UINT kPageNameId = 1185;
constexpr UINT kPageTypeId = 1137;
constexpr UINT kPageOrientationId = 1138;
constexpr DWORD kPageUnitSetting = 48;
constexpr UINT kIdsInches = 52000;
constexpr UINT kIdsCentimetres = 52001;
// Both factors describe the same page unit, since 9144 / 2.54 = 3600; a stored length keeps its
// meaning when the setting changes.
constexpr int kUnitsPerInch = 9144;
constexpr int kUnitsPerCentimetre = 3600;
// Update guard bits: the dialog writes an edit itself, or selects a list entry itself.
constexpr unsigned kWritingEdit = 2;
constexpr unsigned kSelectingEntry = 4;
// Indexed by paper kind, which is also the entry's index in comboBoxType, so rows, kinds and list
// entries must keep one order. The custom kind has no row.
constexpr int kPaperSizes[3][2] = {
    { CPageTemplate::LETTER_WIDTH, CPageTemplate::LETTER_HEIGHT },
    { CPageTemplate::A4_WIDTH, CPageTemplate::A4_HEIGHT },
    { CPageTemplate::LEGAL_WIDTH, CPageTemplate::LEGAL_HEIGHT },
};

// The length fields: edit id, object names, label, unit-label id.
struct TLengthField
{
    UINT editId;
    const char* editName;
    const char* spinName;
    const char* label;
    UINT unitLabelId;
};
// The array order is the row order on the form. The ids must also be known to FieldOfEdit, whose
// result is used unchecked for them.
constexpr TLengthField kMarginFields[] = {
    { kTopId, "lineEditTopMargin", "spinBoxTopMargin", "Top:", 1088 },
    { kBottomId, "lineEditBottomMargin", "spinBoxBottomMargin", "Bottom:", 1092 },
    { kLeftId, "lineEditLeftMargin", "spinBoxLeftMargin", "Left:", 1093 },
    { kRightId, "lineEditRightMargin", "spinBoxRightMargin", "Right:", 1089 },
};
constexpr TLengthField kSizeFields[] = {
    { kWidthId, "lineEditPageWidth", "spinBoxPageWidth", "Page Width:", 1094 },
    { kHeightId, "lineEditPageHeight", "spinBoxPageHeight", "Page Height:", 1090 },
};

// The widgets are created with Qt parents, which own them; these pointers are for access and
// delete nothing.
struct PageMarginsForm
{
    QMQtPaintFrame* framePagePreview = nullptr;
    QLineEdit* lineEditName = nullptr;
    QComboBox* comboBoxType = nullptr;
    QComboBox* comboBoxOrientation = nullptr;
    QGroupBox* groupBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // Fills columns 0 to 3 of one row. The edit and spin box are not kept as members: later code
    // finds them by the object names set here.
    void addLengthRow(QGridLayout* pGrid, int nRow, const TLengthField& field, QWidget* pParent)
    {
        pGrid->addWidget(new QLabel(QString::fromLatin1(field.label), pParent), nRow, 0);
        auto* pEdit = new QLineEdit(pParent);
        pEdit->setObjectName(QString::fromLatin1(field.editName));
        pGrid->addWidget(pEdit, nRow, 1);
        QSpinBox* pSpin = NewArrowSpinBox(pParent);
        pSpin->setObjectName(QString::fromLatin1(field.spinName));
        pGrid->addWidget(pSpin, nRow, 2);
        // The text is replaced in OnInitDialog, which finds the label by its name, for example
        // labelUnit1094 for the width.
        auto* pUnit = new QLabel(QStringLiteral("inches"), pParent);
        pUnit->setObjectName(QStringLiteral("labelUnit%1").arg(field.unitLabelId));
        pGrid->addWidget(pUnit, nRow, 3);
    }

    // Connects no signals. The form factory does that on the finished form, so filling the lists
    // here reaches no handler.
    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CPageTemplateSettings"));
        pDialog->setWindowTitle(QStringLiteral("Page Margins"));
        auto* pMain = new QVBoxLayout(pDialog);
        auto* pTop = new QHBoxLayout();
        groupBox = new QGroupBox(QStringLiteral("Margins"), pDialog);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        auto* pMargins = new QGridLayout(groupBox);
        for (int i = 0; i < int(std::size(kMarginFields)); ++i)
            addLengthRow(pMargins, i, kMarginFields[i], groupBox);
        pTop->addWidget(groupBox);
        framePagePreview = new QMQtPaintFrame(pDialog);
        framePagePreview->setObjectName(QStringLiteral("framePagePreview"));
        framePagePreview->setMinimumSize(160, 200);
        pTop->addWidget(framePagePreview, 1);
        pMain->addLayout(pTop);

        lineEditName = new QLineEdit(QStringLiteral("New Layout"), pDialog);
        lineEditName->setObjectName(QStringLiteral("lineEditName"));
        pMain->addWidget(lineEditName);

        auto* pLayoutGroup = new QGroupBox(QStringLiteral("Page Layout"), pDialog);
        pLayoutGroup->setObjectName(QStringLiteral("groupBox_2"));
        auto* pLayout = new QGridLayout(pLayoutGroup);
        pLayout->addWidget(new QLabel(QStringLiteral("Type of Page:"), pLayoutGroup), 0, 0);
        comboBoxType = new QComboBox(pLayoutGroup);
        comboBoxType->setObjectName(QStringLiteral("comboBoxType"));
        // OnSelChangeType stores the chosen index as the paper kind, so the position of an entry
        // matters and its text does not.
        comboBoxType->addItems({ QStringLiteral("Letter (8.5 x 11 in.)"), QStringLiteral("A4 (210 x 297 mm)"),
            QStringLiteral("Legal (8.5 x 14 in.)"), QStringLiteral("Custom") });
        pLayout->addWidget(comboBoxType, 0, 1, 1, 3);
        pLayout->addWidget(new QLabel(QStringLiteral("Orientation:"), pLayoutGroup), 1, 0);
        comboBoxOrientation = new QComboBox(pLayoutGroup);
        comboBoxOrientation->setObjectName(QStringLiteral("comboBoxOrientation"));
        // The index is stored as m_nOrientation in the same way, so these two entries must not be
        // reordered.
        comboBoxOrientation->addItems({ QStringLiteral("Portrait"), QStringLiteral("Landscape") });
        pLayout->addWidget(comboBoxOrientation, 1, 1, 1, 3);
        for (int i = 0; i < int(std::size(kSizeFields)); ++i)
            addLengthRow(pLayout, 2 + i, kSizeFields[i], pLayoutGroup);
        pMain->addWidget(pLayoutGroup);

        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pMain->addWidget(buttonBox);
    }
};

// Null while the dialog has no window, so callers test the result before they touch a widget.
PageMarginsForm* PageFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<PageMarginsForm>() : nullptr;
}

// Null without a window and also for a name that no child carries; the caller casts the result to
// the widget type it expects.
QWidget* PageChild(const CDialog& dialog, const char* pszName)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->findChild<QWidget*>(QString::fromLatin1(pszName)) : nullptr;
}

// Searches both tables; null means the id belongs to no length edit.
const TLengthField* LengthFieldOf(UINT nEditId)
{
    for (const TLengthField& field : kMarginFields)
        if (field.editId == nEditId)
            return &field;
    for (const TLengthField& field : kSizeFields)
        if (field.editId == nEditId)
            return &field;
    return nullptr;
}

// The value 0 means inches, which is also the answer when there is no settings object.
int PageUnitSetting()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogInt(kPageUnitSetting) : 0;
}

// Width and height ordered by the orientation: portrait puts the shorter side across.
void OrderSides(CPageTemplate& page)
{
    // Both sides are read before either is written. A page of 77724 x 100584 turned to landscape
    // becomes 100584 x 77724; a square page stays as it is.
    const int nShort = std::min(page.m_nWidth, page.m_nHeight);
    const int nLong = std::max(page.m_nWidth, page.m_nHeight);
    const bool bLandscape = page.m_nOrientation == ORIENTATION_LANDSCAPE;
    page.m_nWidth = bLandscape ? nLong : nShort;
    page.m_nHeight = bLandscape ? nShort : nLong;
}

// Overwrites both sides with the table's values, so OrderSides has to run after it. Any kind
// outside the table, such as custom, leaves the size alone.
void TakeStandardSize(CPageTemplate& page)
{
    if (page.m_nPaperKind >= PAPER_LETTER && page.m_nPaperKind <= PAPER_LEGAL) {
        page.m_nWidth = kPaperSizes[page.m_nPaperKind][0];
        page.m_nHeight = kPaperSizes[page.m_nPaperKind][1];
    }
}

} // namespace

// Draws the preview control into the form's frame.
class CPageTemplateSettings::CPreviewPainter : public IPaintTarget
{
public:
    explicit CPreviewPainter(CPagePreviewWnd& preview)
        : m_preview(preview)
    {
    }
    void PaintWidget(QWidget*, QPainter& painter, QPaintEvent*) override
    {
        // Lends the painter of the current paint event to the preview control, which draws through
        // a device context.
        CLentPainterDC dc(&painter);
        m_preview.OnDraw(&dc);
    }

private:
    // Refers to the dialog's own member, so the painter must not draw once the dialog is gone.
    CPagePreviewWnd& m_preview;
};

// Creates the window and wires it up. The ids stamped here are what the message map goes by, and
// the dialog is the context of the connections, so they end with it.
template <> QMQtDialog* CPageTemplateSettingsQtDialogFactory::operator()() const
{
    CPageTemplateSettings* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<PageMarginsForm>(pDialog);
    PageMarginsForm* pForm = pWindow->GetFormUi<PageMarginsForm>();
    if (!pForm)
        return pWindow;
    CWnd::SetControlId(pForm->framePagePreview, kPagePreviewId);
    CWnd::SetControlId(pForm->lineEditName, kPageNameId);
    CWnd::SetControlId(pForm->comboBoxType, kPageTypeId);
    CWnd::SetControlId(pForm->comboBoxOrientation, kPageOrientationId);
    for (const TLengthField* pFields : { kMarginFields, kSizeFields }) {
        // The loop variable is a plain pointer and has lost the array length, so the count is
        // chosen by which table it points to.
        const int nCount
            = pFields == kMarginFields ? int(std::size(kMarginFields)) : int(std::size(kSizeFields));
        for (int i = 0; i < nCount; ++i) {
            const TLengthField& field = pFields[i];
            auto* pEdit = pWindow->findChild<QLineEdit*>(QString::fromLatin1(field.editName));
            auto* pSpin = pWindow->findChild<QSpinBox*>(QString::fromLatin1(field.spinName));
            CWnd::SetControlId(pEdit, field.editId);
            CWnd::SetControlId(pSpin, field.editId + kPageSpinOffset);
            // Captured by value in both slots, which run long after this loop has ended.
            const UINT nId = field.editId;
            QObject::connect(pEdit, &QLineEdit::textChanged, pDialog,
                GuardedSlot("OnEditChange", [pDialog, nId](const QString&) { pDialog->OnEditChange(nId); }));
            QObject::connect(pSpin, QOverload<int>::of(&QSpinBox::valueChanged), pDialog,
                GuardedSlot(
                    "OnSpinChange", [pDialog, nId](int) { pDialog->OnSpinChange(nId + kPageSpinOffset); }));
            // Up, Down and the wheel in the edit box step its spin box.
            if (pEdit && pSpin)
                pEdit->installEventFilter(new QMQtStepSpinFilter(pSpin, pEdit));
        }
    }
    QObject::connect(pForm->comboBoxType, QOverload<int>::of(&QComboBox::currentIndexChanged), pDialog,
        GuardedSlot("OnSelChangeType", [pDialog](int) { pDialog->OnSelChangeType(); }));
    QObject::connect(pForm->comboBoxOrientation, QOverload<int>::of(&QComboBox::currentIndexChanged), pDialog,
        GuardedSlot("OnSelChangeOrientation", [pDialog](int) { pDialog->OnSelChangeOrientation(); }));
    pForm->framePagePreview->SetDrawTarget(pDialog->m_pPainter);
    // Without tracking, Qt sends moves only while a button is held, and hovering could not pick a
    // margin line.
    pForm->framePagePreview->setMouseTracking(true);
    // Parented to the frame, which deletes the filter together with itself.
    auto* pFilter = new LambdaEventFilter(pForm->framePagePreview);
    // The preview's mouse reaches the dialog's mouse handlers in the dialog's coordinates, as
    // its window messages would; the preview keeps the presses that start a drag and the moves
    // over it.
    const LambdaEventFilter::Handler mouse = [pDialog, pForm](QObject*, QEvent* pEvent) {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        QWidget* pWindow = pDialog->GetSafeHwnd();
        if (!pWindow)
            return false;
        const QPoint at = pForm->framePagePreview->mapTo(pWindow, pMouse->pos());
        const CPoint point(at.x(), at.y());
        // For a move this tells whether the left button is still down; OnMouseMove drags only with
        // this flag set.
        const UINT nFlags = (pMouse->buttons() & Qt::LeftButton) ? UINT(MK_LBUTTON) : 0u;
        const bool bInside = pForm->framePagePreview->rect().contains(pMouse->pos());
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
            if (pMouse->button() != Qt::LeftButton)
                return false;
            pDialog->OnLButtonDown(nFlags, point);
            return pDialog->IsDraggingMargin();
        case QEvent::MouseButtonRelease:
            if (pMouse->button() == Qt::LeftButton)
                pDialog->OnLButtonUp(nFlags, point);
            return false;
        default:
            // While a button is held, Qt keeps sending moves to the preview even when the pointer
            // has left it, so bInside can be false here.
            pDialog->OnMouseMove(nFlags, point);
            return bInside;
        }
    };
    for (QEvent::Type type : { QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
        pFilter->AddHandler(type, mouse);
    // Moves over the rest of the dialog are not routed to it, so leaving the preview stands for the
    // first move outside it: no line stays picked. A drag keeps its lines until the release.
    pFilter->AddHandler(QEvent::Leave, [pDialog, pForm](QObject*, QEvent*) {
        QWidget* pWindow = pDialog->GetSafeHwnd();
        if (pWindow && !pDialog->IsDraggingMargin()) {
            // The point (-1, -1) lies just outside the frame's rectangle, so PreviewHit fails and
            // OnMouseMove clears the drag state.
            const QPoint outside = pForm->framePagePreview->mapTo(pWindow, QPoint(-1, -1));
            pDialog->OnMouseMove(0, CPoint(outside.x(), outside.y()));
        }
        return false;
    });
    pForm->framePagePreview->installEventFilter(pFilter);
    return pWindow;
}

// The painter merely binds a reference to m_preview, which is declared before m_pPainter and
// therefore already constructed.
CPageTemplateSettings::CPageTemplateSettings(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pPainter(new CPreviewPainter(m_preview))
{
    RegisterUiFactory(this, CPageTemplateSettingsQtDialogFactory(this));
}

CPageTemplateSettings::~CPageTemplateSettings()
{
    // The order matters: the preview lets go of the frame first, and the painter is deleted last
    // because the frame was given it as its draw target.
    m_preview.Detach();
    DestroyOnDelete();
    delete m_pPainter;
}

// Any setting other than 0 counts as centimetres here, although OnInitDialog shows a unit name
// just for 0 and 1.
int CPageTemplateSettings::UnitFactor()
{
    return PageUnitSetting() == 0 ? kUnitsPerInch : kUnitsPerCentimetre;
}

// The size comes first: written after the ordering, the table's values would undo a landscape
// page.
void CPageTemplateSettings::NormalizePageSize()
{
    TakeStandardSize(m_pageTemplate);
    OrderSides(m_pageTemplate);
}

// The pointer leads straight into m_pageTemplate, so writing through it changes the page. Other
// ids give null.
int* CPageTemplateSettings::FieldOfEdit(UINT nId)
{
    switch (nId) {
    case kWidthId:
        return &m_pageTemplate.m_nWidth;
    case kHeightId:
        return &m_pageTemplate.m_nHeight;
    case kLeftId:
        return &m_pageTemplate.m_nLeftMargin;
    case kRightId:
        return &m_pageTemplate.m_nRightMargin;
    case kTopId:
        return &m_pageTemplate.m_nTopMargin;
    case kBottomId:
        return &m_pageTemplate.m_nBottomMargin;
    default:
        return nullptr;
    }
}

// Reads the text as it stands, for example "8.5" in inches as 8.5 * 9144 = 77724. Without the edit
// the result is 0.
int CPageTemplateSettings::GetEditValue(UINT nId) const
{
    const TLengthField* pField = LengthFieldOf(nId);
    auto* pEdit = pField ? qobject_cast<QLineEdit*>(PageChild(*this, pField->editName)) : nullptr;
    if (!pEdit)
        return 0;
    // Lengths beyond the int range stop at its ends: converting them would be undefined.
    const double fUnits = LeadingDecimal(pEdit->text()) * UnitFactor();
    // The cast drops the fraction: 1.1 inches makes 10058.4 and is stored as 10058.
    return int(
        std::clamp(fUnits, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Shows a length without changing m_pageTemplate. In inches, 106920 is 11.693, so the edit shows
// "11.7" and the spin box, which counts tenths, gets 117.
void CPageTemplateSettings::SetEditValue(UINT nId, int nPageUnits)
{
    const TLengthField* pField = LengthFieldOf(nId);
    if (!pField)
        return;
    const double fInUnit = double(nPageUnits) / UnitFactor();
    if (auto* pEdit = qobject_cast<QLineEdit*>(PageChild(*this, pField->editName))) {
        // setText emits textChanged at once. Without the guard OnEditChange would read the rounded
        // "11.7" back and replace 106920 by 106984.
        m_nUpdateGuard |= kWritingEdit;
        pEdit->setText(QString::asprintf("%.1f", fInUnit));
        m_nUpdateGuard &= ~kWritingEdit;
    }
    SetSpinQuietly(
        qobject_cast<QSpinBox*>(PageChild(*this, pField->spinName)), int(std::floor(fInUnit * 10.0 + 0.5)));
}

void CPageTemplateSettings::UpdatePreview()
{
    const CPageTemplate& page = m_pageTemplate;
    // The CRect merely carries the four margins, each a distance from its own page edge; it is not
    // a rectangle on the page.
    m_preview.SetPage(CSize(page.m_nWidth, page.m_nHeight),
        CRect(page.m_nLeftMargin, page.m_nTopMargin, page.m_nRightMargin, page.m_nBottomMargin), 1);
    if (PageMarginsForm* pForm = PageFormOf(*this))
        pForm->framePagePreview->update();
}

// The preview needs its frame before the first UpdatePreview, so it is attached ahead of
// everything else.
BOOL CPageTemplateSettings::OnInitDialog()
{
    CDialog::OnInitDialog();
    PageMarginsForm* pForm = PageFormOf(*this);
    if (!pForm)
        return TRUE;
    m_preview.Attach(pForm->framePagePreview);
    const int nUnit = PageUnitSetting();
    const QString unit = nUnit == 0 ? GetResourceString(kIdsInches).ToQString()
        : nUnit == 1                ? GetResourceString(kIdsCentimetres).ToQString()
                                    : QString();
    for (const TLengthField* pFields : { kMarginFields, kSizeFields }) {
        const int nCount
            = pFields == kMarginFields ? int(std::size(kMarginFields)) : int(std::size(kSizeFields));
        for (int i = 0; i < nCount; ++i) {
            if (auto* pLabel = qobject_cast<QLabel*>(PageChild(
                    *this, QStringLiteral("labelUnit%1").arg(pFields[i].unitLabelId).toLatin1().constData())))
                pLabel->setText(unit);
        }
    }
    UpdatePreview();
    FillControls();
    return TRUE;
}

// Brings the controls in line with m_pageTemplate. It runs at the start and again after a change
// of type or orientation, so it must be repeatable.
void CPageTemplateSettings::FillControls()
{
    PageMarginsForm* pForm = PageFormOf(*this);
    if (!pForm)
        return;
    const bool bInches = PageUnitSetting() == 0;
    for (const TLengthField& field : kSizeFields) {
        if (auto* pSpin = qobject_cast<QSpinBox*>(PageChild(*this, field.spinName))) {
            // A new range can clamp the current value and emit valueChanged, and OnSpinChange
            // would then write the clamped value into the page.
            CSignalBlocker blocker(pSpin);
            // Ranges are in tenths: 4.0 to 16.0 inches, or 10.0 to 40.0 centimetres. They are set
            // before SetEditValue so that the values below meet the right limits.
            pSpin->setRange(bInches ? 40 : 100, bInches ? 160 : 400);
        }
    }
    for (const TLengthField& field : kMarginFields) {
        if (auto* pSpin = qobject_cast<QSpinBox*>(PageChild(*this, field.spinName))) {
            CSignalBlocker blocker(pSpin);
            pSpin->setRange(0, bInches ? 160 : 400);
        }
    }
    for (UINT nId : { kWidthId, kHeightId, kLeftId, kRightId, kTopId, kBottomId })
        SetEditValue(nId, *FieldOfEdit(nId));
    // Selecting an entry emits currentIndexChanged; unguarded, the handlers would treat it as a
    // user's choice and call this method again.
    m_nUpdateGuard |= kSelectingEntry;
    pForm->comboBoxType->setCurrentIndex(m_pageTemplate.m_nPaperKind);
    pForm->comboBoxOrientation->setCurrentIndex(m_pageTemplate.m_nOrientation);
    m_nUpdateGuard &= ~kSelectingEntry;
    m_strName = m_pageTemplate.m_strName;
    m_strName.TrimLeft();
    m_strName.TrimRight();
    pForm->lineEditName->setText(m_strName.ToQString());
    // The size of a standard kind is fixed by the table, so its two fields can be edited for a
    // custom page only.
    const bool bCustom = m_pageTemplate.m_nPaperKind == PAPER_CUSTOM;
    for (const TLengthField& field : kSizeFields) {
        PageChild(*this, field.editName)->setEnabled(bCustom);
        PageChild(*this, field.spinName)->setEnabled(bCustom);
    }
}

// Stores what the user typed and moves the spin box along. The text itself is not rewritten, so
// "8.27" stays on screen while the spin box shows the nearest tenth, 83.
void CPageTemplateSettings::OnEditChange(UINT nId)
{
    if (m_nUpdateGuard & kWritingEdit)
        return;
    int* pField = FieldOfEdit(nId);
    if (!pField)
        return;
    *pField = GetEditValue(nId);
    // Computed in double because ten times a length near the int limit would overflow.
    const double fTenths = double(*pField) * 10.0 / UnitFactor();
    if (const TLengthField* pLength = LengthFieldOf(nId))
        SetSpinQuietly(
            qobject_cast<QSpinBox*>(PageChild(*this, pLength->spinName)), int(std::floor(fTenths + 0.5)));
    UpdatePreview();
}

// A result of 0 lets the up-down control go ahead with its change; a nonzero one would cancel it.
void CPageTemplateSettings::OnSpinDeltaPos(UINT nSpinId, NMHDR*, LRESULT* pResult)
{
    OnSpinChange(nSpinId);
    if (pResult)
        *pResult = 0;
}

// Writes the spin box's tenths as text and reads the length back from that text, so 85 becomes
// "8.5" and then 77724 in inches. The page thus matches what the edit shows.
void CPageTemplateSettings::OnSpinChange(UINT nSpinId)
{
    const UINT nEditId = nSpinId - kPageSpinOffset;
    const TLengthField* pLength = LengthFieldOf(nEditId);
    auto* pSpin = pLength ? qobject_cast<QSpinBox*>(PageChild(*this, pLength->spinName)) : nullptr;
    auto* pEdit = pLength ? qobject_cast<QLineEdit*>(PageChild(*this, pLength->editName)) : nullptr;
    if (pSpin && pEdit && pSpin->value() >= pSpin->minimum() && pSpin->value() <= pSpin->maximum()) {
        // Keeps OnEditChange out, which would otherwise store the value and set the spin box a
        // second time.
        m_nUpdateGuard |= kWritingEdit;
        pEdit->setText(QString::asprintf("%.1f", pSpin->value() / 10.0));
        m_nUpdateGuard &= ~kWritingEdit;
        *FieldOfEdit(nEditId) = GetEditValue(nEditId);
    }
    UpdatePreview();
}

// A standard kind replaces the size. Custom keeps the present one as a starting point, apart from
// the ordering of its sides.
void CPageTemplateSettings::OnSelChangeType()
{
    PageMarginsForm* pForm = PageFormOf(*this);
    if (!pForm || (m_nUpdateGuard & kSelectingEntry))
        return;
    m_pageTemplate.m_nPaperKind = pForm->comboBoxType->currentIndex();
    TakeStandardSize(m_pageTemplate);
    OrderSides(m_pageTemplate);
    SetEditValue(kWidthId, m_pageTemplate.m_nWidth);
    SetEditValue(kHeightId, m_pageTemplate.m_nHeight);
    UpdatePreview();
    // Needed after the values are set because the choice also decides whether the size fields are
    // enabled.
    FillControls();
}

// Reordering the present sides is enough, for standard and custom pages alike. The four margins
// stay with their edges and are not turned with the page.
void CPageTemplateSettings::OnSelChangeOrientation()
{
    PageMarginsForm* pForm = PageFormOf(*this);
    if (!pForm || (m_nUpdateGuard & kSelectingEntry))
        return;
    m_pageTemplate.m_nOrientation = pForm->comboBoxOrientation->currentIndex();
    OrderSides(m_pageTemplate);
    SetEditValue(kWidthId, m_pageTemplate.m_nWidth);
    SetEditValue(kHeightId, m_pageTemplate.m_nHeight);
    UpdatePreview();
    FillControls();
}

// Yields at most one vertical and one horizontal line; left wins over right and top over bottom
// when both are near. OnMouseMove and MarginCursorOf count on that.
int CPageTemplateSettings::DragStateAt(const CPoint& page) const
{
    const CPageTemplate& p = m_pageTemplate;
    // The catch distance is an eighth of the page width, also for the horizontal lines: 77724 >> 3
    // = 9715.
    const int t = p.m_nWidth >> 3;
    // Right and bottom margins are distances from the far edges, so their lines must be computed
    // before comparing.
    const int nRightLine = p.m_nWidth - p.m_nRightMargin;
    const int nBottomLine = p.m_nHeight - p.m_nBottomMargin;
    int nState = 0;
    // The pointer must also be beside the line's own stretch, lengthened by t at both ends. That
    // overlap is what lets a point near a corner pick two lines.
    const bool bInVerticalSpan = page.y >= p.m_nTopMargin - t && page.y <= nBottomLine + t;
    if (bInVerticalSpan && std::abs(page.x - p.m_nLeftMargin) <= t)
        nState |= kDragLeft;
    else if (bInVerticalSpan && std::abs(page.x - nRightLine) <= t)
        nState |= kDragRight;
    const bool bInHorizontalSpan = page.x >= p.m_nLeftMargin - t && page.x <= nRightLine + t;
    if (bInHorizontalSpan && std::abs(page.y - p.m_nTopMargin) <= t)
        nState |= kDragTop;
    else if (bInHorizontalSpan && std::abs(page.y - nBottomLine) <= t)
        nState |= kDragBottom;
    return nState;
}

// With a window present, page is filled in even when the result is false; without one it is left
// untouched.
bool CPageTemplateSettings::PreviewHit(const CPoint& point, CPoint& page) const
{
    PageMarginsForm* pForm = PageFormOf(*this);
    QWidget* pWindow = GetSafeHwnd();
    if (!pForm || !pWindow)
        return false;
    const QPoint at = pForm->framePagePreview->mapFrom(pWindow, QPoint(point.x, point.y));
    page = m_preview.DeviceToPage(CPoint(at.x(), at.y()));
    // Tests the whole frame, not the drawn sheet, so a hit can still give a page point beyond the
    // page's edges.
    return pForm->framePagePreview->rect().contains(at);
}

// Has two modes: hovering picks the lines under the pointer, while dragging leaves the picked
// lines fixed and moves their margins.
void CPageTemplateSettings::OnMouseMove(UINT nFlags, CPoint point)
{
    CPoint page;
    const bool bInside = PreviewHit(point, page);
    if (!m_bDragging || !(nFlags & MK_LBUTTON)) {
        m_nDragState = bInside ? DragStateAt(page) : 0;
        OnSetCursor(this, HTCLIENT, WM_MOUSEMOVE);
        if (!bInside)
            Default();
        return;
    }
    // Outside the preview a drag pauses: the margins keep their last values and follow again when
    // the pointer returns.
    if (!bInside)
        return;
    // Each new margin is stored before it is shown, so the page keeps the exact length. With a
    // page height of 100584, dragging the bottom line to y = 90000 stores 10584, which the edit
    // shows as "1.2" inches.
    CPageTemplate& p = m_pageTemplate;
    // Drags stop at the page edges and never cross the opposite margin.
    if (m_nDragState & kDragTop)
        SetEditValue(kTopId, p.m_nTopMargin = std::clamp(page.y, 0, p.m_nHeight - p.m_nBottomMargin));
    else if (m_nDragState & kDragBottom)
        SetEditValue(
            kBottomId, p.m_nBottomMargin = std::clamp(p.m_nHeight - page.y, 0, p.m_nHeight - p.m_nTopMargin));
    // Tested apart from top and bottom, so a drag from a corner moves both margins in one step.
    if (m_nDragState & kDragLeft)
        SetEditValue(kLeftId, p.m_nLeftMargin = std::clamp(page.x, 0, p.m_nWidth - p.m_nRightMargin));
    else if (m_nDragState & kDragRight)
        SetEditValue(
            kRightId, p.m_nRightMargin = std::clamp(p.m_nWidth - page.x, 0, p.m_nWidth - p.m_nLeftMargin));
    UpdatePreview();
}

// Relies on the state picked by the last hover and does not look for lines again, so a press with
// none picked starts no drag.
void CPageTemplateSettings::OnLButtonDown(UINT, CPoint point)
{
    CPoint page;
    m_bDragging = m_nDragState != 0 && PreviewHit(point, page);
    if (!m_bDragging)
        Default();
}

void CPageTemplateSettings::OnLButtonUp(UINT, CPoint point)
{
    if (!m_bDragging || m_nDragState == 0) {
        Default();
        return;
    }
    m_bDragging = false;
    CPoint page;
    // The Leave event is ignored during a drag, so a release outside has to drop the picked lines
    // and the resize cursor here. Inside, they stay picked for the next press.
    if (!PreviewHit(point, page)) {
        m_nDragState = 0;
        OnSetCursor(this, HTCLIENT, WM_LBUTTONUP);
    }
}

// Sets the cursor on the preview frame alone and ignores its arguments; m_nDragState must be up to
// date before the call.
BOOL CPageTemplateSettings::OnSetCursor(CWnd*, UINT, UINT)
{
    PageMarginsForm* pForm = PageFormOf(*this);
    if (!pForm)
        return FALSE;
    pForm->framePagePreview->setCursor(MarginCursorOf(m_nDragState));
    return TRUE;
}

Qt::CursorShape CPageTemplateSettings::MarginCursorOf(int nDragState)
{
    switch (nDragState) {
    case kDragTop:
    case kDragBottom:
        return Qt::SizeVerCursor;
    case kDragLeft:
    case kDragRight:
        return Qt::SizeHorCursor;
    // Corners on the falling diagonal, top left and bottom right, share one cursor; the other two
    // corners share the opposite one.
    case kDragLeft | kDragTop:
    case kDragRight | kDragBottom:
        return Qt::SizeFDiagCursor;
    case kDragRight | kDragTop:
    case kDragLeft | kDragBottom:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The name reaches m_pageTemplate only after the margins pass the check, whereas m_strName is
// already updated when the check fails.
void CPageTemplateSettings::OnOK()
{
    if (PageMarginsForm* pForm = PageFormOf(*this))
        m_strName = CString(pForm->lineEditName->text().toUtf8().constData());
    // Margins that leave no printable width or height would make every later layout step fail.
    if (m_pageTemplate.GetPrintableWidth() <= 0 || m_pageTemplate.GetPrintableHeight() <= 0) {
        AfxMessageBox("The margins leave no printable area on the page.", MB_ICONEXCLAMATION);
        // Returning without calling the base class keeps the dialog open so that the margins can
        // be corrected.
        return;
    }
    m_pageTemplate.m_strName = m_strName;
    CDialog::OnOK();
}

// The spin range is the edit range shifted by kPageSpinOffset, 1168 to 1173. These entries lead to
// the same handlers as the Qt connections.
BEGIN_MESSAGE_MAP(CPageTemplateSettings, CDialog)
ON_CONTROL(CBN_SELCHANGE, kPageTypeId, OnSelChangeType)
ON_CONTROL(CBN_SELCHANGE, kPageOrientationId, OnSelChangeOrientation)
ON_CONTROL_RANGE(EN_CHANGE, kWidthId, kBottomId, OnEditChange)
ON_NOTIFY_RANGE(UDN_DELTAPOS, kWidthId + kPageSpinOffset, kBottomId + kPageSpinOffset, OnSpinDeltaPos)
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

} // namespace qm
