/*
 * Runs the scan dialog: it loads the stored options, connects a scanner, shows a low-resolution
 * preview and then collects the final pages. OnPreview hands its image to ProcessPreview, which
 * estimates skew and resolution and keeps a straightened picture beside the plain one, so that the
 * check boxes can switch between them without a new scan. OnFinalScan plans the batch and calls
 * AcquirePage, which uses the preview's skew angle and either waits for another page or goes on to
 * FinishScan. Signals from the device manager enable the buttons and update the status line. Work
 * that must wait until the current handler has returned goes through PostDeferred, which drops it
 * if the dialog is gone.
 */
#include "scanning/scandlg.h"

#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/gdi/dc.h"
#include "framework/windows/checkedmessagebox.h"
#include "framework/windows/cursor.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/taskevent.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/windowfunctions.h"
#include "imaging/gear.h"
#include "imaging/imageops.h"
#include "scanning/scancrop.h"
#include "scanning/scanestimation.h"
#include "scanning/scannerdevicemanager.h"
#include "scanning/scanselectsourcedlg.h"
#include "settings/propertiesowner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

enum : DWORD {
    kScanOptionsSetting = 208,
    kResolutionSetting = 209,
    kBrightnessSetting = 210,
    kBitsPerPixelSetting = 216,
};
// The option bits this dialog writes. SaveSettings clears and rebuilds just these, so other bits
// in the same setting, such as kOptionMultiPage, keep their stored values.
constexpr DWORD kDialogOptionBits = CScanDlg::kOptionDeskew | CScanDlg::kOptionAutoPreview
    | CScanDlg::kOptionAutoCrop | CScanDlg::kOptionInvert | CScanDlg::kOptionAutoResolution;
constexpr int kMinResolution = 150;
constexpr int kMaxResolution = 600;
constexpr int kPreviewResolution = 100;
constexpr int kDefaultResolution = 300;
constexpr int kDefaultBrightness = -25;
// Lies in the range Qt leaves to applications, which starts at QEvent::User (1000).
constexpr int kSetCursorEvent = 1001;

QString ScanTr(const char* lpszText)
{
    return QCoreApplication::translate("CScanDlg", lpszText);
}

CString StringById(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return text;
}

// The pointers are null until setupUi runs and do not own the widgets: each widget has the dialog
// or one of its group boxes as parent, so Qt deletes them together with the dialog.
struct ScanDlgForm
{
    QMQtPaintFrame* previewFrame = nullptr;
    QGroupBox* label9 = nullptr;
    QScrollBar* scrollBar2 = nullptr;
    QLabel* label2 = nullptr;
    QLabel* staticBrightness = nullptr;
    QLabel* labelDarkness = nullptr;
    QScrollBar* scrollBarBrightness = nullptr;
    QLabel* labelBrightness = nullptr;
    QLabel* labelBrightnessValue = nullptr;
    QCheckBox* checkBox6 = nullptr;
    QCheckBox* checkBox3 = nullptr;
    QCheckBox* checkBox2 = nullptr;
    QLabel* labelDevice = nullptr;
    QPushButton* selectScanner = nullptr;
    QPushButton* pushButton3 = nullptr;
    QCheckBox* checkBox1 = nullptr;
    QCheckBox* checkBox4 = nullptr;
    QPushButton* pushButton2 = nullptr;
    QPushButton* pushButton1 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QLabel* labelStatus = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CScanDlg"));
        pDialog->resize(661, 445);
        pDialog->setWindowTitle(ScanTr("Scan"));
        auto* pMain = new QGridLayout(pDialog);
        pMain->setObjectName(QStringLiteral("gridLayout_2"));
        // Returns the pointer it was given, with its type, so that a widget can be created, named
        // and stored or added to a layout in one expression.
        auto named = [](auto* pWidget, const char* lpszName) {
            pWidget->setObjectName(QString::fromLatin1(lpszName));
            return pWidget;
        };
        previewFrame = named(new QMQtPaintFrame(pDialog), "previewFrame");
        previewFrame->setMinimumSize(300, 370);
        QSizePolicy stretch(QSizePolicy::Preferred, QSizePolicy::Preferred);
        stretch.setHorizontalStretch(1);
        stretch.setVerticalStretch(1);
        previewFrame->setSizePolicy(stretch);
        previewFrame->setFrameShape(QFrame::WinPanel);
        previewFrame->setFrameShadow(QFrame::Sunken);
        // Without tracking, Qt reports moves only while a button is held, and the cursor could not
        // change when the mouse merely passes over an edge of the crop rectangle.
        previewFrame->setMouseTracking(true);
        pMain->addWidget(previewFrame, 0, 0, 11, 1);

        label9 = named(new QGroupBox(ScanTr("Scanner"), pDialog), "label9");
        auto* pInner = new QGridLayout(label9);
        pInner->setObjectName(QStringLiteral("gridLayout"));
        pInner->setHorizontalSpacing(12);
        pInner->addWidget(named(new QLabel(ScanTr("Resolution"), label9), "static0"), 0, 0);
        scrollBar2 = named(new QScrollBar(Qt::Horizontal, label9), "scrollBar2");
        scrollBar2->setMinimumWidth(90);
        scrollBar2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The same limits as the clamp in ScrollResolution; if they differed, the slider and the
        // stored resolution could disagree.
        scrollBar2->setRange(kMinResolution, kMaxResolution);
        pInner->addWidget(scrollBar2, 0, 2);
        label2 = named(new QLabel(label9), "label2");
        pInner->addWidget(label2, 0, 4);
        staticBrightness = named(new QLabel(ScanTr("Brightness"), label9), "staticBrightness");
        pInner->addWidget(staticBrightness, 1, 0);
        labelDarkness = named(new QLabel(label9), "labelDarkness");
        labelDarkness->setPixmap(QPixmap(QStringLiteral(":/icons/other/DARKNESS.PNG")));
        pInner->addWidget(labelDarkness, 1, 1);
        scrollBarBrightness = named(new QScrollBar(Qt::Horizontal, label9), "scrollBarBrightness");
        scrollBarBrightness->setMinimumWidth(90);
        // Must match the clamp in ScrollBrightness.
        scrollBarBrightness->setRange(-100, 100);
        pInner->addWidget(scrollBarBrightness, 1, 2);
        labelBrightness = named(new QLabel(label9), "labelBrightness");
        labelBrightness->setPixmap(QPixmap(QStringLiteral(":/icons/other/BRIGHTNS.PNG")));
        pInner->addWidget(labelBrightness, 1, 3);
        labelBrightnessValue = named(new QLabel(label9), "labelBrightnessValue");
        pInner->addWidget(labelBrightnessValue, 1, 4);
        pMain->addWidget(label9, 0, 1, 1, 2);

        auto* static2 = named(new QGroupBox(ScanTr("Automatic"), pDialog), "static2");
        auto* pAutomatic = new QVBoxLayout(static2);
        pAutomatic->setObjectName(QStringLiteral("verticalLayout"));
        checkBox6 = named(new QCheckBox(ScanTr("Resolution"), static2), "checkBox6");
        checkBox3 = named(new QCheckBox(ScanTr("Cropping"), static2), "checkBox3");
        checkBox2 = named(new QCheckBox(ScanTr("Preview"), static2), "checkBox2");
        for (QCheckBox* pBox : { checkBox6, checkBox3, checkBox2 })
            pAutomatic->addWidget(pBox);
        pMain->addWidget(static2, 1, 1, 5, 1);

