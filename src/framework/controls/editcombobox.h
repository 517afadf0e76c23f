// QMQtEditComboBox: the editable combo box of the forms (kind "ComE"); it keeps its edit text.
#pragma once

#include <QComboBox>

namespace qm {

class QMQtEditComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QMQtEditComboBox(QWidget* pParent = nullptr);
    ~QMQtEditComboBox() override;
};

} // namespace qm
