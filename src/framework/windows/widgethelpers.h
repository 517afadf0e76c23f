// Small Qt classes and functions the framework's windows, views and dialogs are built from:
// the scroll area under the scrolling views, a frame painted by a window's drawing code, widgets
// that size themselves to their content, the file dialogs with the program's file types,
// event-filter and shortcut helpers, list-editing callbacks, a painter over a pixel buffer and
// the prompt/tip split of command strings.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/gdi/imagepainter.h"
#include "framework/windows/lambdaeventfilter.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QKeySequence>
#include <QListWidget>
#include <QScrollArea>
#include <QStringList>

#include <functional>
#include <utility>

class QAbstractSpinBox;
class QPainter;
class QPaintEvent;
class QShortcut;

namespace qm {

// What paints a framework widget with MFC-style drawing: a view wraps the painter in a device
// context and runs its OnDraw.
class IPaintTarget
{
public:
    virtual ~IPaintTarget() = default;
    virtual void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent* pEvent) = 0;
};

// The scroll area under the scrolling views. It paints its viewport through the attached view
// and ignores wheel and key events, which the view receives through its own event filter.
class QMQtScrollArea : public QAbstractScrollArea
{
public:
    QMQtScrollArea(QWidget* pParent, IPaintTarget* pView);

    IPaintTarget* GetView() const { return m_pView; }
    // The view forgets the area when it goes away.
    void DetachView() { m_pView = nullptr; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    IPaintTarget* m_pView;
};

class CWnd;

// Makes the QScrollBar widgets of the view's horizontal and vertical scroll-bar controls
// (GetScrollBarCtrl 0 and 1) the area's scroll bars, and sends their scroll actions to the
// receiver's OnHScroll and OnVScroll (the receiver is the view when null). A control without a
// QScrollBar widget is skipped.
void InstallScrollBars(QAbstractScrollArea* pArea, CWnd* pView, CWnd* pReceiver = nullptr);

// A frame whose content a window paints; without a draw target nothing is painted, not even the
// frame.
class QMQtPaintFrame : public QFrame
{
public:
    explicit QMQtPaintFrame(QWidget* pParent = nullptr);

    void SetDrawTarget(IPaintTarget* pTarget) { m_pDrawTarget = pTarget; }
    IPaintTarget* GetDrawTarget() const { return m_pDrawTarget; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    IPaintTarget* m_pDrawTarget = nullptr;
};

// A list whose size hint covers its rows, up to a row limit.
class QMQtAutoSizeListWidget : public QListWidget
{
public:
    explicit QMQtAutoSizeListWidget(QWidget* pParent = nullptr);

    void SetRowLimit(int nRows) { m_nRowLimit = nRows; }
    int GetRowLimit() const { return m_nRowLimit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_nRowLimit = 0;
};

// A scroll area sized by its inner widget that scrolls in one direction, also by the wheel.
class QMQtAutoSizeScrollArea : public QScrollArea
{
public:
    // nOrientation 1 is horizontal, anything else vertical.
    explicit QMQtAutoSizeScrollArea(QWidget* pParent = nullptr, int nOrientation = 0);

    int GetOrientation() const { return m_nOrientation; }
    void SetOrientation(int nOrientation) { m_nOrientation = nOrientation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* pEvent) override;

private:
    int m_nOrientation;
};

// Up and Down keys and the wheel step the spin box, consuming the events. Install it on the
// widget whose events it should take.
class QMQtStepSpinFilter : public LambdaEventFilter
{
public:
    QMQtStepSpinFilter(QAbstractSpinBox* pSpinBox, QObject* pParent);
};

// --- File dialogs ----------------------------------------------------------------------------------

// File-type bits of the file dialogs; 0x10 and 0x20 are not used.
enum : unsigned {
    kFileTypeAll = 0x1,
    kFileTypeScore = 0x2,
    kFileTypeMidi = 0x4,
    kFileTypeImage = 0x8,
    kFileTypeMusicXml = 0x10,
    kFileTypeChordLibrary = 0x40,
    kFileTypeInstruments = 0x80,
    kFileTypeMidiFormat0 = 0x100,
    kFileTypeMidiFormat1 = 0x200,
    kFileTypeTiffUncompressed = 0x400,
    kFileTypeTiffPackbits = 0x800,
    kFileTypeTiffG4 = 0x1000,
    kFileTypeTiff = 0x2000,
    kFileTypeBitmap = 0x4000,
    kFileTypeVstPlugin = 0x8000,
    kFileTypeAiff = 0x10000,
    kFileTypeMp3 = 0x20000,
    kFileTypePdf = 0x40000,
    kFileTypeSoundfont = 0x80000,
    kFileTypeWav = 0x100000,
};

// The filter texts (translated) of the types in the mask, in the table's order, joined by ";;".
QString BuildFileDialogFilter(unsigned nMask);
// The path chosen in an "Open" dialog, empty on cancel.
QString GetOpenFileNameDlg(unsigned nFilterMask, unsigned nSelectedMask, const QString& strDirectory);
// The paths chosen in a multiple-selection open dialog, empty on cancel.
QStringList GetOpenFileNamesDlg(unsigned nFilterMask, unsigned nSelectedMask, const QString& strDirectory);
// The path chosen in a "Save as" dialog, empty on cancel; *pFilterBit (when given) receives the
// bit of the chosen filter, or kFileTypeAll when it is none of the table's.
QString GetSaveFileNameDlg(unsigned nFilterMask, unsigned nSelectedMask, const QString& strSuggested,
    unsigned* pFilterBit = nullptr);

// --- Event filters and shortcuts -----------------------------------------------------------------

// Installs on the object a filter (owned by the object) that runs the handler for every event of
// the type; the handler's answer decides whether the event is consumed.
LambdaEventFilter* InstallLambdaEventFilter(
    QObject* pObject, QEvent::Type type, LambdaEventFilter::Handler handler);
// The resize handler that keeps the child filling the resized widget: the child gets its size at
// (0, 0), and the event goes on to the widget.
LambdaEventFilter::Handler FitToResizeCallback(QWidget* pChild);
// A shortcut under the parent that calls the function when activated.
QShortcut* MakeShortcut(const QKeySequence& keys, QWidget* pParent, std::function<void()> function,
    Qt::ShortcutContext context = Qt::WindowShortcut);

// --- List-editing callbacks -----------------------------------------------------------------------

// Moves the current item one row down (nothing on the last row) and keeps it current.
void ListWidgetMoveDown(QListWidget* pList);
// Moves the current item one row up (nothing on the first row) and keeps it current.
void ListWidgetMoveUp(QListWidget* pList);
// Takes the current item out of the list and deletes it.
void ListWidgetDeleteCurrent(QListWidget* pList);

// --- Command strings --------------------------------------------------------------------------------

// The status prompt and the tooltip of a command string: the text split at its first "\n"; an
// empty half takes the other's text; an id that does not load gives two empty texts.
std::pair<CString, CString> LoadPromptAndTip(UINT nID);

} // namespace qm