        auto* groupBox = named(new QGroupBox(ScanTr("Device"), pDialog), "groupBox");
        auto* pDevice = new QVBoxLayout(groupBox);
        pDevice->setObjectName(QStringLiteral("verticalLayout_3"));
        labelDevice = named(new QLabel(groupBox), "labelDevice");
        labelDevice->setMinimumSize(160, 20);
        labelDevice->setWordWrap(false);
        pDevice->addWidget(labelDevice);
        pMain->addWidget(groupBox, 1, 2);

        selectScanner = named(new QPushButton(ScanTr("Select Scanner"), pDialog), "selectScanner");
        pMain->addWidget(selectScanner, 3, 2);
        pushButton3 = named(new QPushButton(ScanTr("Reset to Default"), pDialog), "pushButton3");
        pMain->addWidget(pushButton3, 4, 2);

        auto* static3 = named(new QGroupBox(ScanTr("Image processing"), pDialog), "static3");
        auto* pProcessing = new QVBoxLayout(static3);
        pProcessing->setObjectName(QStringLiteral("verticalLayout_2"));
        checkBox1 = named(new QCheckBox(ScanTr("Deskew"), static3), "checkBox1");
        checkBox4 = named(new QCheckBox(ScanTr("Invert"), static3), "checkBox4");
        pProcessing->addWidget(checkBox1);
        pProcessing->addWidget(checkBox4);
        pMain->addWidget(static3, 6, 1, 5, 1);

        pushButton2 = named(new QPushButton(ScanTr("Preview"), pDialog), "pushButton2");
        pMain->addWidget(pushButton2, 7, 2);
        pushButton1 = named(new QPushButton(ScanTr("Final Scan"), pDialog), "pushButton1");
        pMain->addWidget(pushButton1, 8, 2);
        buttonBox = named(new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Vertical, pDialog), "buttonBox");
        pMain->addWidget(buttonBox, 9, 2);
        labelStatus = named(new QLabel(pDialog), "labelStatus");
        pMain->addWidget(labelStatus, 15, 0, 1, 3);
        // Push buttons in a QDialog are auto-default unless told otherwise, so pressing Enter
        // could start a scan or a reset.
        for (QPushButton* pButton : { selectScanner, pushButton3, pushButton2, pushButton1 })
            pButton->setAutoDefault(false);
    }

    // Gives the widgets the numeric ids by which IsChecked, SetChecked, EnableItem and the data
    // exchange find them. It reads the pointers that setupUi fills, so it has to run afterwards.
    void StampControlIds()
    {
        const struct
        {
            QWidget* pWidget;
            UINT nId;
        } ids[] = {
            { labelBrightnessValue, CScanDlg::IDC_BRIGHTNESS_VALUE },
            { scrollBarBrightness, CScanDlg::IDC_BRIGHTNESS },
            { pushButton3, CScanDlg::IDC_RESET },
            { checkBox1, CScanDlg::IDC_DESKEW },
            { checkBox2, CScanDlg::IDC_AUTO_PREVIEW },
            { checkBox3, CScanDlg::IDC_AUTO_CROP },
            { checkBox4, CScanDlg::IDC_INVERT },
            { checkBox6, CScanDlg::IDC_AUTO_RESOLUTION },
            { selectScanner, CScanDlg::IDC_SELECT_SCANNER },
            { pushButton1, CScanDlg::IDC_FINAL_SCAN },
            { pushButton2, CScanDlg::IDC_PREVIEW_BUTTON },
            { labelStatus, CScanDlg::IDC_STATUS },
            { previewFrame, CScanDlg::IDC_PREVIEW },
            { label2, CScanDlg::IDC_RESOLUTION_VALUE },
            { scrollBar2, CScanDlg::IDC_RESOLUTION },
            { labelDarkness, 101 },
            { labelBrightness, 100 },
            { label9, 1096 },
        };
        for (const auto& entry : ids)
            CWnd::SetControlId(entry.pWidget, entry.nId);
    }
};

// Null while the dialog has no window or the window holds another kind of form, so callers test
// the result before use.
ScanDlgForm* ScanFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<ScanDlgForm>() : nullptr;
}

// The Windows scroll code of a Qt slider action.
UINT ScrollCodeOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINERIGHT;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINELEFT;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGERIGHT;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGELEFT;
    case QAbstractSlider::SliderToMinimum:
        return SB_LEFT;
    case QAbstractSlider::SliderToMaximum:
        return SB_RIGHT;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    // ScrollValue leaves the value unchanged for this code, so an unknown action moves nothing.
    default:
        return SB_ENDSCROLL;
    }
}

// Steps a slider value by a scroll code; page steps come from the caller.
int ScrollValue(int nValue, UINT nCode, int nPos, int nPageLeft, int nPageRight)
{
    switch (nCode) {
    // SB_RIGHT, which ScrollCodeOf makes from the jump to the maximum, counts as a single step
    // here, and SB_LEFT likewise below.
    case SB_LINERIGHT:
    case SB_RIGHT:
        return nValue + 1;
    case SB_LINELEFT:
    case SB_LEFT:
        return nValue - 1;
    case SB_PAGELEFT:
        return nPageLeft;
    case SB_PAGERIGHT:
        return nPageRight;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        return nPos;
    default:
        return nValue;
    }
}

// Turns the page in place, keeping its size (clockwise for positive angles).
void RotateKeepingSize(TImage*& pImage, double angle)
{
    // The gear borrows the image for the rotation. The pointer is read back afterwards because the
    // gear may hold a different image by then, which is why the parameter is a reference to a
    // pointer: the caller's own pointer must follow.
    CGear gear;
    gear.m_pPage = pImage;
    gear.Rotate(angle, 0);
    pImage = gear.m_pPage;
    gear.m_pPage = nullptr; // not the gear's own
}

// Watches the preview frame's size.
class ScanPreviewPainter : public IPaintTarget
{
public:
    explicit ScanPreviewPainter(CPreviewWnd& preview)
        : m_preview(preview)
    {
    }
    void PaintWidget(QWidget*, QPainter& painter, QPaintEvent*) override
    {
        // The painter belongs to Qt and is valid for this paint event, so the device context that
        // borrows it lives no longer than the call.
        CLentPainterDC dc(&painter);
        m_preview.OnDraw(&dc);
    }

private:
    // A reference to the dialog's own member. The destructor of CScanDlg detaches the painter from
    // the frame so that no paint event can reach a preview that is being destroyed.
    CPreviewWnd& m_preview;
};

// May be null. Readers then fall back on fixed defaults, and SaveSettings stores nothing.
IPropertiesOwner* ScanSettingsOwner()
{
    return GetSettingsApp();
}

} // namespace

CString g_LastScannedFile;

int ScrollResolution(int nValue, UINT nCode, int nPos)
{
    // Page steps go to the next multiple of 25 in their direction, not by a fixed distance: from
    // 310, page left gives 300 and page right 325; from 300, they give 275 and 325. The result is
    // held between 150 and 600.
    const int v = ScrollValue(nValue, nCode, nPos, ((nValue + 24) / 25) * 25 - 25, (nValue / 25) * 25 + 25);
    return std::clamp(v, kMinResolution, kMaxResolution);
}

int ScrollBrightness(int nValue, UINT nCode, int nPos)
{
    // Page steps are 10, and the clamp comes last: page right from 95 gives 105 and then 100.
    return std::clamp(ScrollValue(nValue, nCode, nPos, nValue - 10, nValue + 10), -100, 100);
}

CString BrightnessText(int nBrightness)
{
    // Zero is handled apart because the format would print it as "+0 %". Other values keep their
    // sign: 25 gives "+25 %" and -25 gives "-25 %".
    if (nBrightness == 0)
        return CString("0");
    CString text;
    text.Format("%+d %%", nBrightness);
    return text;
}

