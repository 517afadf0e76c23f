/*
 * Sorts a glyph's feature vector down a binary tree of linear two-class SVMs and returns the label
 * where the walk ends. Constructing a node builds its whole subtree and binds each node to the
 * model picked by its enumerator, so building the root sets up the tree. Classify then calls
 * Decide node by node and follows the winning side until no sub-node is left there. Decide writes
 * the node's kernel buffer and last value, so calls on one tree must not run at the same time.
 */
#include "recognition/ocr/svm.h"

#include "recognition/ocr/ocrmodeldata.h"
#include "recognition/ocr/vector.h"

namespace qm {

namespace {
// The enumerators count the rows of svmtree.def from 0 and serve as indices into the model data,
// so inserting or moving a row changes which model the nodes after it get.
enum ESvmModelIndex : int {
#define QM_SVM_INNER(node, a, b, id1, id2, pos) kSvmModel##node,
#define QM_SVM_LEAF(label, side, id1, id2) kSvmModel##label,
#include "recognition/ocr/svmtree.def"
#undef QM_SVM_INNER
#undef QM_SVM_LEAF
};
} // namespace

CSVM::~CSVM()
{
    // Sub-nodes go first, then the side names (members in reverse order would free the names
    // first).
    m_pFirst.reset();
    m_pSecond.reset();
}

void CSVM::SetSides(const char* pszFirst, const char* pszSecond, int nFirstId, int nSecondId)
{
    m_strFirst = pszFirst;
    m_strSecond = pszSecond;
    m_nFirstId = nFirstId;
    m_nSecondId = nSecondId;
}

// Only addresses are kept, among them that of model.bias, so the model must outlive the node.
void CSVM::Bind(const TSvmModel& model)
{
    m_pCoefficients = model.pCoefficients;
    m_pVectors = model.pVectors;
    m_pBias = &model.bias;
    m_pSizes = model.sizes;
    m_pIds = model.ids;
    m_nCount = model.l;
    // One kernel value per support vector; an empty model still gets a buffer of one element.
    m_pKernel.reset(new double[std::size_t(m_nCount > 0 ? m_nCount : 1)]);
}

// Computes the sum of coefficient times dot product, minus the bias. With coefficients 0.5 and
// -0.5, dot products 4 and 1 and bias 1 the value is 0.5, so the first id wins.
int CSVM::Decide(const CVector& features)
{
    constexpr int n = COcrModelData::kFeatureCount;
    const double* x = features.GetData();
    for (int i = 0; i < m_nCount; ++i) {
        // The vectors lie one after another, n values each, so vector i starts at i * n.
        const double* sv = m_pVectors + std::size_t(i) * n;
        double k = 0.0;
        for (int f = 0; f < n; ++f)
            k += sv[f] * x[f];
        m_pKernel[std::size_t(i)] = k;
    }
    double d = 0.0;
    for (int i = 0; i < m_nCount; ++i)
        d += m_pCoefficients[i] * m_pKernel[std::size_t(i)];
    d -= *m_pBias;
    m_lastValue = d;
    return d > 0 ? m_pIds[0] : m_pIds[1];
}

CString CSVM::Classify(const CVector& features)
{
    CSVM* pNode = this;
    for (;;) {
        // The side is found by id and not by position, since a node's first side may carry either
        // of the model's two ids.
        const bool bFirst = pNode->Decide(features) == pNode->m_nFirstId;
        CSVM* pNext = bFirst ? pNode->m_pFirst.get() : pNode->m_pSecond.get();
        if (pNext) {
            pNode = pNext;
            continue;
        }
        const CString& chosen = bFirst ? pNode->m_strFirst : pNode->m_strSecond;
        // Only a leaf gets here, as an inner node has both sub-nodes. A leaf for "A" that loses
        // has chosen "*" and returns "*A", so the caller still learns the candidate.
        if (chosen.IsEmpty() || chosen[0] != '*')
            return chosen;
        return CString("*") + (bFirst ? pNode->m_strSecond : pNode->m_strFirst);
    }
}

// Inner nodes build their first sub-node (with its subtree), then their second, then take their
// sides and model; leaves put their label on their side and "*" on the other.
#define QM_SVM_INNER(node, a, b, id1, id2, pos)                                                              \
    CSVM##node::CSVM##node(const COcrModelData& data)                                                        \
    {                                                                                                        \
        m_pFirst.reset(new CSVM##a(data));                                                                   \
        m_pSecond.reset(new CSVM##b(data));                                                                  \
        SetSides(#a, #b, id1, id2);                                                                          \
        Bind(data.Model(kSvmModel##node));                                                                   \
    }                                                                                                        \
    CSVM##node::~CSVM##node()                                                                                \
    {                                                                                                        \
        FreeKernel();                                                                                        \
    }
// The side says which id confirms the label: with side 1 it is id1, otherwise id2 and "*" stands
// on the first side.
#define QM_SVM_LEAF(label, side, id1, id2)                                                                   \
    CSVM##label::CSVM##label(const COcrModelData& data)                                                      \
    {                                                                                                        \
        SetSides(side == 1 ? #label : "*", side == 1 ? "*" : #label, id1, id2);                              \
        Bind(data.Model(kSvmModel##label));                                                                  \
    }                                                                                                        \
    CSVM##label::~CSVM##label()                                                                              \
    {                                                                                                        \
        FreeKernel();                                                                                        \
    }
#include "recognition/ocr/svmtree.def"
#undef QM_SVM_INNER
#undef QM_SVM_LEAF

} // namespace qm
