/*
 * Connects the framework's window and paint classes to Qt widgets and adds small Qt helpers. Paint
 * events go through a guard to a paint target, and a CWnd's scroll bars are fitted into a Qt
 * scroll area with their signals routed back to that window or another receiver. The file dialog
 * functions share one table of type bits, from which filter strings are built and the chosen type
 * is read back. Filters installed here and shortcuts are children of the object they serve, so Qt
 * deletes them with it.
 */
#include "framework/windows/widgethelpers.h"

#include "framework/controls/scrollbar.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/wnd.h"
#include "resources/resourcestrings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include <memory>

namespace qm {

// --- QMQtScrollArea ------------------------------------------------------------------------------

QMQtScrollArea::QMQtScrollArea(QWidget* pParent, IPaintTarget* pView)
    : QAbstractScrollArea(pParent)
    , m_pView(pView)
{
    // The view's events come from the viewport, which needs tracking of its own: without it a
    // window system delivers no pointer moves without a button held (hover highlight, note cursor).
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);
}

void QMQtScrollArea::paintEvent(QPaintEvent* pEvent)
{
    if (!m_pView)
        return;
    QPainter painter(viewport());
    RunGuarded(
        "paint", [&] { m_pView->PaintWidget(viewport(), painter, pEvent); }, GuardReport::Log);
}

// Left empty so that the base class does not scroll on its own. The event stays accepted, Qt's
// default, and so does not travel on to the parent.
void QMQtScrollArea::wheelEvent(QWheelEvent*) { }

void InstallScrollBars(QAbstractScrollArea* pArea, CWnd* pView, CWnd* pReceiver)
{
    if (!pArea || !pView)
        return;
    // The lambdas below keep this as a bare pointer, and their connections end when pArea or the
    // control is destroyed, so the target must outlive one of the two.
    CWnd* pTarget = pReceiver ? pReceiver : pView;
    for (int bar : { int(SB_HORZ), int(SB_VERT) }) {
        CScrollBar* pControl = pView->GetScrollBarCtrl(bar);
        auto* pScrollBar = pControl ? qobject_cast<QScrollBar*>(pControl->GetSlider()) : nullptr;
        if (!pScrollBar)
            continue;
        if (bar == SB_HORZ) {
            // The area takes over this bar and deletes the one it had, so pointers to the former
            // bar are invalid from here on.
            pArea->setHorizontalScrollBar(pScrollBar);
            QObject::connect(pControl, &CScrollBar::scrollActionTriggered, pArea,
                GuardedSlot("OnHScroll", [pTarget](UINT nSBCode, UINT nPos, CScrollBar* pSender) {
                    pTarget->OnHScroll(nSBCode, nPos, pSender);
                }));
        } else {
            pArea->setVerticalScrollBar(pScrollBar);
            QObject::connect(pControl, &CScrollBar::scrollActionTriggered, pArea,
                GuardedSlot("OnVScroll", [pTarget](UINT nSBCode, UINT nPos, CScrollBar* pSender) {
                    pTarget->OnVScroll(nSBCode, nPos, pSender);
                }));
        }
    }
}

void QMQtScrollArea::keyPressEvent(QKeyEvent*) { }

// --- QMQtPaintFrame ------------------------------------------------------------------------------

QMQtPaintFrame::QMQtPaintFrame(QWidget* pParent)
    : QFrame(pParent)
{
}

void QMQtPaintFrame::paintEvent(QPaintEvent* pEvent)
{
    if (!m_pDrawTarget)
        return;
    {
        // The inner scope ends this painter before QFrame opens its own, since Qt allows one
        // active painter on a widget at a time. The frame is therefore drawn last, over the
        // target's content.
        QPainter painter(this);
        RunGuarded(
            "paint", [&] { m_pDrawTarget->PaintWidget(this, painter, pEvent); }, GuardReport::Log);
    }
    QFrame::paintEvent(pEvent);
}

// --- QMQtAutoSizeListWidget ----------------------------------------------------------------------

QMQtAutoSizeListWidget::QMQtAutoSizeListWidget(QWidget* pParent)
    : QListWidget(pParent)
{
}

