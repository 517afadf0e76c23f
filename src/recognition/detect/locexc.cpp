/*
 * Builds the text each located-record exception gives for itself. Types that carry no data return
 * their own name, while the rectangle and index types add the values they hold. Two local macros
 * write the repeated overrides and are undefined after use.
 */
#include "recognition/detect/locexc.h"

namespace qm {

// Answers for a thrown type that has no override of its own.
CString CLocExc::GetDescription() const
{
    return CString("CLocExc - unknown");
}

// The # operator turns the type's name into the text, so renaming a type changes its description
// too.
#define QM_DEFINE_LOCEXC(Name)                                                                               \
    CString Name::GetDescription() const                                                                     \
    {                                                                                                        \
        return CString(#Name);                                                                               \
    }

QM_DEFINE_LOCEXC(CLocExc_BadStaveParamsCut)
QM_DEFINE_LOCEXC(CLocExc_BadStaveParamsTrBuf)
QM_DEFINE_LOCEXC(CLocExc_BadStaveParams)
QM_DEFINE_LOCEXC(CLocExc_NoEmptyStem)
QM_DEFINE_LOCEXC(CLocExc_NoStemsInBeam)
QM_DEFINE_LOCEXC(CLocExc_NoEmptyNote)
QM_DEFINE_LOCEXC(CLocExc_NoEmptyNoteTry)
QM_DEFINE_LOCEXC(CLocExc_NoTakenNote)
QM_DEFINE_LOCEXC(CLocExc_NotRecognizedBeam)
QM_DEFINE_LOCEXC(CLocExc_NoMemory)
#undef QM_DEFINE_LOCEXC

CLocExc_BadRect::CLocExc_BadRect(const CRect& rect)
    : left(rect.left)
    , top(rect.top)
    , right(rect.right)
    , bottom(rect.bottom)
{
}

CString CLocExc_BadRect::GetDescription() const
{
    CString text;
    // Edges, not a size: a rectangle from (1,2) to (30,40) gives CLocExc_BadRect(1,2,30,40).
    text.Format("CLocExc_BadRect(%d,%d,%d,%d)", left, top, right, bottom);
    return text;
}

// Joins the name passed in by the override with the index: CLocExc_BadNumStem holding 7 reads
// CLocExc_BadNumStem(7).
CString CLocExc_BadNum::Describe(const char* pszName) const
{
    CString text;
    text.Format("%s(%d)", pszName, m_nIndex);
    return text;
}

CString CLocExc_BadNum::GetDescription() const
{
    return Describe("CLocExc_BadNum");
}

#define QM_DEFINE_LOCEXC_BADNUM(Name)                                                                        \
    CString Name::GetDescription() const                                                                     \
    {                                                                                                        \
        return Describe(#Name);                                                                              \
    }

QM_DEFINE_LOCEXC_BADNUM(CLocExc_BadNumStem)
QM_DEFINE_LOCEXC_BADNUM(CLocExc_BadNumNote)
QM_DEFINE_LOCEXC_BADNUM(CLocExc_BadStaveParamsTrBufNum)
QM_DEFINE_LOCEXC_BADNUM(CLocExc_BadNumStave)
#undef QM_DEFINE_LOCEXC_BADNUM

} // namespace qm
