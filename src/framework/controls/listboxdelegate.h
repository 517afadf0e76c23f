// QMQtListBoxDelegate: draws the items of an owner-drawn list through its CListBox: a check box
// where the item has a check state, then a DRAWITEMSTRUCT (the painter as device context) for the
// list box's DrawItem.
#pragma once

#include <QItemDelegate>

namespace qm {

class CListBox;

class QMQtListBoxDelegate : public QItemDelegate
{
public:
    QMQtListBoxDelegate(CListBox* pListBox, QObject* pParent);

    void paint(
        QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    CListBox* GetListBox() const { return m_pListBox; }

private:
    CListBox* m_pListBox;
};

} // namespace qm
