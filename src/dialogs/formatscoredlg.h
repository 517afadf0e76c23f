// CFormatScoreDlg ("Format Score"): collects up to five formatting steps for the current part,
// each switched on by its own check box - the first system's indent, measures per system, the
// spacings, a scale of the whole score and punctuation. Results: IDOK apply, IDCANCEL nothing,
// kFitToPage the fit-to-page formatting.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

#include <functional>
#include <vector>

namespace qm {

class CEditTransaction;
class CProgressInterface;
class CPart;
class CScore;
class CZAVStaff;

class CFormatScoreDlg : public CDialog
{
    Q_OBJECT
public:
    // The undo step of the formatting.
    enum : UINT { IDD = 346, kFormatScoreStep = 44166 };
    enum : int { kFitToPage = 10 };

    explicit CFormatScoreDlg(CWnd* pParentWnd = nullptr);
    ~CFormatScoreDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCheckChanged();
    void OnFindOptimal();
    // Checks "Scale entire score" and takes the optimal scale.
    void SelectFitToPage();

    int m_nMeasures = 0;
    int m_bSetMeasures = 0;
    int m_bApplyPunctuation = 0;
    int m_bSetIndents = 0;
    int m_bSetSpacing = 0;
    int m_bScaleScore = 0;
    CString m_strUnit = "mm";
    double m_fBetweenSystems = 0;
    double m_fBelowStaff = 0;
    double m_fOverStaff = 0;
    double m_fIndent = 0;
    int m_nScale = 100;
    int m_nOptimalScale = 100;

private:
    void ApplyEnabling();
};

// The form factory: stamps the ids and connects the check boxes, "Find Optimal" and
// "Fit to page".
using CFormatScoreDlgQtDialogFactory = CDialogFormFactory<CFormatScoreDlg>;
template <> QMQtDialog* CFormatScoreDlgQtDialogFactory::operator()() const;

// The scale that fits the widest printable width into 68400 page units and the tallest printable
// height into 91440 (percent): the smaller of the two. Pages without printable width or height
// are left out; with none left the scale is 100.
int OptimalScoreScale(const std::vector<std::pair<int, int>>& printableSizes);
int OptimalScoreScale(const CScore& score);

// Runs a task behind a progress dialog; answers its result.
using TFormatTaskRunner = std::function<bool(const std::function<bool(CProgressInterface&)>&)>;

// "Format Score": fills the dialog from the current part (the spacings over and below from the
// current staff, without one from the line's first), runs it and applies the checked steps
// as one "Format score" step. Answers the dialog's result; after kFitToPage nothing is applied:
// the caller runs its page settings and the fit-to-page formatting. With runTask the steps run as
// its task (behind a progress dialog) inside a step opened around it, else at once.
INT_PTR FormatScoreWithDialog(CScore& score, CPart& part, int nCurrentBar, const CZAVStaff* pCurrentStaff,
    CEditTransaction& transaction, CFormatScoreDlg& dialog, const TFormatTaskRunner& runTask = {});
// The checked steps of a dialog, in their order, as one "Format score" step (factor: page units
// per unit of the lengths). A progress is told the text "Format score" and a step per step.
void ApplyFormatScore(CScore& score, CPart& part, const CFormatScoreDlg& dialog, int nFactor,
    CEditTransaction& transaction, CProgressInterface* pProgress = nullptr);

} // namespace qm
