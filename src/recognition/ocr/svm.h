// The linear SVM nodes of the character classifier's tree. Every node is a two-class linear SVM
// bound to its own read-only model; an inner node hands the glyph on to one of its two
// sub-nodes, a leaf confirms its character or answers "*". Every node has its own class, named
// after the node; the classes come from the tree table in svmtree.def and add no behaviour.
#pragma once

#include "framework/core/afxstr.h"

#include <memory>

namespace qm {

class COcrModelData;
class CVector;
struct TSvmModel;

class CSVM
{
public:
    virtual ~CSVM();
    CSVM(const CSVM&) = delete;
    CSVM& operator=(const CSVM&) = delete;

    // The winning class id: id0 when the decision value is positive, else (0 or NaN) id1.
    int Decide(const CVector& features);
    // The decision value of the last Decide.
    double LastDecisionValue() const { return m_lastValue; }
    // The label at the end of the walk from this node; "*" and the candidate when the leaf
    // rejected it.
    CString Classify(const CVector& features);

    const CSVM* GetFirst() const { return m_pFirst.get(); }
    const CSVM* GetSecond() const { return m_pSecond.get(); }
    const CString& GetFirstName() const { return m_strFirst; }
    const CString& GetSecondName() const { return m_strSecond; }
    int GetFirstId() const { return m_nFirstId; }
    int GetSecondId() const { return m_nSecondId; }
    int GetCount() const { return m_nCount; }
    const int* GetClassSizes() const { return m_pSizes; }
    const int* GetClassIds() const { return m_pIds; }
    bool IsLeaf() const { return !m_pFirst; }

protected:
    CSVM() = default;
    void SetSides(const char* pszFirst, const char* pszSecond, int nFirstId, int nSecondId);
    // Binds the node to its model and allocates the kernel buffer.
    void Bind(const TSvmModel& model);
    void FreeKernel() { m_pKernel.reset(); }

    std::unique_ptr<CSVM> m_pFirst;
    std::unique_ptr<CSVM> m_pSecond;

private:
    CString m_strFirst;
    CString m_strSecond;
    int m_nFirstId = 0;
    int m_nSecondId = 0;
    const double* m_pCoefficients = nullptr;
    const double* m_pVectors = nullptr;
    const double* m_pBias = nullptr;
    std::unique_ptr<double[]> m_pKernel;
    const int* m_pSizes = nullptr;
    const int* m_pIds = nullptr;
    int m_nCount = 0;
    double m_lastValue = 0.0;
};

#define QM_SVM_NODE_CLASS(name)                                                                              \
    class CSVM##name final : public CSVM                                                                     \
    {                                                                                                        \
    public:                                                                                                  \
        explicit CSVM##name(const COcrModelData& data);                                                      \
        ~CSVM##name() override;                                                                              \
    };
#define QM_SVM_INNER(node, a, b, id1, id2, pos) QM_SVM_NODE_CLASS(node)
#define QM_SVM_LEAF(label, side, id1, id2) QM_SVM_NODE_CLASS(label)
#include "recognition/ocr/svmtree.def"
#undef QM_SVM_INNER
#undef QM_SVM_LEAF
#undef QM_SVM_NODE_CLASS

} // namespace qm