QMQtScanDlg::QMQtScanDlg(QMQtDialogUI* pUi, QWidget* pParent, CScanDlg* pDialog)
    : QMQtDialog(pUi, pParent, pDialog)
    , m_pScanDlg(pDialog)
{
}

// The factory installs this filter on the preview frame, so the resizes handled here are the
// frame's; those of the window itself are left out. The event is passed on to the base class in
// either case.
bool QMQtScanDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The refit runs after the resize is done, and only while the dialog is still there.
    if (pEvent->type() == QEvent::Resize && pWatched != this) {
        // The task captures this copy, not the window, so it can still run after the window has
        // gone. A QPointer turns null when its object is destroyed.
        QPointer<CScanDlg> pDialog = m_pScanDlg;
        RunTaskFunction([pDialog] {
            if (pDialog)
                pDialog->OnPreviewResized();
        });
    }
    return QMQtDialog::eventFilter(pWatched, pEvent);
}

CScanDlg::CScanDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_selfOwner(this, [](CScanDlg*) {})
{
    // m_selfOwner points at this dialog with a deleter that does nothing, so it does not control
    // the dialog's lifetime. It exists so that the weak m_self can expire: once the destructor
    // resets the owner, tasks queued by PostDeferred find nothing to lock.
    m_self = m_selfOwner;
    RegisterUiFactory(this, [this] {
        CWnd* pParent = ParentOrMainWnd(GetParent());
        QMQtDialog* pWindow = new QMQtScanDlg(
            new QMQtDialogUIImpl<ScanDlgForm>, pParent ? pParent->GetSafeHwnd() : nullptr, this);
        ScanDlgForm* pForm = pWindow->GetFormUi<ScanDlgForm>();
        if (!pForm)
            return pWindow;
        // Comes before the dialog uses its controls, since the helpers look them up by id.
        pForm->StampControlIds();
        // Buttons act when clicked, check boxes whenever their state changes.
        const struct
        {
            QAbstractButton* pButton;
            bool bToggles;
            void (CScanDlg::*handler)();
            const char* lpszName;
        } controls[] = {
            { pForm->pushButton1, false, &CScanDlg::OnFinalScan, "OnFinalScan" },
            { pForm->pushButton2, false, &CScanDlg::OnPreview, "OnPreview" },
            { pForm->pushButton3, false, &CScanDlg::OnResetToDefault, "OnResetToDefault" },
            { pForm->selectScanner, false, &CScanDlg::OnSelectScanner, "OnSelectScanner" },
            { pForm->checkBox1, true, &CScanDlg::OnDeskew, "OnDeskew" },
            { pForm->checkBox3, true, &CScanDlg::OnCropping, "OnCropping" },
            { pForm->checkBox4, true, &CScanDlg::OnInvert, "OnInvert" },
            { pForm->checkBox6, true, &CScanDlg::OnAutoResolution, "OnAutoResolution" },
        };
        for (const auto& entry : controls) {
            // The table is local to the factory, while the slot lives as long as the connection,
            // so the member pointer is copied into the lambda.
            auto handler = entry.handler;
            auto slot = GuardedSlot(entry.lpszName, [this, handler] { (this->*handler)(); });
            if (entry.bToggles)
                QObject::connect(entry.pButton, &QAbstractButton::toggled, this, slot);
            else
                QObject::connect(entry.pButton, &QAbstractButton::clicked, this, slot);
        }
        for (QScrollBar* pSlider : { pForm->scrollBar2, pForm->scrollBarBrightness }) {
            const UINT nId = pSlider == pForm->scrollBar2 ? UINT(IDC_RESOLUTION) : UINT(IDC_BRIGHTNESS);
            QObject::connect(pSlider, &QAbstractSlider::actionTriggered, this,
                GuardedSlot("OnHScroll", [this, pSlider, nId](int action) {
                    // Qt emits actionTriggered after it has moved sliderPosition but before it
                    // changes the value. The position read here is therefore the requested one,
                    // and the one set afterwards decides where the slider ends up.
                    OnHScroll(ScrollCodeOf(action), pSlider->sliderPosition(), nId);
                    // The slider takes its position from here once the action is done.
                    pSlider->setSliderPosition(nId == IDC_RESOLUTION ? m_nCurrentResolution : m_nBrightness);
                }));
        }
        if (CScannerSignals* pSignals = CScannerDeviceManager::Instance().GetSignals()) {
            connect(pSignals, &CScannerSignals::status, this, [this](const CString& text) {
                QM_VLOG(2) << "Status: " << text.GetString();
                SetStatus(text);
            });
            // A device that becomes ready unlocks the buttons and, if automatic preview is on,
            // starts one. The preview is posted so that the scan does not run inside the device
            // manager's signal.
            connect(pSignals, &CScannerSignals::ready, this, [this] {
                EnableControls(true);
                if (IsChecked(IDC_AUTO_PREVIEW))
                    PostDeferred(&CScanDlg::OnPreview);
            });
            connect(pSignals, &CScannerSignals::unready, this, [this] { EnableControls(false); });
            connect(pSignals, &CScannerSignals::deviceChanged, this,
                [this](const CString& id) { OnDeviceChanged(id); });
            // The Select Scanner button stays disabled between a request to the device and its
            // answer, so the device cannot be changed from here in the meantime.
            connect(
                pSignals, &CScannerSignals::deviceRequested, this, [this](CScannerSignals::Request request) {
                    QM_VLOG(3) << "Device requested [" << request << "]";
                    EnableItem(IDC_SELECT_SCANNER, false);
                });
            connect(
                pSignals, &CScannerSignals::deviceAnswered, this, [this](CScannerSignals::Request request) {
                    QM_VLOG(3) << "Device answered [" << request << "]";
                    EnableItem(IDC_SELECT_SCANNER, true);
                });
        }
        // The brightness row is hidden, but its value is still in use: it is loaded from the
        // settings, sent to the scanner by ApplyScanSettings and stored again by SaveSettings.
        for (QWidget* pWidget :
            std::initializer_list<QWidget*> { pForm->staticBrightness, pForm->labelDarkness,
                pForm->scrollBarBrightness, pForm->labelBrightness, pForm->labelBrightnessValue })
            pWidget->hide();
        // The frame is given a plain pointer, so the dialog holds the painter in a member and
        // clears the pointer in its destructor.
        m_pPreviewPainter = std::make_unique<ScanPreviewPainter>(m_wndPreview);
        pForm->previewFrame->SetDrawTarget(m_pPreviewPainter.get());
        pForm->previewFrame->installEventFilter(pWindow);
        return pWindow;
    });
}

CScanDlg::~CScanDlg()
{
    // The frame must let go of the painter first, because the painter is a member and is destroyed
    // along with the dialog.
    if (ScanDlgForm* pForm = ScanFormOf(*this)) {
        pForm->previewFrame->SetDrawTarget(nullptr);
    }
    // Asking HasInstance first avoids calling Instance when no manager exists. The slots are
    // disconnected before the device, so that signals sent while the device closes do not reach a
    // dialog that is being torn down.
    if (CScannerDeviceManager::HasInstance()) {
        if (CScannerSignals* pSignals = CScannerDeviceManager::Instance().GetSignals())
            disconnect(pSignals, nullptr, this, nullptr);
        CScannerDeviceManager::Instance().Disconnect();
    }
    // From here on m_self is expired, and handlers still waiting in the queue do nothing.
    m_selfOwner.reset();
    DestroyOnDelete();
}

