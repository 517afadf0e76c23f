// CQMToolBoxSlider: a compact horizontal slider of the tool boxes and the mini console, drawn from
// the theme's images of its command id. It has a range (0 to 100 when created) and a value (50); a
// value set is clamped into the range and, when it changed, reported through ValueChanged (old,
// new) unless set silently, and triggers the action of the slider's command. Its control id is its
// command id.
#pragma once

#include "framework/gdi/bitmap.h"
#include "framework/windows/wnd.h"

#include <QPointer>
#include <QWidget>

namespace qm {

class QMQtAction;

class CQMToolBoxSlider : public QWidget, public CWnd
{
    Q_OBJECT
public:
    // The images of the slider's command id, in the theme's order.
    enum ImageState {
        BackgroundEnabled,
        BackgroundDisabled,
        ThumbNormal,
        ThumbHover,
        ThumbPressed,
        ThumbDisabled,
        ImageStateCount
    };

    explicit CQMToolBoxSlider(QWidget* pParent = nullptr);
    ~CQMToolBoxSlider() override;

    // Binds the command (its action and images), the thumb's size and the slider's fixed size.
    void Setup(int nCommandId, const QSize& thumb, const QSize& size);
    int GetCommandId() const { return m_nCommandId; }
    void SetRange(int nMinimum, int nMaximum);
    int GetMinimum() const { return m_nMinimum; }
    int GetMaximum() const { return m_nMaximum; }
    int GetValue() const { return m_nValue; }
    void SetValue(int nValue, bool bSilent = false);
    // The value under a pointer x while dragging, clamped into the range.
    int ValueAt(int x) const;
    // The left edge of the thumb for the current value.
    int ThumbLeft() const;
    bool IsPressed() const { return m_bPressed; }
    bool IsHovered() const { return m_bHover; }

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnMouseLeave() override;

signals:
    void ValueChanged(int nOld, int nNew);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void TriggerAction();

    int m_nCommandId = 0;
    QPointer<QMQtAction> m_pAction;
    QSize m_thumb { 29, 20 };
    CBitmap m_images[ImageStateCount];
    int m_nMinimum = 0;
    int m_nMaximum = 100;
    int m_nValue = 50;
    bool m_bPressed = false;
    bool m_bHover = false;
    bool m_bChanging = false;
};

} // namespace qm
