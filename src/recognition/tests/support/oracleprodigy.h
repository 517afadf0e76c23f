// Oracle classifiers: a net set whose entries answer from an engraved page's ground truth instead
// of trained nets, so the detectors can be measured before (and apart from) the nets. Each entry
// answers the class of the truth item whose box holds the square's centre, else reject (171).
#pragma once

#include "engravedtruth.h"

#include "recognition/classify/prodigy.h"

namespace qm::test {

class OracleProdigy : public prodigy::Prodigy
{
public:
    explicit OracleProdigy(const TEngravedTruth& truth);

    static constexpr int kReject = 171;

    prodigy::SymbolData ClassifySolidNotehead(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyWholeNote(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyWholeNoteOnLine(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyWholeNoteInSpace(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyRest(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyStemMiddle(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifyShortTie(const prodigy::TRect& rect) override;
    prodigy::SymbolData ClassifySingleDigit(const prodigy::TRect& rect) override;
    prodigy::SharedSymbolData ClassifyMusicalSymbol(const prodigy::TRect& rect) override;

    // The class the oracle gives a truth item (kReject for kinds no net names).
    static int ClassOf(const TTruthItem& item);
    // How many entries were asked.
    int Questions() const { return m_nQuestions; }

protected:
    // The answer of an entry: the square and the class.
    prodigy::SymbolData Result(const prodigy::TRect& rect, int nClass) const;

private:
    // The class of the item of one of the kinds whose box holds the square's centre.
    int Answer(const prodigy::TRect& rect, std::initializer_list<const char*> kinds);

    const TEngravedTruth& m_truth;
    int m_nQuestions = 0;
};

} // namespace qm::test