// UpdateData(TRUE) copies the controls into these fields and UpdateData(FALSE) writes them back.
// The boxes for preview, cropping and inversion are not part of this exchange; their state is read
// from the widgets with IsChecked.
void CScanDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_PREVIEW), m_wndPreview);
    DDX_Scroll(pDX, int(IDC_RESOLUTION), m_nResolution);
    DDX_Check(pDX, int(IDC_DESKEW), m_bDeskew);
    DDX_Check(pDX, int(IDC_AUTO_RESOLUTION), m_bAutoResolution);
    DDX_Scroll(pDX, int(IDC_BRIGHTNESS), m_nBrightness);
}

BOOL CScanDlg::OnInitDialog()
{
    IPropertiesOwner* pSettings = ScanSettingsOwner();
    const DWORD dwOptions = pSettings ? pSettings->GetHiddenDword(kScanOptionsSetting) : 0;
    m_nResolution = pSettings ? pSettings->GetHiddenInt(kResolutionSetting) : kDefaultResolution;
    // The user's own resolution is kept apart from the one in use, so that OnAutoResolution can go
    // back to it when the automatic choice is switched off.
    m_nManualResolution = m_nResolution;
    m_nBrightness = pSettings ? pSettings->GetHiddenInt(kBrightnessSetting) : kDefaultBrightness;
    m_bDeskew = (dwOptions & kOptionDeskew) ? 1 : 0;
    m_bAutoResolution = (dwOptions & kOptionAutoResolution) ? 1 : 0;
    m_bMultiPage = (dwOptions & kOptionMultiPage) ? 1 : 0;
    m_nPagesToScan = 1;
    m_nCurrentResolution = m_nResolution;
    m_acquired.reset();
    m_processed.reset();
    m_current.reset();
    m_dSkewAngle = 0.0;
    m_pages.clear();

    // The fields are set before this call because, as in MFC, the base class writes them to the
    // controls through DoDataExchange.
    CDialog::OnInitDialog();
    if (ScanDlgForm* pForm = ScanFormOf(*this)) {
        // These boxes lie outside the data exchange and are set by hand. The blockers keep
        // OnCropping and OnInvert from running while the dialog is still being set up.
        const QSignalBlocker previewBlocker(pForm->checkBox2);
        const QSignalBlocker cropBlocker(pForm->checkBox3);
        const QSignalBlocker invertBlocker(pForm->checkBox4);
        pForm->checkBox2->setChecked(dwOptions & kOptionAutoPreview);
        pForm->checkBox3->setChecked(dwOptions & kOptionAutoCrop);
        pForm->checkBox4->setChecked(dwOptions & kOptionInvert);
    }

    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->setMouseTracking(true);
    HookWidgetEvents({ QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
        kSetCursorEvent, QEvent::WindowActivate });
    SetTimer(kAnimationTimer, kAnimationPeriodMs);

    ShowResolution(m_nCurrentResolution);
    ShowBrightness();
    SetChecked(IDC_DESKEW, m_bDeskew != 0);

    // Both rectangles exist from here until FinishScan or ClearPreview drops them. The handlers
    // take a null rectangle to mean that there is nothing to hit or crop. UpdatePreviewRect does
    // nothing without one, so the object has to be created first.
    m_pPreviewRect = std::make_unique<CRect>();
    UpdatePreviewRect();
    m_bPreviewPresent = 0;
    m_pCropRect = std::make_unique<CRect>();
    m_bDragging = 0;
    m_nDragHandle = 0;

    OnDeskew();
    EnableItem(IDC_AUTO_CROP, m_bPreviewPresent != 0);
    // Lets OnShowWindow start one automatic preview when the dialog appears.
    m_bAutoPreviewPending = 1;
    m_bBatchActive = 0;

    OnAutoResolution();
    // Locked before the device is selected, so that a ready signal sent during the connection is
    // not undone by a later disabling.
    EnableControls(false);
    // The stored device is tried first; the user is asked when there is none or it does not
    // connect.
    if (!SelectDevice())
        OnSelectScanner();
    return TRUE;
}

bool CScanDlg::SelectDevice()
{
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    if (CScannerSignals* pSignals = manager.GetSignals())
        emit pSignals->status(CString(ScanTr("Selecting device...")));
    // An empty id means that no device is stored. That case and a failed connection both clear the
    // label and return false.
    const TScannerDeviceInfo device = LoadSelectedDevice();
    ScanDlgForm* pForm = ScanFormOf(*this);
    if (!device.strId.IsEmpty() && manager.ConnectDevice(device.strId)) {
        if (pForm)
            pForm->labelDevice->setText(device.strName.ToQString());
        return true;
    }
    if (pForm)
        pForm->labelDevice->clear();
    return false;
}

void CScanDlg::OnSelectScanner()
{
    // If the source dialog is not confirmed, the present connection is left alone. A failed new
    // connection shows as an empty device label.
    if (SelectScannerSource())
        SelectDevice();
}

bool SelectScannerSource()
{
    // Stored before the dialog opens, so it holds even if the user then cancels. A value of 8
    // makes OnPreview and AcquirePage turn their working image into black and white.
    if (IPropertiesOwner* pSettings = ScanSettingsOwner())
        pSettings->SetHiddenInt(kBitsPerPixelSetting, 8);
    CScanSelectSourceDlg dialog;
    return dialog.DoModal() == IDOK;
}

bool IsScannerAvailable()
{
    return CScannerDeviceManager::Instance().IsAvailable();
}

void CScanDlg::OnDeviceChanged(const CString& id)
{
    // The signal carries just the id, so the name is looked up in the device list. An id that is
    // not in the list leaves the name empty, which clears the label.
    CString strName;
    for (const TScannerDeviceInfo& device : CScannerDeviceManager::Instance().GetDeviceList())
        if (device.strId == id)
            strName = device.strName;
    QM_VLOG(3) << "Device is changed. New device: [" << id.GetString() << "][" << strName.GetString() << "]";
    if (ScanDlgForm* pForm = ScanFormOf(*this)) {
        // The label does not wrap, so a long name is cut to its present width and ends in an
        // ellipsis.
        const QFontMetrics metrics(pForm->labelDevice->font());
        pForm->labelDevice->setText(
            metrics.elidedText(strName.ToQString(), Qt::ElideRight, pForm->labelDevice->width()));
    }
}

void CScanDlg::OnResetToDefault()
{
    m_nResolution = m_nCurrentResolution = kDefaultResolution;
    ShowResolution(m_nCurrentResolution);
    m_nBrightness = kDefaultBrightness;
    ShowBrightness();
    m_bDeskew = 1;
    // SetChecked blocks the box's signals, so the matching handler has to be called explicitly,
    // here and for cropping below.
    SetChecked(IDC_DESKEW, true);
    OnDeskew();
    SetChecked(IDC_AUTO_CROP, true);
    OnCropping();
    m_bMultiPage = 1;
    // Has to come before OnAutoResolution, which starts by reading the controls back into the
    // fields and would otherwise pick up the old states.
    UpdateData(FALSE);
    OnAutoResolution();
}

void CScanDlg::OnHScroll(UINT nSBCode, int nPos, UINT nSliderId)
{
    ScanDlgForm* pForm = ScanFormOf(*this);
    if (nSliderId == IDC_RESOLUTION) {
        // Changes the current resolution and the slider but not m_nResolution, which follows when
        // UpdateData(TRUE) next reads the slider, for instance at the start of OnFinalScan.
        m_nCurrentResolution = ScrollResolution(m_nCurrentResolution, nSBCode, nPos);
        ShowResolution(m_nCurrentResolution);
        if (pForm) {
            const QSignalBlocker blocker(pForm->scrollBar2);
            pForm->scrollBar2->setValue(m_nCurrentResolution);
        }
    } else if (nSliderId == IDC_BRIGHTNESS) {
        m_nBrightness = ScrollBrightness(m_nBrightness, nSBCode, nPos);
        ShowBrightness();
    }
}

