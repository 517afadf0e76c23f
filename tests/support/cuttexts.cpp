#include "cuttexts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

namespace qm::test {

namespace {

QString CutLine(const QWidget& widget, const QString& text)
{
    const QSize hint = widget.sizeHint();
    return QStringLiteral("%1: %2 (shown %3 x %4, needs %5 x %6)")
        .arg(widget.objectName(), text)
        .arg(widget.width())
        .arg(widget.height())
        .arg(hint.width())
        .arg(hint.height());
}

bool IsCut(const QWidget& widget)
{
    const QSize hint = widget.sizeHint();
    return widget.width() < hint.width() || widget.height() < hint.height();
}

} // namespace

QStringList TextsCutShort(const QWidget& root)
{
    // As the user sees the window: after the layouts its texts' changes asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList cut;
    for (const QAbstractButton* pButton : root.findChildren<QAbstractButton*>()) {
        if (pButton->isVisibleTo(&root) && !pButton->text().isEmpty() && IsCut(*pButton))
            cut << CutLine(*pButton, pButton->text());
    }
    for (const QLabel* pLabel : root.findChildren<QLabel*>()) {
        // A wrapping label trades width for lines; a picture has no text to cut.
        if (!pLabel->isVisibleTo(&root) || pLabel->text().isEmpty() || pLabel->wordWrap())
            continue;
        if (IsCut(*pLabel))
            cut << CutLine(*pLabel, pLabel->text());
    }
    return cut;
}

} // namespace qm::test
