// The character classifier's side of the trainer: glyph images go through the run-time pipeline
// (blob extraction, the normalized picture, the feature extractor) and come out as feature
// vectors; with model files given, the glyphs are also classified, or node decisions computed
// for the models' parity check.
//
//   ocr_glyphfeatures features [svm ranges italic [glyphnet]] < records > lines
//     records: int32 width, int32 height, int32 flags, then height rows of width bytes (1 = ink).
//     flags bit 0: join every blob of the record into one glyph.
//     A line per blob: record, x, y, width, height, ink count, umlaut mark, 183 features
//     [, recognized text in hex, alternative, group, italic].
//   ocr_glyphfeatures decide svm ranges italic < "node f0 .. f182" lines > decision values
//   ocr_glyphfeatures probabilities glyphnet < "f0 .. f182" lines > the net's class probabilities
//   ocr_glyphfeatures linear [grace|letter] < records > lines
//     The linear glyph classifiers' raw features of each whole record (flags ignored), measured by
//     the classifier itself: a line of 183 features per record; with a model named, the line ends
//     with the model's answer.
#include "recognition/detect/linearglyphclassifier.h"
#include "recognition/ocr/blobextractor.h"
#include "recognition/ocr/charclassifier.h"
#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/glyphnet.h"
#include "recognition/ocr/ocrmodeldata.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/svm.h"

#include "imaging/image.h"

#include <QFile>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm;

bool ReadFile(const char* path, QByteArray& bytes)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    bytes = file.readAll();
    return true;
}

std::unique_ptr<COcrModelData> LoadModels(char** paths)
{
    QByteArray bytes[3];
    for (int i = 0; i < 3; ++i) {
        if (!ReadFile(paths[i], bytes[i]))
            return nullptr;
    }
    QString error;
    std::unique_ptr<COcrModelData> data = COcrModelData::FromBytes(bytes[0], bytes[1], bytes[2], &error);
    if (!data)
        std::cerr << error.toStdString() << "\n";
    return data;
}

std::unique_ptr<CGlyphNet> LoadNet(const char* path)
{
    QByteArray bytes;
    if (!ReadFile(path, bytes))
        return nullptr;
    QString error;
    std::unique_ptr<CGlyphNet> net = CGlyphNet::FromBytes(bytes, &error);
    if (!net)
        std::cerr << error.toStdString() << "\n";
    return net;
}

bool ReadInt(std::int32_t& v)
{
    return std::fread(&v, sizeof v, 1, stdin) == 1;
}

