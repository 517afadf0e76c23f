// The MDI child frames of the MIDI views. CMidiBaseFrame (overview, event list) offers once to
// convert a MIDI-only document into a score; CMidiFrame (piano roll; its controller-lane splitter
// is not built yet); CMidiKaraokeFrame opens as a strip across the top third of the main
// window's MDI area.
#pragma once

#include "framework/docview/mdiframewnd.h"

namespace qm {

// The hidden setting that shows the conversion hint for MIDI-only documents.
constexpr DWORD kMidiConversionHintProperty = 8345;

class CMidiBaseFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CMidiBaseFrame)
public:
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) override;

protected:
    // Shows the conversion hint; the state of its check box ("never show again") afterwards.
    virtual int RunConversionHint(int nCheck);
};

class CMidiFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiFrame)
};

class CMidiKaraokeFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiKaraokeFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

} // namespace qm
