// QMQtComboBoxDelegate: draws and measures the items of an owner-drawn combo box's list through its
// CComboBox: a DRAWITEMSTRUCT (the painter as device context) for DrawItem, a MEASUREITEMSTRUCT for
// MeasureItem. An item the combo box does not measure keeps Qt's size.
#pragma once

#include <QItemDelegate>

namespace qm {

class CComboBox;

class QMQtComboBoxDelegate : public QItemDelegate
{
public:
    QMQtComboBoxDelegate(CComboBox* pComboBox, QObject* pParent);

    void paint(
        QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The wrapper goes before its widget: from then on Qt draws the items.
    void Detach() { m_pComboBox = nullptr; }

private:
    CComboBox* m_pComboBox;
};

} // namespace qm
