// CMarkRecognizer: decides whether a candidate box of the free-symbol locator is a dynamics
// marking or a pedal mark. It fits the box around the glyph, measures the glyph's six moment
// features once, offers the box to every dynamics and pedal manager of the page, keeps the
// nearest answer, confirms pedal marks with the pedal net and records the box with the winner.
// Boxes already examined are remembered so that overlapping candidates are examined once.
#pragma once

#include "recognition/locate/locmgr.h"

#include "framework/core/rect.h"

#include <cstdint>

namespace qm {

class CLocPage;
class CRleImage;
struct TStaffParamTable;

class CMarkRecognizer
{
public:
    static constexpr int kSymbols = 15;
    static constexpr int kLimit = 80;
    // The settings switch of pedal-mark recognition.
    static constexpr int kPedalMarksSetting = 522;

    CMarkRecognizer(const CRleImage* pImage, const TStaffParamTable* pStaffTable, std::int16_t* pProfile,
        CLocPage* pPage);
    ~CMarkRecognizer();
    CMarkRecognizer(const CMarkRecognizer&) = delete;
    CMarkRecognizer& operator=(const CMarkRecognizer&) = delete;

    // True when a mark was found and its fitted box recorded; the given box is not changed.
    bool RecognizeCandidate(const CRect& rect, int nStaff);
    // Fits the box around the glyph of staff n: false when it cannot be fitted within 4 spacings.
    bool FitBox(CRect& rect, int nStaff) const;
    // Measures F1..F6 (moment invariants × 1000) and the ink count B of the box.
    void ComputeFeatures(const CRect& rect);
    // Whether the box touches an item of one of the symbols; the box becomes that item's box.
    bool IsTaken(CRect& rect) const;

    int GetFeature(int k) const { return m_aFeature[k]; }
    int GetBlack() const { return m_nBlack; }
    // For tests and callers that measured elsewhere.
    void SetFeatures(const int* pFeatures, int nBlack);
    const CSymbol& GetTried() const { return m_tried; }

private:
    void Attach();
    bool PedalMarksOn() const;
    int Spacing(int n) const;
    bool ColumnEmpty(int x, const CRect& r) const;
    bool RowEmpty(int y, const CRect& r, bool bIgnoreThin, int sp) const;

    const CRleImage* m_pImage;
    CSymbol m_tried;
    const TStaffParamTable* m_pStaffTable;
    std::int16_t* m_pProfile;
    CSymbol* m_apSymbols[kSymbols] = {};
    int m_aFeature[6] = {};
    int m_nBlack = 0;
    int m_nLimit = kLimit;
    CLocPage* m_pPage;
};

// Reads the dynamics words under every staff of the page letter by letter and records those no
// manager holds yet: the marks of the fonts the shape recognisers were not made for.
void ReadDynamicsWords(CLocPage& page);

} // namespace qm
