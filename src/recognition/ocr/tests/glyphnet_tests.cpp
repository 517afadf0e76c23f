// The glyph net: the compiled-in net against the trainer's probabilities, files it refuses, and
// when the character classifier takes its answer over the tree's.
#include "recognition/ocr/glyphnet.h"

#include "recognition/ocr/charclassifier.h"
#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/tests/ocrtestutil.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace qm {
namespace {

// Fixes the byte order whatever the machine, and the template argument fixes the width: 4 bytes
// for qint32 and float, 8 for double. Callers name the type because the literal's own type could
// write a field of another size.
template <typename T> void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, int(sizeof(T)));
}

// A net without hidden layers whose answer is fixed: the output weights are 0, the biases the
// logarithms of the wanted probabilities.
QByteArray FixedNet(const std::vector<std::string>& labels, const std::vector<double>& probabilities,
    double acceptance, int inputs = CFeatureExtractor::kFeatureCount)
{
    // The length is given because the mark ends in a null byte. After these 8 bytes come the
    // inputs at offset 8, the labels at 12, the hidden layer count at 16 and the acceptance at 20;
    // the damage tests rely on these offsets.
    QByteArray out("QMGNET1\0", 8);
    Put<qint32>(out, inputs);
    Put<qint32>(out, qint32(labels.size()));
    Put<qint32>(out, 0);
    Put<double>(out, acceptance);
    for (const std::string& label : labels) {
        std::string padded = label;
        // A label takes exactly four bytes, filled up with nulls; a longer one would be cut.
        padded.resize(4, '\0');
        out.append(padded.data(), 4);
    }
    for (int i = 0; i < inputs; ++i)
        Put<double>(out, 0.0);
    for (int i = 0; i < inputs; ++i)
        Put<double>(out, 1.0);
    for (std::size_t k = 0; k < labels.size() * std::size_t(inputs); ++k)
        Put<float>(out, 0.0f);
    // Softmax turns logarithms back into the probabilities as long as these sum to 1. Each must be
    // above 0, since the logarithm of 0 is not finite.
    for (double p : probabilities)
        Put<float>(out, float(std::log(p)));
    return out;
}

// A refused net is reported with its error text, but the null pointer is still returned, so
// callers assert on the result before using it.
std::unique_ptr<CGlyphNet> Net(const QByteArray& bytes)
{
    QString error;
    std::unique_ptr<CGlyphNet> net = CGlyphNet::FromBytes(bytes, &error);
    EXPECT_TRUE(net) << error.toStdString();
    return net;
}

// Feature 0 carries the code that leads the test tree to a leaf; the rest start at 0, and a test
// may overwrite them without changing the route.
CVector RoutedFeatures(double code)
{
    CVector v(CFeatureExtractor::kFeatureCount);
    for (int i = 0; i < v.GetCount(); ++i)
        v.Set(i, 0.0);
    v.Set(0, code);
    return v;
}

std::string NetText(const CString& s)
{
    return std::string(s.GetString(), std::size_t(s.GetLength()));
}

TEST(GlyphNetTest, CompiledNetGivesTheTrainersProbabilities)
{
    const CGlyphNet& net = CGlyphNet::Compiled();
    ASSERT_TRUE(net.IsTrained());
    test::HeldOutGlyphs held;
    ASSERT_TRUE(held.Load(test::testDataPath(QStringLiteral("ocr/tests/data/heldout_glyphs.bin"))));
    std::ifstream parity(test::testDataPath(QStringLiteral("ocr/tests/data/glyphnet.parity")).toStdString());
    ASSERT_TRUE(parity);
    int lines = 0;
    std::string text;
    while (std::getline(parity, text)) {
        // A line holds the index of a held-out glyph, then one probability per label in the net's
        // label order.
        std::istringstream in(text);
        std::size_t glyph = 0;
        in >> glyph;
        ASSERT_LT(glyph, held.features.size());
        const std::vector<float> ours = net.Probabilities(held.features[glyph]);
        ASSERT_EQ(ours.size(), net.Labels().size());
        for (float p : ours) {
            // When a line has too few numbers, the failed read at its end leaves -1, which is not
            // within 1e-5 of a probability, so the check fails instead of passing by chance.
            double expected = -1.0;
            in >> expected;
            EXPECT_NEAR(p, expected, 1e-5) << "glyph " << glyph;
        }
        ++lines;
    }
    // Without this count an empty or shortened parity file would pass with nothing compared.
    EXPECT_EQ(lines, 100);
}