void CScanDlg::OnDeskew()
{
    m_bDeskew = IsChecked(IDC_DESKEW) ? 1 : 0;
    if (m_bPreviewPresent) {
        // Both pictures come from the same scan, so switching deskew swaps the image shown and
        // needs neither a new scan nor a new rotation.
        m_current = m_bDeskew ? m_processed : m_acquired;
        if (!m_current)
            return;
        m_wndPreview.ShowImage(m_current->GetImage(), true);
        if (m_pCropRect)
            DrawCropRect();
        else
            m_wndPreview.SetSelection(CRect());
    }
    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->update();
}

void CScanDlg::OnInvert()
{
    // Without a preview there is nothing to redraw; ProcessPreview reads the box when it shows the
    // next one.
    if (!m_bPreviewPresent)
        return;
    // The preview follows the check box rather than toggling, so that it shows the final pages
    // as they will be inverted even when the option was on before the first preview.
    m_wndPreview.SetInvert(IsChecked(IDC_INVERT));
    m_wndPreview.Invalidate();
}

void CScanDlg::OnAutoResolution()
{
    // Reads the check box into m_bAutoResolution. It also overwrites m_nResolution with the
    // slider's position, so the new resolution is assigned after it.
    UpdateData(TRUE);
    const int nResolution
        = m_bAutoResolution && m_nAutoResolution > 0 ? m_nAutoResolution : m_nManualResolution;
    // With a manual value of 200 and an estimate of 300, a ticked box gives 300 and a cleared one
    // 200. An estimate of 0 means none has been made, and the manual value stands.
    m_nResolution = m_nCurrentResolution = nResolution;
    ShowResolution(nResolution);
    UpdateData(FALSE);
    // The slider is locked while the resolution is chosen automatically.
    EnableItem(IDC_RESOLUTION, !m_bAutoResolution);
    EnableItem(IDC_RESOLUTION_VALUE, !m_bAutoResolution);
}

void CScanDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kAnimationTimer) {
        // The label's own text is the state of the animation: each tick derives the next text from
        // the one now shown.
        if (ScanDlgForm* pForm = ScanFormOf(*this))
            pForm->labelStatus->setText(AnimateStatusDots(CString(pForm->labelStatus->text())).ToQString());
        return;
    }
    if (nIDEvent == kReadyTimer) {
        if (CScannerDeviceManager::Instance().IsReady()) {
            // Stopped before the preview starts, because OnPreview sets the same timer again if
            // the device is no longer ready; stopping it afterwards would end that new wait.
            KillTimer(kReadyTimer);
            OnPreview();
        }
        return;
    }
    CDialog::OnTimer(nIDEvent);
}

void CScanDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    // The flag is cleared once a preview has been posted, so hiding and showing the dialog again
    // does not start another from here.
    if (m_bAutoPreviewPending && bShow && IsChecked(IDC_AUTO_PREVIEW)) {
        PostDeferred(&CScanDlg::OnPreview);
        m_bAutoPreviewPending = 0;
    }
}

void CScanDlg::SaveSettings()
{
    IPropertiesOwner* pSettings = ScanSettingsOwner();
    if (!pSettings)
        return;
    // The manual value is stored, not the current one, so that an automatic estimate does not
    // replace the user's choice.
    pSettings->SetHiddenInt(kResolutionSetting, m_nManualResolution);
    pSettings->SetHiddenInt(kBrightnessSetting, m_nBrightness);
    // Starts from the stored value and clears this dialog's bits, so that an option switched off
    // is really removed while foreign bits survive.
    DWORD dwOptions = pSettings->GetHiddenDword(kScanOptionsSetting) & ~kDialogOptionBits;
    if (m_bDeskew)
        dwOptions |= kOptionDeskew;
    if (IsChecked(IDC_AUTO_PREVIEW))
        dwOptions |= kOptionAutoPreview;
    if (IsChecked(IDC_AUTO_CROP))
        dwOptions |= kOptionAutoCrop;
    if (IsChecked(IDC_INVERT))
        dwOptions |= kOptionInvert;
    if (m_bAutoResolution)
        dwOptions |= kOptionAutoResolution;
    pSettings->SetHiddenDword(kScanOptionsSetting, dwOptions);
}

void CScanDlg::ApplyScanSettings(bool bPreview)
{
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    // Begins with the manager's present settings, so fields not assigned below keep their values.
    TScanSettings settings = manager.GetScanSettings();
    const int nBits = ScanSettingsOwner() ? ScanSettingsOwner()->GetHiddenInt(kBitsPerPixelSetting) : 8;
    settings.fBrightness = float(std::clamp(m_nBrightness, -100, 100));
    settings.fContrast = 0.f;
    // A preview uses 100 dpi whatever the user chose; the final scan uses m_nResolution, which
    // therefore has to be up to date before this call.
    settings.fXResolution = settings.fYResolution = float(bPreview ? kPreviewResolution : m_nResolution);
    // At one bit per pixel the colour mode stays as the manager had it.
    if (nBits > 1)
        settings.nColorMode = 1;
    settings.nBitsPerPixel = nBits;
    settings.fRangeMin = -100.f;
    settings.fRangeMax = 100.f;
    manager.SetScanSettings(settings);
    manager.ApplyScanSettings();
}

// Switches the buttons that must not be used while the scanner is busy or unready. A path that
// disables them has to lead to one that enables them again, such as the ready signal or the end of
// OnPreview.
void CScanDlg::EnableControls(bool bEnable)
{
    for (UINT nId : { UINT(IDC_PREVIEW_BUTTON), UINT(IDC_FINAL_SCAN), UINT(IDC_RESET), UINT(IDCANCEL) })
        EnableItem(nId, bEnable);
}

void CScanDlg::ClearPreview()
{
    if (m_bPreviewPresent) {
        m_wndPreview.ShowImage(nullptr, false);
        m_acquired.reset();
        m_processed.reset();
    }
    // With these gone, the mouse and cropping handlers find no rectangle and leave the preview
    // alone.
    m_pPreviewRect.reset();
    m_pCropRect.reset();
}

void CScanDlg::ResizePages(size_t nPages)
{
    m_pages.resize(nPages);
}

void CScanDlg::OnCancel()
{
    // The images and pages are released before the base class ends the dialog, so a cancelled
    // dialog leaves no pages for its caller.
    ClearPreview();
    ResizePages(0);
    CDialog::OnCancel();
}

// --- Preview and acquisition ------------------------------------------------------------------

