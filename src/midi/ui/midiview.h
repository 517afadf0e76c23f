// The MIDI views' common parts: the CMidiView interface every MIDI view carries (its MIDI
// document, MIDI change hints, notated or actual playback times), the part and track interfaces,
// and the two view bases (a scrolling drawing view and a form view). No MIDI document exists yet,
// so GetMidi answers null and the views show an empty area.
#pragma once

#include "framework/docview/scrollview.h"
#include "framework/widgets/scrview.h"

namespace qm {

class CMidi;
class CMidiPart;
class CMidiTrack;

class CMidiView
{
public:
    virtual ~CMidiView() = default;
    // The MIDI document of the view's document; null without one.
    virtual CMidi* GetMidi() { return nullptr; }
    // Passes the hint on to the view's OnUpdate.
    virtual void OnMidiUpdate(CView* pSender, LPARAM lHint, CObject* pHint) = 0;
    virtual void SetTimeBase(int nTimeBase) { m_nTimeBase = nTimeBase; }
    // 1 notated times, 0 actual playback times.
    int GetTimeBase() const { return m_nTimeBase; }

protected:
    int m_nTimeBase = 1;
};

class CMidiPerPartView
{
public:
    virtual ~CMidiPerPartView() = default;
    virtual CMidiPart* GetPart() { return m_pPart; }
    virtual void SetPart(CMidiPart* pPart) { m_pPart = pPart; }

protected:
    CMidiPart* m_pPart = nullptr;
};

class CMidiPerTrackView
{
public:
    virtual ~CMidiPerTrackView() = default;
    virtual CMidiTrack* GetTrack() { return m_pTrack; }
    virtual void SetTrack(CMidiTrack* pTrack) { m_pTrack = pTrack; }
    // Nothing to copy without a MIDI clipboard track: false.
    virtual bool Copy() { return false; }
    virtual int GetVoice() { return 0; }

protected:
    CMidiTrack* m_pTrack = nullptr;
};

class CMidiScrView : public CScrView, public CMidiView
{
    DECLARE_DYNCREATE(CMidiScrView)
public:
    void OnMidiUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        OnUpdate(pSender, lHint, pHint);
    }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
};

class CMidiFormView : public CFormView, public CMidiView
{
    DECLARE_DYNAMIC(CMidiFormView)
public:
    explicit CMidiFormView(UINT nIDTemplate = 0)
        : CFormView(nIDTemplate)
    {
    }
    void OnMidiUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        OnUpdate(pSender, lHint, pHint);
    }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
};

class CMidiViewBase : public CMidiScrView, public CMidiPerPartView
{
    DECLARE_DYNCREATE(CMidiViewBase)
};

// Tells the main frame that a MIDI view became active.
void MidiViewActivated();

} // namespace qm