std::string Hex(const CString& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

int Features(const COcrModelData* pData, const CGlyphNet& net)
{
    std::unique_ptr<CCharClassifier> pClassifier;
    if (pData)
        pClassifier = std::make_unique<CCharClassifier>(*pData, net);
    CNormalizedPictureInterface picture;
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    CVector features(CFeatureExtractor::kFeatureCount);
    std::int32_t width, height, flags;
    std::vector<unsigned char> row;
    for (long record = 0; ReadInt(width) && ReadInt(height) && ReadInt(flags); ++record) {
        if (width <= 0 || height <= 0 || width > 20000 || height > 20000)
            return 1;
        auto pImage = std::make_unique<CImage>(width, height);
        row.resize(std::size_t(width));
        for (int y = 0; y < height; ++y) {
            if (std::fread(row.data(), 1, row.size(), stdin) != row.size())
                return 1;
            for (int x = 0; x < width; ++x)
                pImage->SetPixel(x, y, row[std::size_t(x)]);
        }
        CBlobExtractor blobs;
        blobs.SetImage(std::move(pImage));
        blobs.Extract();
        std::vector<CBlob> glyphs;
        for (const TBlobLine& line : blobs.GetLines())
            glyphs.insert(glyphs.end(), line.blobs.begin(), line.blobs.end());
        if ((flags & 1) && glyphs.size() > 1) {
            CBlob whole = glyphs.front();
            for (std::size_t i = 1; i < glyphs.size(); ++i)
                whole.Merge(glyphs[i]);
            glyphs.assign(1, whole);
        }
        for (std::size_t b = 0; b < glyphs.size(); ++b) {
            const CBlob& blob = glyphs[b];
            // The recogniser reads a blob with its ink set.
            CImage glyph = blob.InkGlyph();
            const CRect rect(0, 0, blob.width, blob.height);
            picture.Attach(&glyph, rect, 0, 0);
            extractor.ComputeParts();
            std::ostringstream line;
            line << record << ' ' << blob.x << ' ' << blob.y << ' ' << blob.width << ' ' << blob.height << ' '
                 << blob.inkCount << ' ' << blob.umlautMark;
            if (pClassifier) {
                const TOcrSymbol& result = pClassifier->ClassifyGlyph(extractor, rect);
                for (int i = 0; i < CFeatureExtractor::kFeatureCount; ++i)
                    line << ' ' << pClassifier->Features()[i];
                line << ' ' << Hex(result.Recognized) << ' ' << Hex(result.Alternative) << ' ' << result.Group
                     << ' ' << result.iItalic;
            } else {
                int w = 0, h = 0;
                extractor.FillFeatures(CFeatureExtractor::kFeatureCount, features, w, h);
                for (int i = 0; i < CFeatureExtractor::kFeatureCount; ++i)
                    line << ' ' << features[i];
            }
            std::cout << line.str() << '\n';
        }
    }
    return 0;
}

// The decision value of one node for each line's vector.
int Decide(const COcrModelData& data)
{
    // A node of each model, found by walking the tree with the parents' side names.
    CCharClassifier classifier(data);
    std::vector<CSVM*> nodes(std::size_t(COcrModelData::kNodeCount), nullptr);
    struct TItem
    {
        CSVM* pNode;
        std::string name;
    };
    std::vector<TItem> walk { { &classifier.Root(), "66" } };
    while (!walk.empty()) {
        TItem item = walk.back();
        walk.pop_back();
        const int index = COcrModelData::NodeIndex(item.name.c_str());
        if (index >= 0)
            nodes[std::size_t(index)] = item.pNode;
        if (item.pNode->GetFirst()) {
            walk.push_back(
                { const_cast<CSVM*>(item.pNode->GetFirst()), item.pNode->GetFirstName().GetString() });
            walk.push_back(
                { const_cast<CSVM*>(item.pNode->GetSecond()), item.pNode->GetSecondName().GetString() });
        } else {
            // A leaf's name is its label, the side that is not "*".
            const CString& label = item.pNode->GetFirstName() == CString("*") ? item.pNode->GetSecondName()
                                                                              : item.pNode->GetFirstName();
            const int leaf = COcrModelData::NodeIndex(label.GetString());
            if (leaf >= 0)
                nodes[std::size_t(leaf)] = item.pNode;
        }
    }
    CVector features(CFeatureExtractor::kFeatureCount);
    std::string text;
    while (std::getline(std::cin, text)) {
        std::istringstream in(text);
        int node = -1;
        in >> node;
        if (node < 0 || node >= COcrModelData::kNodeCount || !nodes[std::size_t(node)])
            return 1;
        for (int i = 0; i < CFeatureExtractor::kFeatureCount; ++i) {
            double v = 0;
            in >> v;
            features.Set(i, v);
        }
        const int id = nodes[std::size_t(node)]->Decide(features);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g %d", nodes[std::size_t(node)]->LastDecisionValue(), id);
        std::cout << buffer << '\n';
    }
    return 0;
}

int Probabilities(const CGlyphNet& net)
{
    CVector features(CFeatureExtractor::kFeatureCount);
    std::string text;
    while (std::getline(std::cin, text)) {
        std::istringstream in(text);
        for (int i = 0; i < CFeatureExtractor::kFeatureCount; ++i) {
            double v = 0;
            in >> v;
            features.Set(i, v);
        }
        std::ostringstream line;
        line.precision(9);
        const std::vector<float> p = net.Probabilities(features);
        for (std::size_t k = 0; k < p.size(); ++k)
            line << (k ? " " : "") << p[k];
        std::cout << line.str() << '\n';
    }
    return 0;
}

int LinearFeatures(const std::string& model)
{
    const TLinearGlyphModel& tables = model == "letter" ? CLinearGlyphClassifier::TimeLetterModel()
                                                        : CLinearGlyphClassifier::GraceNoteModel();
    CLinearGlyphClassifier classifier(tables);
    std::int32_t width, height, flags;
    std::vector<unsigned char> row;
    while (ReadInt(width) && ReadInt(height) && ReadInt(flags)) {
        if (width <= 0 || height <= 0 || width > 20000 || height > 20000)
            return 1;
        CImage glyph(width, height);
        row.resize(std::size_t(width));
        for (int y = 0; y < height; ++y) {
            if (std::fread(row.data(), 1, row.size(), stdin) != row.size())
                return 1;
            for (int x = 0; x < width; ++x)
                glyph.SetPixel(x, y, row[std::size_t(x)] ? 1 : 0);
        }
        const char answer = classifier.Classify(glyph);
        std::ostringstream line;
        line.precision(17);
        for (int i = 0; i < CLinearGlyphClassifier::kFeatures; ++i)
            line << (i ? " " : "") << classifier.GetRawFeatures()[i];
        if (!model.empty())
            line << ' ' << int(answer);
        std::cout << line.str() << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc >= 2 && std::string(argv[1]) == "features") {
        std::unique_ptr<COcrModelData> data;
        if (argc >= 5 && !(data = LoadModels(argv + 2)))
            return 2;
        std::unique_ptr<CGlyphNet> net;
        if (argc >= 6 && !(net = LoadNet(argv[5])))
            return 2;
        return Features(data.get(), net ? *net : CGlyphNet::None());
    }
    if (argc >= 3 && std::string(argv[1]) == "probabilities") {
        std::unique_ptr<CGlyphNet> net = LoadNet(argv[2]);
        return net ? Probabilities(*net) : 2;
    }
    if (argc >= 5 && std::string(argv[1]) == "decide") {
        std::unique_ptr<COcrModelData> data = LoadModels(argv + 2);
        return data ? Decide(*data) : 2;
    }
    if (argc >= 2 && std::string(argv[1]) == "linear")
        return LinearFeatures(argc >= 3 ? argv[2] : "");
    std::cerr
        << "usage: ocr_glyphfeatures features [svm ranges italic [glyphnet]] | decide svm ranges italic | "
           "probabilities glyphnet | linear [grace|letter]\n";
    return 2;
}