void CScanDlg::OnPreview()
{
    QM_VLOG(6) << "Starting scan preview";
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    // A ready device is scanned at once and the method ends inside this block. Otherwise the old
    // preview is dropped and the method either waits for the device by timer or reports that none
    // is selected.
    if (manager.IsReady()) {
        ApplyScanSettings(true);
        QM_VLOG(6) << "Acquire image";
        // Held by a shared pointer because m_current, m_acquired and m_processed may all refer to
        // the same image.
        m_current = std::make_shared<CImage>(manager.Scan());
        if (!m_current->IsEmpty()) {
            TImage* pImage = m_current->GetImage();
            ImgToGray(pImage);
            QM_VLOG(6) << "Image acquisition successfull";
            // The conversion works on the image inside m_current, so both the plain and the
            // straightened preview are made from the converted picture.
            if (ScanSettingsOwner() && ScanSettingsOwner()->GetHiddenInt(kBitsPerPixelSetting) == 8) {
                CWaitCursor wait;
                ImgToBilevel(pImage, ImgAutoThreshold(pImage));
                ImgInvert(pImage);
            }
            EnableControls(true);
            ProcessPreview();
        } else {
            QM_VLOG(6) << "Image acquisition failed";
            EnableControls(true);
        }
        return;
    }
    QM_VLOG(6) << "Transfer is not ready";
    UpdateData(TRUE);
    m_processed.reset();
    m_acquired.reset();
    m_dSkewAngle = 0.0;
    // Covers an earlier preview, so that no old picture stays on the screen while the device gets
    // ready.
    if (m_current) {
        m_current.reset();
        m_wndPreview.ShowImage(nullptr, false);
    }
    SetStatusById(24624);
    SetStatusById(24635);
    EnableControls(false);
    ApplyScanSettings(true);
    if (manager.IsSelected()) {
        // The device is selected but not ready yet. OnTimer asks it at each tick and calls this
        // method again once it is.
        SetTimer(kReadyTimer, kReadyPeriodMs);
        return;
    }
    m_current.reset();
    QM_VLOG(6) << "Device is not selected";
    // Someone who cancelled needs no message; the notice is for a device that is really not
    // selected.
    if (manager.IsCancelled()) {
        QM_VLOG(6) << "Transfer was cancelled";
    } else {
        AfxMessageBox(24633, MB_ICONINFORMATION);
        QM_VLOG(6) << "Transfer was not cancelled";
    }
    EnableControls(true);
}

void CScanDlg::ProcessPreview()
{
    if (!m_current || m_current->IsEmpty())
        return;
    m_processed = m_current;
    m_acquired = m_processed;
    // The rotation needs an image of its own: m_acquired shares the scanned one and has to stay
    // unrotated for when deskew is off.
    TImage* pCopy = nullptr;
    if (const BITMAPINFOHEADER* pHeader = ImgGetHeader(m_current->GetImage());
        pHeader && GearImageFromDib(0, 0, pHeader, &pCopy) == 0 && pCopy) {
        m_nAutoResolution = m_nResolution;
        int nSpacing = 0;
        m_dSkewAngle = EstimateSkewAndSpacing(pCopy, &nSpacing);
        const int nSuggested = ResolutionForSpacing(nSpacing, ImgGetDpiX(pCopy), ImgGetDpiY(pCopy));
        // If the copy reports 100 dpi and 300 is suggested, 300 becomes the automatic resolution
        // and the box is enabled. A suggestion equal to the copy's own resolution leaves nothing
        // to choose, so the box is disabled and cleared.
        if (nSuggested != ImgGetDpiY(pCopy)) {
            m_nAutoResolution = nSuggested;
            EnableItem(IDC_AUTO_RESOLUTION, true);
        } else {
            EnableItem(IDC_AUTO_RESOLUTION, false);
            m_bAutoResolution = 0;
        }
        // The fields must reach the controls first, since OnAutoResolution reads them back from
        // there.
        UpdateData(FALSE);
        if (m_bAutoResolution)
            OnAutoResolution();
        if (m_dSkewAngle != 0.0)
            RotateKeepingSize(pCopy, m_dSkewAngle);
        // Wrapped after the rotation, because RotateKeepingSize may have changed the pointer.
        m_processed = std::make_shared<CImage>(pCopy);
    } else {
        m_processed = m_acquired;
    }
    m_current = m_bDeskew ? m_processed : m_acquired;
    m_wndPreview.ShowImage(m_current->GetImage(), true);
    m_wndPreview.SetInvert(IsChecked(IDC_INVERT));
    // Set before OnCropping runs below, which looks for the content area only when a preview is
    // present.
    m_bPreviewPresent = 1;
    UpdatePreviewRect();
    if (QWidget* pWindow = GetSafeHwnd()) {
        const QPoint cursor = pWindow->mapFromGlobal(QCursor::pos());
        m_bMouseOverPreview = m_pPreviewRect->PtInRect(CPoint(cursor.x(), cursor.y())) ? 1 : 0;
        if (m_bMouseOverPreview)
            ShowCursor(IDC_CROSS);
    }
    // A rectangle from the previous picture does not fit the new one; OnCropping then fills it
    // again if automatic cropping is on.
    if (m_pCropRect)
        m_pCropRect->SetRectEmpty();
    EnableItem(IDC_AUTO_CROP, true);
    OnCropping();
}

void CScanDlg::PlanBatch()
{
    // The first call of a batch drops the pages of an earlier one. Later calls, after a further
    // page has been asked for, keep what has been scanned.
    if (!m_bBatchActive) {
        m_pages.clear();
        m_nPagesTotal = m_nPagesToScan;
        m_bBatchActive = 1;
    }
    // With two pages held and one more to scan, the total becomes 3 if kMaxPages allows it. At the
    // limit, the number still to scan shrinks to what fits.
    m_nPagesTotal = std::min(int(m_pages.size()) + m_nPagesToScan, int(kMaxPages));
    m_nPagesToScan = m_nPagesTotal - int(m_pages.size());
}

void CScanDlg::OnFinalScan()
{
    // Brings the slider's position into m_nResolution, which ApplyScanSettings sends to the
    // scanner below.
    UpdateData(TRUE);
    QM_VLOG(6) << "Starting scan...";
    if (m_nPagesToScan < 1 || m_nPagesToScan > int(kMaxPages)) {
        QM_VLOG(6) << "Invalid page number";
        return;
    }
    SetStatusById(24624);
    ApplyScanSettings(false);
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    // The page count is planned whichever way the scan starts, so a single-page batch knows its
    // total when the device was ready at once.
    if (manager.IsReady()) {
        PlanBatch();
        AcquirePage();
        return;
    }
    EnableControls(false);
    PlanBatch();
    CString status;
    if (m_nPagesTotal < 2)
        status = StringById(24632);
    else
        status.Format(StringById(24631).GetString(), unsigned(m_pages.size() + 1), unsigned(m_nPagesTotal));
    SetStatus(status);
    ApplyScanSettings(false);
    EnableItem(IDC_AUTO_CROP, m_bPreviewPresent != 0);
    // Unlike the preview, the final scan does not wait by timer: the user decides whether to try
    // again.
    AskRetryOrCancel();
}

