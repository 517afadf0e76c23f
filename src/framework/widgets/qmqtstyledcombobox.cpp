/*
 * Ties a combo box to a private style object and repaints it through that style alone. The arrow
 * flag reaches the style in two ways: paintEvent removes the arrow from the option, and the style
 * asks IsArrowShown for other requests.
 */
#include "framework/widgets/qmqtstyledcombobox.h"

#include "framework/widgets/qmqtcomboboxstyle.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace qm {

QMQtStyledComboBox::QMQtStyledComboBox(QWidget* pParent)
    : QComboBox(pParent)
    , m_pStyle(std::make_unique<QMQtComboBoxStyle>())
{
    // QWidget does not take ownership of a style, so m_pStyle keeps it alive for the life of the
    // box.
    setStyle(m_pStyle.get());
    // The arrow image follows the mouse.
    setAttribute(Qt::WA_Hover);
}

QMQtStyledComboBox::~QMQtStyledComboBox()
{
    // The box must not paint with the style once it is gone.
    setStyle(nullptr);
}

void QMQtStyledComboBox::SetFrame(bool bFrame)
{
    if (m_bShowArrow == bFrame)
        return;
    m_bShowArrow = bFrame;
    // The style lays the box out differently without an arrow, so layouts are told before the
    // repaint.
    updateGeometry();
    update();
}

void QMQtStyledComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (!m_bShowArrow)
        option.subControls &= ~QStyle::SC_ComboBoxArrow;
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
}

void MakeLineEditTransparent(QComboBox* pComboBox)
{
    if (!pComboBox || !pComboBox->isEditable())
        return;
    if (QLineEdit* pLineEdit = pComboBox->lineEdit())
        pLineEdit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
}

} // namespace qm
