// CMidiSystemDialog ("Measure Properties"): the tempo, time signature and key signature of one
// system of a MIDI part. It only collects the values; the MIDI view base applies them.
#pragma once

#include "midi/ui/miditempodialog.h"

namespace qm {

class CMidiSystemDialog : public CMidiTempoDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 313 };

    explicit CMidiSystemDialog(CMidiSystem* pSystem, CWnd* pParentWnd = nullptr);
    ~CMidiSystemDialog() override;
};

} // namespace qm
