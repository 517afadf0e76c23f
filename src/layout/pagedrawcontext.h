// What drawing a laid-out page asks of the view's working state: whether the output is a device
// other than the screen, which page, line and staff are current, which staves are active, and
// which editing aids (line dialogs, graphical controllers) are on. The score view's context
// implements it; a page drawn without one leaves every editing aid out.
#pragma once

namespace qm {

class CZAVPage;
class CZAVStaff;
class CZAVSystem;

class IPageDrawContext
{
public:
    virtual ~IPageDrawContext() = default;
    // Brings the cached layout in step with the score when it is stale; true when in step.
    virtual bool EnsureSynced() = 0;
    virtual bool IsOffscreen() const = 0;
    virtual bool IsPrinting() const = 0;
    virtual bool IsStaffActive(const CZAVStaff* pStaff) = 0;
    virtual CZAVPage* GetCurrentPage() const = 0;
    virtual CZAVSystem* GetCurrentLine() const = 0;
    virtual CZAVStaff* GetCurrentStaff() const = 0;
    virtual bool HighlightCurrentLine() const = 0;
    virtual bool ShowStaffDistanceMarks() const = 0;
    virtual bool IsVelocityEditing() const = 0;
    virtual bool IsTempoEditing() const = 0;
};

} // namespace qm
