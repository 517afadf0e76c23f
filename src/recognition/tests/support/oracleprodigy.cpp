/*
 * Answers classifier calls by looking up ground truth instead of judging pixels. Each entry passes
 * its square and the item kinds it cares about to one lookup, which maps the first fitting item to
 * a class code, and wraps the code in a result that repeats the square. The truth is held by
 * reference, so it must outlive the oracle.
 */
#include "oracleprodigy.h"

#include <cstdlib>
#include <memory>

namespace qm::test {

OracleProdigy::OracleProdigy(const TEngravedTruth& truth)
    : m_truth(truth)
{
}

int OracleProdigy::ClassOf(const TTruthItem& item)
{
    if (item.kind == "head") {
        const int duration = item.Int("dur", 2);
        // Tested in falling order: 2 and above, which is also the default, give 170, 1 gives 169
        // and anything lower 97.
        return duration >= 2 ? 170 : (duration == 1 ? 169 : 97);
    }
    if (item.kind == "rest") {
        switch (item.Int("dur", 2)) {
        case 0:
        case 1:
            return 194; // whole or half
        case 2:
            return 114;
        case 3:
            return 115;
        case 4:
            return 116;
        case 5:
            return 117;
        default:
            return kReject;
        }
    }
    if (item.kind == "stem")
        return 191;
    if (item.kind == "tie")
        return item.Int("dir", 1) < 0 ? 207 : 208;
    if (item.kind == "fingering") {
        // Fingers 1 to 5 map to 18 to 22, so "3" gives 20. Missing or non-numeric text reads as 0
        // and is rejected.
        const int finger = std::atoi(item.values.count("text") ? item.values.at("text").c_str() : "0");
        return finger >= 1 && finger <= 5 ? 17 + finger : kReject;
    }
    if (item.kind == "accidental" || item.kind == "keyglyph") {
        const double alteration
            = item.values.count("alter") ? std::atof(item.values.at("alter").c_str()) : 0.0;
        // Only the sign counts, so an alteration of 2 gives the same class as 1; a missing value
        // counts as 0 and gives 122.
        return alteration > 0 ? 120 : (alteration < 0 ? 121 : 122);
    }
    return kReject;
}

int OracleProdigy::Answer(const prodigy::TRect& rect, std::initializer_list<const char*> kinds)
{
    // Counted before the lookup, so rejected questions count too.
    ++m_nQuestions;
    const CPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
    for (const TTruthItem& item : m_truth.items) {
        if (!item.box.PtInRect(centre))
            continue;
        // Items of other kinds are passed over even where their box holds the centre. The first
        // item of a wanted kind decides, even if its class is reject.
        for (const char* kind : kinds)
            if (item.kind == kind)
                return ClassOf(item);
    }
    return kReject;
}

prodigy::SymbolData OracleProdigy::Result(const prodigy::TRect& rect, int nClass) const
{
    prodigy::SymbolData data;
    data.x = rect.x;
    data.y = rect.y;
    data.width = rect.width;
    data.height = rect.height;
    data.code = nClass;
    // Full confidence goes with a reject as well, so only the code tells the two apart.
    data.confidence = 1.f;
    return data;
}

prodigy::SymbolData OracleProdigy::ClassifySolidNotehead(const prodigy::TRect& rect)
{
    const int answer = Answer(rect, { "head" });
    // Heads of class 97 are turned away here and accepted by the whole-note entry alone, so the
    // two entries never both claim one head.
    return Result(rect, answer == 169 || answer == 170 ? answer : kReject);
}

prodigy::SymbolData OracleProdigy::ClassifyWholeNote(const prodigy::TRect& rect)
{
    const int answer = Answer(rect, { "head" });
    return Result(rect, answer == 97 ? 97 : kReject);
}

prodigy::SymbolData OracleProdigy::ClassifyWholeNoteOnLine(const prodigy::TRect& rect)
{
    return ClassifyWholeNote(rect);
}

prodigy::SymbolData OracleProdigy::ClassifyWholeNoteInSpace(const prodigy::TRect& rect)
{
    return ClassifyWholeNote(rect);
}

prodigy::SymbolData OracleProdigy::ClassifyRest(const prodigy::TRect& rect)
{
    return Result(rect, Answer(rect, { "rest" }));
}

prodigy::SymbolData OracleProdigy::ClassifyStemMiddle(const prodigy::TRect& rect)
{
    return Result(rect, Answer(rect, { "stem" }));
}

prodigy::SymbolData OracleProdigy::ClassifyShortTie(const prodigy::TRect& rect)
{
    return Result(rect, Answer(rect, { "tie" }));
}

prodigy::SymbolData OracleProdigy::ClassifySingleDigit(const prodigy::TRect& rect)
{
    return Result(rect, Answer(rect, { "fingering" }));
}

prodigy::SharedSymbolData OracleProdigy::ClassifyMusicalSymbol(const prodigy::TRect& rect)
{
    return std::make_shared<prodigy::SymbolData>(Result(rect, Answer(rect, { "accidental", "keyglyph" })));
}

} // namespace qm::test
