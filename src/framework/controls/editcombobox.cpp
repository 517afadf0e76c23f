#include "framework/controls/editcombobox.h"

namespace qm {

QMQtEditComboBox::QMQtEditComboBox(QWidget* pParent)
    : QComboBox(pParent)
{
    setEditable(true);
    // Typing never adds items: the text is the dialog's to read.
    setInsertPolicy(QComboBox::NoInsert);
}

QMQtEditComboBox::~QMQtEditComboBox() = default;

} // namespace qm