TEST(GlyphNetTest, DamagedFilesAreRefusedWithTheirFault)
{
    const QByteArray good = FixedNet({ "*", "a" }, { 0.5, 0.5 }, 0.9);
    ASSERT_TRUE(Net(good));
    // Most cases change one thing in the good file. The label case keeps the 8-byte mark, 12 bytes
    // of counts, 8 of acceptance and 5 of the 8 label bytes. Cutting 3 bytes off the end hits the
    // last bias, reported as layer 0 because the net has no hidden layer. A single class is
    // refused with the same message as a wrong input count.
    const struct
    {
        const char* what;
        QByteArray bytes;
        const char* fault;
    } cases[] = {
        { "empty", QByteArray(), "not a glyph net file" },
        { "another file", QByteArray("QMSVM1\0\0", 8) + good.mid(8), "not a glyph net file" },
        { "182 inputs", FixedNet({ "*", "a" }, { 0.5, 0.5 }, 0.9, 182), "expected 183 inputs" },
        { "one class", FixedNet({ "a" }, { 1.0 }, 0.9), "expected 183 inputs" },
        { "cut short", good.left(good.size() - 3), "cut short in layer 0" },
        { "a byte too many", good + QByteArray(1, '\0'), "wrong length" },
        { "in the labels", good.left(8 + 12 + 8 + 5), "cut short in the labels" },
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(CGlyphNet::FromBytes(c.bytes, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.fault))) << c.what << ": " << error.toStdString();
    }
    // A hidden layer wider than any net the trainer makes is refused before it is allocated.
    QByteArray wide = good;
    // Offset 16 is the hidden layer count, now 1. The width inserted at 20, ahead of the
    // acceptance, reads as 2147483647 in little-endian order.
    qToLittleEndian<qint32>(1, wide.data() + 16);
    wide.insert(20, QByteArray("\xff\xff\xff\x7f", 4));
    QString error;
    EXPECT_FALSE(CGlyphNet::FromBytes(wide, &error));
    EXPECT_TRUE(error.contains(QLatin1String("hidden layer 0"))) << error.toStdString();
}

TEST(GlyphNetTest, ClassifierTakesTheNetsAnswerWhereTheTreeRejectsOrTheNetIsSure)
{
    // At 0.9 the net overrides an accepted leaf when the acceptance is 0.8, but not when it is
    // 0.95. After a rejected leaf even 0.4 is enough. The label "*" never replaces the tree's
    // answer: an accepted "a" stays, and a rejected "o" becomes "*" in group -1 with "o" kept as
    // the alternative. An answer outside its range also ends as "*", but in group -2.
    const struct
    {
        const char* what;
        const char* tree; // the tree's label; "o" is rejected by its leaf
        const char* net;
        double probability;
        double acceptance;
        const char* text;
        int group;
        const char* alternative;
    } cases[] = {
        { "sure of another", "a", "x", 0.9, 0.8, "x", 1, "" },
        { "not sure enough", "a", "x", 0.9, 0.95, "a", 1, "" },
        { "junk leaves the tree's answer", "a", "*", 0.99, 0.5, "a", 1, "" },
        { "tree rejects, net unsure", "o", "x", 0.4, 0.95, "x", 1, "" },
        { "both reject", "o", "*", 0.9, 0.5, "*", -1, "o" },
        { "sharp s from the net", "o", "gs", 0.9, 0.5, "\xA7", 1, "" },
        { "capital from the net", "a", "_Q", 0.9, 0.5, "Q", 1, "" },
        { "net's answer outside its range", "a", "e", 0.9, 0.5, "*", -2, "e" },
    };
    for (const auto& c : cases) {
        test::RoutingModels models;
        models.SetLeaf("o", false);
        // "e" takes nothing above 0 but in the routing feature: a glyph with ink elsewhere is out.
        std::vector<std::int32_t> hi(183, 0);
        hi[0] = CFeatureExtractor::Bounds()[0];
        models.Data().SetRangeRow(CCharClassifier::RangeRowOf(0, 'e') + 1, hi);
        // The two other labels share what is left, so the sum is 1. Even at 0.4 they get 0.3 each
        // and the wanted label stays the most probable.
        const double rest = (1.0 - c.probability) / 2.0;
        const auto net = Net(FixedNet({ "b", c.net, "c" }, { rest, c.probability, rest }, c.acceptance));
        ASSERT_TRUE(net);
        CCharClassifier classifier(models.Data(), *net);
        CVector features = RoutedFeatures(models.Code(c.tree));
        // Feature 0 is skipped to keep the routing code. The value 10 elsewhere exceeds the limit
        // of 0 set for "e", which is what the last case needs.
        for (int i = 1; i < features.GetCount(); ++i)
            features.Set(i, 10.0);
        const TOcrSymbol& r = classifier.ClassifyFeatures(features, CRect(0, 0, 10, 10));
        EXPECT_EQ(NetText(r.Recognized), c.text) << c.what;
        EXPECT_EQ(r.Group, c.group) << c.what;
        EXPECT_EQ(NetText(r.Alternative), c.alternative) << c.what;
    }
}

} // namespace
} // namespace qm
