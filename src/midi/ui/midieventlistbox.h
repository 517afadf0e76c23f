// CMidiEventListBox: the table of the event list view, one owner-drawn line per event of a track
// in ten columns under the view's header labels. Its selection is the MIDI document's range
// selection; one line selected in notated times carries a row of in-place editors over its
// cells, written back into the event when the edit ends.
#pragma once

#include "framework/controls/listbox.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"

#include <array>
#include <memory>
#include <unordered_map>

namespace qm {

class CMidi;
class CMidiEventList;
class CMidiParam;
class CMidiTrack;
class CMidiTrackEvent;

// Which kinds of event the list shows, one bit per status.
enum : WORD {
    kEventFilterNoteOn = 0x001,
    kEventFilterNoteOff = 0x002,
    kEventFilterControl = 0x004,
    kEventFilterMeta = 0x008,
    kEventFilterSysEx = 0x010,
    kEventFilterProgram = 0x020,
    kEventFilterKeyPressure = 0x040,
    kEventFilterChannelPressure = 0x080,
    kEventFilterPitchBend = 0x100,
    kEventFilterOther = 0x200,
    // The kinds the "Control" box stands for.
    kEventFilterChannelKinds = 0x1E4,
    kEventFilterDefault = 0x7FFD,
};

class CMidiEventListBox : public CListBox
{
    DECLARE_DYNAMIC(CMidiEventListBox)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kColumns = 10;
    // The in-place editors' control ids start here, by column.
    static constexpr UINT kFirstEditorId = 20800;

    CMidiEventListBox();
    ~CMidiEventListBox() override;

    // The view whose header labels give the columns and that sends synchronisation hints.
    void SetView(CMidiEventList* pView) { m_pView = pView; }
    void SetTrack(CMidiTrack* pTrack) { m_pTrack = pTrack; }
    CMidiTrack* GetTrack() const { return m_pTrack; }
    void SetTimeBase(int nTimeBase) { m_nTimeBase = nTimeBase; }
    int GetTimeBase() const { return m_nTimeBase; }
    WORD GetFilterFlags() const { return m_wFilter; }
    void SetFilterFlags(WORD wFilter) { m_wFilter = wFilter; }
    // No line is drawn while busy (editors being made or applied, events being erased).
    void SetBusy(bool bBusy) { m_bBusy = bBusy; }
    bool IsBusy() const { return m_bBusy; }
    // While the list hands its selection to the document, the document's selection hints echo it.
    bool IsPushingSelection() const { return m_bPushing; }
    CMidiTrackEvent* GetEditedEvent() const { return m_pEditedEvent; }
    CWnd* GetEditor(int nColumn) const
    {
        return nColumn >= 0 && nColumn < kColumns ? m_editors[size_t(nColumn)] : nullptr;
    }
    int GetLineHeight() const { return m_nLineHeight; }

    // Font, line height, margins, pens and brushes; hooks the list's viewport and scroll bar.
    void InitAppearance();
    // One line per listed event of the track, in track order; keeps the top line and the events'
    // selection. An edit whose event is no longer listed ends unapplied.
    void RefillList();
    void SyncSelectionFromModel();
    // The selected lines' events become the document's range selection (whole tie chains).
    void PushSelectionToModel();
    bool BeginEdit(int nLine);
    void EndEdit(bool bApply);
    bool PositionEditors();
    void FinishEdit(bool bApply);
    // Scrolls the first line at or after the tick to the top; below -1 the last line.
    void ScrollToTime(int nTick);
    // The edited event, else the caret line's.
    CMidiTrackEvent* GetCurrentEvent() const;
    // The line of the event, or -1.
    int FindRow(const CMidiTrackEvent* pEvent, int nStart = 0) const;
    static bool EventPassesFilter(const CMidiTrackEvent* pEvent, WORD wFilter);

    virtual void OnNewEvent();
    // Before every editing command: applies a running edit, pushes the selection and keeps the
    // document's initial tempo out of it.
    virtual void PrepareCommand();
    virtual void SelectAllEvents();
    virtual void OnApply() { FinishEdit(true); }
    virtual void OnCancel() { FinishEdit(false); }
    virtual void OnDblClk();
    // A list editor took a choice over (lParam the parameter); 1 when handled.
    virtual LRESULT OnParamChanged(WPARAM wParam, LPARAM lParam);
    // The control colour the parent reflects back: the line brush, the list's background.
    virtual CBrush* OnCtlColorReflect(CDC* pDC, UINT nCtlColor);
    virtual void OnSelChange();

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnSize(UINT nType, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // How often RefillList ran; benchmarks check that scrolling never refills.
    int GetRefillCount() const { return m_nRefills; }

private:
    CMidi* GetMidi() const;
    bool CanEdit() const;
    // Header label i's rectangle in the list's client coordinates, as tall as the line.
    CRect ColumnRect(int nColumn, const CRect& line, int nCount) const;
    void RepaintLine(int nLine, int nGrow = 0);
    void DestroyEditors();

    CFont m_font;
    CPen m_separatorPen;
    CPen m_rowPen;
    CBrush m_lineBrush;
    CBrush m_selectionBrush;
    CMidiEventList* m_pView = nullptr;
    CMidiTrack* m_pTrack = nullptr;
    int m_nTimeBase = 1;
    int m_nLineHeight = 16;
    int m_nLeftMargin = 4;
    int m_nRightMargin = 4;
    bool m_bReady = false;
    bool m_bBusy = false;
    bool m_bScrollGuard = false;
    bool m_bPushing = false;
    bool m_bHooked = false;
    WORD m_wFilter = kEventFilterDefault;
    std::array<CWnd*, kColumns> m_editors {};
    std::array<CMidiParam*, kColumns> m_params {};
    CMidiTrackEvent* m_pEditedEvent = nullptr;
    std::unordered_map<const CMidiTrackEvent*, int> m_rows;
    int m_nRefills = 0;
    // Posted tasks hold weak references to this; they find the list gone after destruction.
    std::shared_ptr<CMidiEventListBox> m_self;
};

} // namespace qm
