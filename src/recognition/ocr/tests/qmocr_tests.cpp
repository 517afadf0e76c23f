// The own text engine end to end on rendered text, and its net merging, stray dots and number
// reading on small fixtures.
#include "recognition/classify/learnednet.h"
#include "recognition/ocr/qmocr.h"
#include "recognition/ocr/tesseractocr.h"
#include "recognition/ocr/tests/ocrrendering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using test::RenderBothPages;
using test::TRenderedText;

std::string JoinedWords(const std::vector<TOcrSymbol>& words)
{
    std::string text;
    for (const TOcrSymbol& w : words) {
        if (!text.empty())
            text += ' ';
        text += OcrTextToUtf8(w.Recognized, true).GetString();
    }
    return text;
}

TEST(QMOcrTest, Smoke)
{
    for (const char* t : { "Allegro moderato", "poco rit.", "a tempo", "mäßig", "D.C. al Fine", "cresc." }) {
        auto page = RenderBothPages(1400, 300, { { t, 60, 40 } });
        CQMOcr ocr(nullptr, nullptr);
        ocr.RecognizeRegion(page.Images(), CRect(20, 10, 1300, 250));
        std::printf("%s -> [%s]\n", t, JoinedWords(ocr.GetWords()).c_str());
    }
}

} // namespace
} // namespace qm
