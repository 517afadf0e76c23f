// CCharClassifier: which character a glyph is. It measures the glyph's 183 features, walks the
// SVM tree to a label, checks the features against the label's class ranges, turns the label
// into the glyph's text and judges italic or upright. A second reading by the glyph net replaces
// the tree's answer where the tree rejects the glyph or the net is sure of another character.
#pragma once

#include "recognition/ocr/glyphnet.h"
#include "recognition/ocr/ocrmodeldata.h"
#include "recognition/ocr/svm.h"
#include "recognition/ocr/textocr.h"
#include "recognition/ocr/vector.h"

namespace qm {

class CFeatureExtractor;

class CCharClassifier
{
public:
    // The compiled-in tree and net.
    CCharClassifier();
    // Builds the tree over the model data; the data and the net must outlive the classifier.
    explicit CCharClassifier(const COcrModelData& data, const CGlyphNet& net = CGlyphNet::None());
    CCharClassifier(const CCharClassifier&) = delete;
    CCharClassifier& operator=(const CCharClassifier&) = delete;

    // The extractor is attached to the glyph's normalized picture and has computed its parts.
    // The record is valid until the next call.
    const TOcrSymbol& ClassifyGlyph(CFeatureExtractor& extractor, const CRect& rect);
    // The same for features already measured.
    const TOcrSymbol& ClassifyFeatures(const CVector& features, const CRect& rect);
    // The label of a feature vector ("gs" becomes the single byte 0xA7).
    CString ClassifyChar(const CVector& features);
    // first is 0 for a one-character label, second its character.
    bool IsOutsideClassRange(const CVector& features, char first, char second) const;
    int IsItalic(const CVector& features) const;
    static CString LabelToText(const CString& label);
    // The pair of class range rows (the lower one) of a label's characters, or -1.
    static int RangeRowOf(char first, char second);

    CSVM66& Root() { return m_root; }
    const CVector& Features() const { return m_features; }

private:
    // The label the tree and the net agree on: the net's where it is sure or the tree rejects.
    CString ReadLabel(const CVector& features);

    const COcrModelData& m_data;
    const CGlyphNet& m_net;
    CSVM66 m_root;
    CVector m_features;
    TOcrSymbol m_result;
};

} // namespace qm
