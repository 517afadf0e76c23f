/*
 * Turns a Win32-style message box call into a modal QMessageBox and the pressed button back into
 * an ID constant. One helper picks the icon and one the buttons from the type bits, and a third
 * translates the answer once the box closes. Beeps go to Qt and are counted process-wide.
 */
#include "framework/windows/messagebox.h"

#include "framework/core/globals.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <atomic>

namespace qm {

namespace {

QMessageBox::Icon MessageBoxIcon(UINT nType)
{
    // The mask isolates the icon bits, so MB_YESNO | MB_ICONQUESTION matches MB_ICONQUESTION here
    // while MessageBoxButtons sees just MB_YESNO.
    switch (nType & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons MessageBoxButtons(UINT nType)
{
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    // A type not listed above still gets an OK button, so the user can close the box.
    default:
        return QMessageBox::Ok;
    }
}

int MessageBoxResult(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return 0;
    }
}

} // namespace

QWidget* MessageBoxParent(QWidget* pParent)
{
    // The walk ends at the first visible ancestor, or at null when none is visible, which makes
    // the box a top-level window.
    while (pParent && !pParent->isVisible())
        pParent = pParent->parentWidget();
    return pParent;
}

int MessageBox(QWidget* pParent, const char* lpszText, const char* lpszCaption, UINT nType)
{
    // On the heap and watched: a parent window deleted while the box runs (a closed dialog whose
    // deferred deletion comes through the box's event loop) deletes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(MessageBoxParent(pParent));
    // Must precede exec, which makes a dialog without a modality application-modal.
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QString::fromUtf8(lpszCaption ? lpszCaption : ""));
    box->setText(QString::fromUtf8(lpszText ? lpszText : ""));
    box->setIcon(MessageBoxIcon(nType));
    box->setStandardButtons(MessageBoxButtons(nType));
    box->exec();
    // The QPointer turns null if the box was deleted during exec, so test it before touching the
    // box again.
    if (!box)
        return 0;
    QAbstractButton* clicked = box->clickedButton();
    const int nResult = clicked ? MessageBoxResult(box->standardButton(clicked)) : 0;
    // The button belongs to the box, so its result is taken before this delete.
    delete box;
    return nResult;
}

namespace {
// Atomic, so beeps counted on different threads are not lost.
std::atomic<int> s_nMessageBeeps { 0 };
} // namespace

BOOL MessageBeep(UINT)
{
    ++s_nMessageBeeps;
    QApplication::beep();
    return TRUE;
}

int GetMessageBeepCount()
{
    return s_nMessageBeeps.load();
}

void ShowNotImplementedBox()
{
    QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("Not implemented yet. "));
    box.exec();
}

} // namespace qm