// Asks for the height of the first rows, up to m_nRowLimit, plus the frame on both sides: with a
// limit of 5, three rows of 20 and a frame of 1 give 60 + 2 = 62. An empty list asks for height 0,
// without the frame.
QSize QMQtAutoSizeListWidget::sizeHint() const
{
    const int rows = std::min(m_nRowLimit, count());
    int height = 0;
    for (int row = 0; row < rows; ++row) {
        const int rowHeight = sizeHintForRow(row);
        if (rowHeight != -1)
            height += rowHeight;
    }
    if (height > 0)
        height += 2 * frameWidth();
    return QSize(sizeHintForColumn(0) + 2 * frameWidth(), height);
}

QSize QMQtAutoSizeListWidget::minimumSizeHint() const
{
    return QSize(QListWidget::minimumSizeHint().width(), 0);
}

// --- QMQtAutoSizeScrollArea ----------------------------------------------------------------------

QMQtAutoSizeScrollArea::QMQtAutoSizeScrollArea(QWidget* pParent, int nOrientation)
    : QScrollArea(pParent)
    , m_nOrientation(nOrientation)
{
}

QSize QMQtAutoSizeScrollArea::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

QSize QMQtAutoSizeScrollArea::minimumSizeHint() const
{
    QSize size = QScrollArea::minimumSizeHint();
    // Orientation 1 is horizontal and may shrink to no width; other values may shrink to no
    // height. The remaining dimension keeps Qt's minimum.
    if (m_nOrientation == 1)
        size.setWidth(0);
    else
        size.setHeight(0);
    return size;
}

void QMQtAutoSizeScrollArea::wheelEvent(QWheelEvent* pEvent)
{
    // The event goes straight to the bar of the scrolling direction, so an ordinary vertical wheel
    // also moves a horizontal area.
    QScrollBar* bar = m_nOrientation == 1 ? horizontalScrollBar() : verticalScrollBar();
    QCoreApplication::sendEvent(bar, pEvent);
}

// --- QMQtStepSpinFilter --------------------------------------------------------------------------

QMQtStepSpinFilter::QMQtStepSpinFilter(QAbstractSpinBox* pSpinBox, QObject* pParent)
    : LambdaEventFilter(pParent)
{
    // Turns null when the spin box is deleted, so a filter that outlives it still swallows the
    // events but steps nothing.
    QPointer<QAbstractSpinBox> spin(pSpinBox);
    AddHandler(QEvent::KeyPress, [spin](QObject*, QEvent* pEvent) {
        auto* key = static_cast<QKeyEvent*>(pEvent);
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)
            return false;
        if (spin) {
            if (key->key() == Qt::Key_Up)
                spin->stepUp();
            else
                spin->stepDown();
        }
        pEvent->accept();
        // True stops the event here; otherwise the spin box would handle the key as well and step
        // twice.
        return true;
    });
    AddHandler(QEvent::Wheel, [spin](QObject*, QEvent* pEvent) {
        auto* wheel = static_cast<QWheelEvent*>(pEvent);
        if (spin) {
            // One step per event, whatever the size of the turn: deltas of 120 and 240 both step
            // up once.
            if (wheel->angleDelta().y() > 0)
                spin->stepUp();
            else
                spin->stepDown();
        }
        pEvent->accept();
        return true;
    });
}

// --- File dialogs ----------------------------------------------------------------------------------