void CScanDlg::AskRetryOrCancel()
{
    if (AfxMessageBox(24633, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY) {
        EnableControls(true);
        // Posted rather than called, so that repeated retries do not nest one scan inside another.
        // The batch stays active, so PlanBatch keeps the pages it has.
        PostDeferred(&CScanDlg::OnFinalScan);
        return;
    }
    DiscardBatchAndCancel();
}

void CScanDlg::DiscardBatchAndCancel()
{
    m_bBatchActive = 0;
    m_pages.clear();
    EnableControls(true);
    // OnCancel releases the images and ends the dialog, so it runs after the calling scan handler
    // has returned.
    PostDeferred(&CScanDlg::OnCancel);
}

void CScanDlg::AcquirePage()
{
    QM_VLOG(6) << "Acquire Image";
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    m_pages.push_back(manager.Scan());
    TImage* pPage = m_pages.back().GetImage();
    if (pPage)
        ImgToGray(pPage);
    // The resolution is judged on a copy, because the conversion to black and white must not touch
    // the page that is kept.
    TImage* pCopy = nullptr;
    if (pPage) {
        CWaitCursor wait;
        pCopy = ImgNew();
        // A failed copy is freed and the question about the resolution is skipped; the page itself
        // is still used.
        if (ImgCopy(pCopy, pPage) != 0) {
            ImgFree(pCopy);
            pCopy = nullptr;
        } else if (ScanSettingsOwner() && ScanSettingsOwner()->GetHiddenInt(kBitsPerPixelSetting) == 8) {
            ConvertImageType(&pCopy, ImgAutoThreshold(pCopy));
        }
        // Remembers the resolution as the user's own unless it was chosen automatically.
        if (!m_bAutoResolution)
            m_nManualResolution = m_nResolution;
    }
    if (pCopy) {
        // The wrapper holds the copy for this block, so that the early return below needs no
        // release of its own.
        const CImage copy(pCopy);
        const int nSuggested = SuggestScanResolution(pCopy);
        const int nPageResolution = ImgGetDpiY(pCopy);
        // Small differences are ignored: 295 against 300 passes, 200 against 300 asks. The counter
        // rises with each accepted rescan, so after two in a row the next page is taken as it is
        // and the count starts again.
        if (std::abs(nSuggested - nPageResolution) > 10 && m_nResolutionQuestions < 2) {
            CString text;
            text.Format(StringById(306).GetString(), nSuggested);
            CCheckedMessageBox box(this);
            if (box.DoTwoButtonQuestion(333, text, 24748, 24600) == IDYES) {
                m_nResolution = nSuggested;
                ++m_nResolutionQuestions;
                // The posted OnFinalScan begins by reading the slider, so the new resolution has
                // to be written there first or the rescan would use the old one.
                UpdateData(FALSE);
                ShowResolution(nSuggested);
                // The page at the old resolution gives way to the rescan.
                m_pages.pop_back();
                // The image behind pPage belonged to the page just removed, so the method has to
                // return without touching it again.
                PostDeferred(&CScanDlg::OnFinalScan);
                return;
            }
        } else {
            m_nResolutionQuestions = 0;
        }
    }
    EnableItem(IDC_AUTO_CROP, m_bPreviewPresent != 0);
    if (!pPage) {
        // A scan the user cancelled ends the batch without a question; any other missing image
        // offers a retry.
        if (!manager.IsCancelled()) {
            AskRetryOrCancel();
            return;
        }
        DiscardBatchAndCancel();
        return;
    }
    m_wndPreview.ShowImage(nullptr, false);
    // Until the next preview, the mouse handlers and the deskew and invert boxes have no picture
    // to act on.
    m_bPreviewPresent = 0;
    if (m_bDeskew) {
        SetStatusById(24685);
        // The angle was measured on the preview and fits the final page too, since it does not
        // depend on the resolution. It is 0 when no skew was found or no preview was made.
        if (m_dSkewAngle != 0.0) {
            RotateKeepingSize(pPage, m_dSkewAngle);
            // The rotation may have replaced the image, so the page lets go of its old pointer
            // before it takes the new one.
            m_pages.back().Detach();
            m_pages.back().Attach(pPage);
        }
    }
    // Changes the page itself, whereas the preview inverts only what it shows.
    if (IsChecked(IDC_INVERT))
        ImgInvert(pPage);
    // Fetched after the rotation, as the header belongs to the image now in use. The resolution is
    // stored per metre: 300 dpi is about 11811.
    BITMAPINFOHEADER* pHeader = ImgGetHeader(pPage);
    const int nDpiX = ImgGetDpiX(pPage);
    const int nDpiY = ImgGetDpiY(pPage);
    pHeader->biXPelsPerMeter = DpiToPelsPerMetre(nDpiX);
    pHeader->biYPelsPerMeter = DpiToPelsPerMetre(nDpiY);
    // In a multi-page scan the number still to scan stays as it is, so that OnFinalScan accepts
    // the next page and PlanBatch raises the total.
    if (!m_bMultiPage)
        --m_nPagesToScan;
    UpdateData(FALSE);
    if (int(m_pages.size()) < m_nPagesTotal || m_bMultiPage) {
        QWidget* pParent = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
        QMessageBox box(QMessageBox::Warning, ScanTr("Scan"),
            ScanTr("Place next page into scanner.\nNumber of pages scanned: %1").arg(m_pages.size()),
            QMessageBox::NoButton, pParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        QPushButton* pNext = box.addButton(ScanTr("Next Page"), QMessageBox::AcceptRole);
        QPushButton* pFinish = box.addButton(ScanTr("Finish"), QMessageBox::DestructiveRole);
        // As the one button with the reject role, it also answers Escape and the closing of the
        // box.
        QPushButton* pCancel = box.addButton(ScanTr("Cancel"), QMessageBox::RejectRole);
        (void)pFinish;
        box.exec();
        QAbstractButton* pClicked = box.clickedButton();
        // The batch stays active, so the next final scan adds to the pages held. With automatic
        // preview on, the new sheet is previewed first; otherwise the user starts the scan.
        if (pClicked == pNext) {
            if (IsChecked(IDC_AUTO_PREVIEW))
                OnPreview();
            else
                EnableControls(true);
            return;
        }
        m_bBatchActive = 0;
        EnableControls(true);
        SetStatus(CString());
        // Cancel drops the pages but leaves the dialog open for a fresh start; Finish goes on with
        // what has been scanned.
        if (pClicked == pCancel) {
            m_pages.clear();
            return;
        }
        FinishScan();
        return;
    }
    m_bBatchActive = 0;
    EnableControls(true);
    FinishScan();
}

void CScanDlg::FinishScan()
{
    if (m_bPreviewPresent) {
        m_wndPreview.ShowImage(nullptr, false);
        m_acquired.reset();
        m_processed.reset();
    }
    m_pPreviewRect.reset();
    m_pCropRect.reset();
    // Has to come before EndDialog, as several options are read from the check boxes. The pages
    // are left in m_pages.
    SaveSettings();
    EndDialog(IDOK);
}

// --- Crop rectangle --------------------------------------------------------------------------

CRect CScanDlg::PreviewClientRect() const
{
    CRect client;
    if (m_wndPreview.GetSafeHwnd())
        m_wndPreview.GetClientRect(&client);
    return client;
}

CPoint CScanDlg::ToPreviewPoint(CPoint point) const
{
    return ToPreviewPoint(
        point, m_pPreviewRect ? *m_pPreviewRect : CRect(), m_wndPreview.GetPosX(), m_wndPreview.GetPosY());
}

void CScanDlg::UpdatePreviewRect()
{
    ScanDlgForm* pForm = ScanFormOf(*this);
    if (!pForm || !m_pPreviewRect)
        return;
    // The rectangle is kept in the dialog's client coordinates, like the mouse points tested
    // against it. A frame of 300 by 370 at (9, 9) gives (9, 9, 309, 379). The mouse handlers
    // refresh it first, in case the layout has moved the frame.
    const QPoint origin = pForm->previewFrame->mapTo(GetSafeHwnd(), QPoint(0, 0));
    m_pPreviewRect->SetRect(origin.x(), origin.y(), origin.x() + pForm->previewFrame->width(),
        origin.y() + pForm->previewFrame->height());
}

void CScanDlg::OnPreviewResized()
{
    UpdatePreviewRect();
    if (!m_bPreviewPresent)
        return;
    // Chooses the picture again by the deskew option and shows it anew, so that it fits the
    // frame's new size.
    m_current = m_bDeskew ? m_processed : m_acquired;
    ShowPreviewImage();
}

void CScanDlg::ShowPreviewImage()
{
    m_wndPreview.ShowImage(m_current ? m_current->GetImage() : nullptr, true);
}

void CScanDlg::DrawCropRect()
{
    // A missing rectangle is passed on as an empty one, which removes the selection.
    m_wndPreview.SetSelection(m_pCropRect ? *m_pCropRect : CRect());
    m_wndPreview.Invalidate();
}

void CScanDlg::OnCropping()
{
    if (!m_pCropRect)
        return;
    // Also discards a rectangle drawn by hand. It stays empty if automatic cropping is off or no
    // content area is found.
    m_pCropRect->SetRectEmpty();
    if (m_bPreviewPresent && IsChecked(IDC_AUTO_CROP)) {
        CRect content;
        if (m_wndPreview.GetContentRect(content))
            *m_pCropRect = content;
    }
    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->update();
    DrawCropRect();
}

void CScanDlg::ShowCursor(UINT nCursorId)
{
    // Remembered so that OnSetCursor can put the same cursor back.
    m_hCurrentCursor = nCursorId;
    ScanDlgForm* pForm = ScanFormOf(*this);
    if (CCursor* pCursor = LoadCursor(nullptr, nCursorId); pCursor && pForm)
        pCursor->SetCursor(pForm->previewFrame);
}

void CScanDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    UpdatePreviewRect();
    m_bMouseOverPreview = m_pPreviewRect && m_pPreviewRect->PtInRect(point) ? 1 : 0;
    if (m_bMouseOverPreview && (nFlags & MK_LBUTTON) && m_bPreviewPresent && !m_bDragging && m_pCropRect) {
        const CPoint p = ToPreviewPoint(point);
        // The edges are chosen once, at the press, and hold for the whole drag, even when the
        // rectangle is turned inside out on the way.
        m_nDragHandle = BYTE(HitTestCrop(*m_pCropRect, PreviewClientRect(), p));
        if (m_nDragHandle == 0) {
            if (m_pCropRect->IsRectNull())
                m_wndPreview.SetSelection(CRect());
            else
                DrawCropRect();
            // A press away from the edges starts a new rectangle of no size, whose bottom-right
            // corner then follows the mouse: (40, 30, 40, 30) dragged to (90, 80) becomes (40, 30,
            // 90, 80).
            m_pCropRect->SetRect(p.x, p.y, p.x, p.y);
        }
        m_bDragging = 1;
    }
    Default();
}

void CScanDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    UpdatePreviewRect();
    m_bMouseOverPreview = m_pPreviewRect && m_pPreviewRect->PtInRect(point) ? 1 : 0;
    if (m_bPreviewPresent && m_pCropRect) {
        const CPoint p = ToPreviewPoint(point);
        // The drag goes on when the mouse leaves the frame, with the point held at its edge by
        // ToPreviewPoint; the cursor is changed only over the frame.
        if (m_bDragging && (nFlags & MK_LBUTTON)) {
            if (m_bMouseOverPreview)
                ShowCursor(CursorForHandle(m_nDragHandle));
            *m_pCropRect = DragCropRect(*m_pCropRect, m_nDragHandle, p);
            DrawCropRect();
        } else if (m_bMouseOverPreview) {
            ShowCursor(CursorForHandle(HitTestCrop(*m_pCropRect, PreviewClientRect(), p)));
        }
    }
    Default();
}

void CScanDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    (void)nFlags;
    UpdatePreviewRect();
    m_bMouseOverPreview = m_pPreviewRect && m_pPreviewRect->PtInRect(point) ? 1 : 0;
    if (m_bPreviewPresent && m_bDragging && m_pCropRect) {
        *m_pCropRect = DragCropRect(*m_pCropRect, m_nDragHandle, ToPreviewPoint(point));
        // Puts the sides back in order after a drag past the opposite edge: (40, 30, 10, 5)
        // becomes (10, 5, 40, 30). HitTestCrop takes an inverted rectangle for an empty one, so
        // its edges could not be grabbed.
        m_pCropRect->NormalizeRect();
        DrawCropRect();
    }
    // Cleared even without a preview, so that a drag cannot outlast the button.
    m_bDragging = 0;
    Default();
}

void CScanDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    // 1 and 2 are the Windows states for activation by other means and by a click. The mouse may
    // have moved while another window was active, so its position is read afresh.
    if (nState != 1 && nState != 2)
        return;
    CPoint point;
    if (!GetCursorPos(&point))
        return;
    ScreenToClient(&point);
    UpdatePreviewRect();
    m_bMouseOverPreview = m_pPreviewRect && m_pPreviewRect->PtInRect(point) ? 1 : 0;
    if (m_bMouseOverPreview && m_bPreviewPresent && m_pCropRect)
        ShowCursor(CursorForHandle(HitTestCrop(*m_pCropRect, PreviewClientRect(), ToPreviewPoint(point))));
}

BOOL CScanDlg::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Over a preview, the cursor last chosen by ShowCursor is kept, and TRUE tells the caller that
    // it has been set. Elsewhere the frame gets the arrow back.
    if (m_bMouseOverPreview && m_bPreviewPresent && m_hCurrentCursor) {
        ShowCursor(m_hCurrentCursor);
        return TRUE;
    }
    if (ScanDlgForm* pForm = ScanFormOf(*this))
        if (CCursor* pArrow = LoadCursor(nullptr, IDC_ARROW))
            pArrow->SetCursor(pForm->previewFrame);
    return CDialog::OnSetCursor(pWnd, nHitTest, message);
}

// --- Helpers -----------------------------------------------------------------------------------

void CScanDlg::PostDeferred(void (CScanDlg::*handler)())
{
    // The task holds a weak pointer, so a handler queued before the dialog was destroyed is
    // skipped.
    std::weak_ptr<CScanDlg> self = m_self;
    PostTask([self, handler] {
        if (std::shared_ptr<CScanDlg> pDialog = self.lock())
            ((*pDialog).*handler)();
    });
}

void CScanDlg::SetStatus(const CString& text)
{
    if (ScanDlgForm* pForm = ScanFormOf(*this))
        pForm->labelStatus->setText(text.ToQString());
}

void CScanDlg::SetStatusById(UINT nId)
{
    const CString text = StringById(nId);
    QM_VLOG(4) << text.GetString();
    SetStatus(text);
}

void CScanDlg::ShowResolution(int nResolution)
{
    CString text;
    text.Format("%u dpi", unsigned(nResolution));
    if (ScanDlgForm* pForm = ScanFormOf(*this))
        pForm->label2->setText(text.ToQString());
}

void CScanDlg::ShowBrightness()
{
    ScanDlgForm* pForm = ScanFormOf(*this);
    if (!pForm)
        return;
    pForm->labelBrightnessValue->setText(BrightnessText(m_nBrightness).ToQString());
    // Moving the slider from code must not look like a change made by the user.
    const QSignalBlocker blocker(pForm->scrollBarBrightness);
    pForm->scrollBarBrightness->setValue(m_nBrightness);
}

bool CScanDlg::IsChecked(UINT nId) const
{
    QMQtDialog* pWindow = GetDialogWidget();
    // The qualified name selects the free lookup function. Without a window, or if the id belongs
    // to something other than a check box, the answer is false.
    auto* pBox = pWindow ? qobject_cast<QCheckBox*>(qm::GetDlgItem(pWindow, int(nId))) : nullptr;
    return pBox && pBox->isChecked();
}

void CScanDlg::SetChecked(UINT nId, bool bChecked)
{
    QMQtDialog* pWindow = GetDialogWidget();
    if (auto* pBox = pWindow ? qobject_cast<QCheckBox*>(qm::GetDlgItem(pWindow, int(nId))) : nullptr) {
        // Keeps toggled from firing, so the caller decides whether the matching handler runs.
        const QSignalBlocker blocker(pBox);
        pBox->setChecked(bChecked);
    }
}

void CScanDlg::EnableItem(UINT nId, bool bEnable)
{
    QMQtDialog* pWindow = GetDialogWidget();
    // Does nothing when the window or the control is not there.
    if (QWidget* pItem = pWindow ? qm::GetDlgItem(pWindow, int(nId)) : nullptr)
        pItem->setEnabled(bEnable);
}

} // namespace qm
