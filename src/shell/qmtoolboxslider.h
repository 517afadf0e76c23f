// CQMToolBoxSlider: a compact horizontal slider of the tool boxes and the mini console. It has a
// range (0 to 100 when created) and a value (50); a value set is clamped into the range and, when
// it changed, reported through ValueChanged (old, new) unless set silently, and triggers the action
// of the slider's command. Its control id is its command id.
#pragma once

#include <QWidget>

namespace qm {

class CQMToolBoxSlider : public QWidget
{
    Q_OBJECT
public:
    explicit CQMToolBoxSlider(QWidget* pParent = nullptr);

    // The command (and image) id, the thumb's size.
    void SetCommand(int nCommandId, int nThumbWidth, int nThumbHeight);
    int GetCommandId() const { return m_nCommandId; }
    void SetRange(int nMinimum, int nMaximum);
    int GetMinimum() const { return m_nMinimum; }
    int GetMaximum() const { return m_nMaximum; }
    int GetValue() const { return m_nValue; }
    void SetValue(int nValue, bool bSilent = false);

signals:
    void ValueChanged(int nOld, int nNew);

protected:
    // The end of a drag.
    virtual void OnLButtonUp();

    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    int ValueAt(int x) const;

    int m_nCommandId = 0;
    int m_nMinimum = 0;
    int m_nMaximum = 100;
    int m_nValue = 50;
    QSize m_thumb { 14, 14 };
    bool m_bDragging = false;
};

} // namespace qm
