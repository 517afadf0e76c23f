// A flat combo box drawn by its own QMQtComboBoxStyle, with or without its arrow.
#pragma once

#include <QComboBox>

#include <memory>

namespace qm {

class QMQtComboBoxStyle;

class QMQtStyledComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QMQtStyledComboBox(QWidget* pParent = nullptr);
    ~QMQtStyledComboBox() override;

    // Shows or hides the arrow; without it the label and the popup take the whole box.
    void SetFrame(bool bFrame);
    bool IsArrowShown() const { return m_bShowArrow; }
    QMQtComboBoxStyle* GetComboBoxStyle() const { return m_pStyle.get(); }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool m_bShowArrow = true;
    std::unique_ptr<QMQtComboBoxStyle> m_pStyle;
};

// Lets an editable combo box's line edit show the box underneath it; nothing for another box.
void MakeLineEditTransparent(QComboBox* pComboBox);

} // namespace qm