namespace {

struct WidgetHelpersFileType
{
    unsigned bit;
    const char* filter;
};

// The order here is the order in the dialogs, which is why the entry for 0x1 stands last. Each
// entry needs a bit of its own. The macro only marks a text for translation; the lookup happens at
// run time under the same context name.
constexpr WidgetHelpersFileType kWidgetHelpersFileTypes[] = {
    { 0x2, QT_TRANSLATE_NOOP("QMQtFileDialog", "Quavermont Files (*.zav)") },
    { 0x4, QT_TRANSLATE_NOOP("QMQtFileDialog", "MIDI Files (*.rmi *.mid)") },
    { 0x8, QT_TRANSLATE_NOOP("QMQtFileDialog", "Image Files (*.tif *.tiff *.pdf *.bmp)") },
    { 0x10, QT_TRANSLATE_NOOP("QMQtFileDialog", "MusicXML Files (*.musicxml *.mxl *.xml)") },
    { 0x40, QT_TRANSLATE_NOOP("QMQtFileDialog", "Guitar Chord Library (*.gcl *.GCL)") },
    { 0x80, QT_TRANSLATE_NOOP("QMQtFileDialog", "Custom Instrument Files (*.cif *.CIF)") },
    { 0x100, QT_TRANSLATE_NOOP("QMQtFileDialog", "MIDI Format 0 (*.mid)") },
    { 0x200, QT_TRANSLATE_NOOP("QMQtFileDialog", "MIDI Format 1 (*.mid)") },
    { 0x400, QT_TRANSLATE_NOOP("QMQtFileDialog", "Tiff Uncompressed (*.tif *.tiff)") },
    { 0x800, QT_TRANSLATE_NOOP("QMQtFileDialog", "Tiff Packbits (*.tif *.tiff)") },
    { 0x1000, QT_TRANSLATE_NOOP("QMQtFileDialog", "Tiff CCITT G4 (*.tif *.tiff)") },
    { 0x2000, QT_TRANSLATE_NOOP("QMQtFileDialog", "Tiff files (*.tif *.tiff)") },
    { 0x4000, QT_TRANSLATE_NOOP("QMQtFileDialog", "Bitmap (*.bmp)") },
    { 0x8000, QT_TRANSLATE_NOOP("QMQtFileDialog", "VST plugins (*.so)") },
    { 0x10000, QT_TRANSLATE_NOOP("QMQtFileDialog", "Audio Interchange File Format (*.aiff)") },
    { 0x20000, QT_TRANSLATE_NOOP("QMQtFileDialog", "MPEG Audio Layer 3 (*.mp3)") },
    { 0x40000, QT_TRANSLATE_NOOP("QMQtFileDialog", "Portable Document Format (*.pdf)") },
    { 0x80000, QT_TRANSLATE_NOOP("QMQtFileDialog", "Soundfont (*.sf2)") },
    { 0x100000, QT_TRANSLATE_NOOP("QMQtFileDialog", "WAV Audio (*.wav)") },
    { 0x1, QT_TRANSLATE_NOOP("QMQtFileDialog", "All Files (*.*, *)") },
};

QString WidgetHelpersFileDialogText(const char* lpszText)
{
    return QCoreApplication::translate("QMQtFileDialog", lpszText);
}

} // namespace

// Mask 0x5 has bits 0x4 and 0x1 and gives the MIDI entry, Qt's separator ;; and the all-files
// entry. A mask without a listed bit gives an empty string.
QString BuildFileDialogFilter(unsigned nMask)
{
    QStringList filters;
    for (const WidgetHelpersFileType& type : kWidgetHelpersFileTypes) {
        if (nMask & type.bit)
            filters << WidgetHelpersFileDialogText(type.filter);
    }
    return filters.join(QStringLiteral(";;"));
}

QString GetOpenFileNameDlg(unsigned nFilterMask, unsigned nSelectedMask, const QString& strDirectory)
{
    // Qt preselects the filter whose text equals this one, so nSelectedMask should hold a single
    // bit that is also in nFilterMask. A cancelled dialog returns an empty path.
    QString selected = BuildFileDialogFilter(nSelectedMask);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), WidgetHelpersFileDialogText("Open"),
        strDirectory, BuildFileDialogFilter(nFilterMask), &selected);
}

QStringList GetOpenFileNamesDlg(unsigned nFilterMask, unsigned nSelectedMask, const QString& strDirectory)
{
    QString selected = BuildFileDialogFilter(nSelectedMask);
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(),
        WidgetHelpersFileDialogText("Select one or more files to open"), strDirectory,
        BuildFileDialogFilter(nFilterMask), &selected);
}

QString GetSaveFileNameDlg(
    unsigned nFilterMask, unsigned nSelectedMask, const QString& strSuggested, unsigned* pFilterBit)
{
    QString selected = BuildFileDialogFilter(nSelectedMask);
    QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(),
        WidgetHelpersFileDialogText("Save as"), strSuggested, BuildFileDialogFilter(nFilterMask), &selected);
    // A name typed without extension gets the chosen type's, as "Melody" becomes "Melody.zav": a
    // file without one would not be offered by the program's own open dialog.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        // Takes the first extension of the chosen filter: (*.rmi *.mid) gives rmi. The all-files
        // pattern has no word character after its dot, so nothing is added. A name such as song.v2
        // already has a suffix and never gets here.
        static const QRegularExpression firstExtension(QStringLiteral("\\(\\*\\.(\\w+)"));
        const QRegularExpressionMatch match = firstExtension.match(selected);
        if (match.hasMatch())
            path += QLatin1Char('.') + match.captured(1);
    }
    if (pFilterBit) {
        *pFilterBit = kFileTypeAll;
        // Texts are compared in translated form, as the dialog returned them; without a match the
        // answer stays kFileTypeAll. The bit is written for a cancelled dialog too, so callers
        // must look at the path first.
        for (const WidgetHelpersFileType& type : kWidgetHelpersFileTypes) {
            if (WidgetHelpersFileDialogText(type.filter) == selected) {
                *pFilterBit = type.bit;
                break;
            }
        }
    }
    return path;
}

// --- Event filters and shortcuts -----------------------------------------------------------------

LambdaEventFilter* InstallLambdaEventFilter(
    QObject* pObject, QEvent::Type type, LambdaEventFilter::Handler handler)
{
    if (!pObject)
        return nullptr;
    // pObject becomes the filter's parent and deletes it, so the returned pointer serves for
    // adding handlers, not for deleting.
    auto* filter = new LambdaEventFilter(pObject);
    filter->AddHandler(type, std::move(handler));
    pObject->installEventFilter(filter);
    return filter;
}

LambdaEventFilter::Handler FitToResizeCallback(QWidget* pChild)
{
    // A new size of 300 by 200 sets the child to (0, 0, 300, 200). The event is cast without a
    // check, so this must be registered for QEvent::Resize only. Returning false lets the watched
    // widget handle the resize too.
    return [child = QPointer<QWidget>(pChild)](QObject*, QEvent* pEvent) {
        if (child) {
            const QSize size = static_cast<QResizeEvent*>(pEvent)->size();
            child->setGeometry(0, 0, size.width(), size.height());
        }
        return false;
    };
}

QShortcut* MakeShortcut(
    const QKeySequence& keys, QWidget* pParent, std::function<void()> function, Qt::ShortcutContext context)
{
    if (!pParent)
        return nullptr;
    auto* shortcut = new QShortcut(keys, pParent, nullptr, nullptr, context);
    if (function)
        QObject::connect(shortcut, &QShortcut::activated, shortcut, std::move(function));
    return shortcut;
}

// --- List-editing callbacks -----------------------------------------------------------------------

void ListWidgetMoveDown(QListWidget* pList)
{
    if (!pList)
        return;
    const int row = pList->currentRow();
    if (row < 0 || row >= pList->count() - 1)
        return;
    // takeItem hands the item over and closes the gap, so inserting at row + 1 puts it one place
    // lower: A B C with row 0 becomes B C, then B A C.
    QListWidgetItem* item = pList->takeItem(row);
    pList->insertItem(row + 1, item);
    // Taking the item out made another row current; setting it back lets a repeated call move the
    // same item on.
    pList->setCurrentItem(item);
}

void ListWidgetMoveUp(QListWidget* pList)
{
    if (!pList)
        return;
    const int row = pList->currentRow();
    // Covers the first row and also -1, which Qt returns when no row is current.
    if (row <= 0)
        return;
    QListWidgetItem* item = pList->takeItem(row);
    pList->insertItem(row - 1, item);
    pList->setCurrentItem(item);
}

void ListWidgetDeleteCurrent(QListWidget* pList)
{
    if (!pList)
        return;
    const int row = pList->currentRow();
    // takeItem gives up the list's ownership, so the item has to be deleted here or it would leak.
    if (row >= 0)
        delete pList->takeItem(row);
}

// --- Command strings --------------------------------------------------------------------------------

std::pair<CString, CString> LoadPromptAndTip(UINT nID)
{
    return SplitCommandPrompt(nID);
}

} // namespace qm
