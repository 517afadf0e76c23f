// Exceptions of the located records. Two families with separate roots: CLocExc for a record that
// is full, empty or not ready (the passes catch it per stave, stem or candidate and go on), and
// CLocExc_BadNum for an index outside a record's range (a caller's fault; no pass catches it, the
// page job fails the page). Both are small values thrown and caught by value.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"

namespace qm {

struct CLocExc
{
    virtual ~CLocExc() = default;
    virtual CString GetDescription() const;
};

// Declares a member of CLocExc that carries nothing and describes itself by its name.
#define QM_DECLARE_LOCEXC(Name)                                                                              \
    struct Name : CLocExc                                                                                    \
    {                                                                                                        \
        CString GetDescription() const override;                                                             \
    };

QM_DECLARE_LOCEXC(CLocExc_BadStaveParamsCut)
QM_DECLARE_LOCEXC(CLocExc_BadStaveParamsTrBuf)
QM_DECLARE_LOCEXC(CLocExc_BadStaveParams)
QM_DECLARE_LOCEXC(CLocExc_NoEmptyStem)
QM_DECLARE_LOCEXC(CLocExc_NoStemsInBeam)
QM_DECLARE_LOCEXC(CLocExc_NoEmptyNote)
QM_DECLARE_LOCEXC(CLocExc_NoEmptyNoteTry)
QM_DECLARE_LOCEXC(CLocExc_NoTakenNote)
QM_DECLARE_LOCEXC(CLocExc_NotRecognizedBeam)
QM_DECLARE_LOCEXC(CLocExc_NoMemory)
#undef QM_DECLARE_LOCEXC

struct CLocExc_BadRect : CLocExc
{
    CLocExc_BadRect() = default;
    explicit CLocExc_BadRect(const CRect& rect);
    CString GetDescription() const override;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The index family: not a CLocExc.
struct CLocExc_BadNum
{
    CLocExc_BadNum() = default;
    explicit CLocExc_BadNum(int nIndex)
        : m_nIndex(nIndex)
    {
    }
    virtual ~CLocExc_BadNum() = default;
    virtual CString GetDescription() const;
    int m_nIndex = 0;

protected:
    CString Describe(const char* pszName) const;
};

#define QM_DECLARE_LOCEXC_BADNUM(Name)                                                                       \
    struct Name : CLocExc_BadNum                                                                             \
    {                                                                                                        \
        using CLocExc_BadNum::CLocExc_BadNum;                                                                \
        CString GetDescription() const override;                                                             \
    };

QM_DECLARE_LOCEXC_BADNUM(CLocExc_BadNumStem)
QM_DECLARE_LOCEXC_BADNUM(CLocExc_BadNumNote)
QM_DECLARE_LOCEXC_BADNUM(CLocExc_BadStaveParamsTrBufNum)
QM_DECLARE_LOCEXC_BADNUM(CLocExc_BadNumStave)
#undef QM_DECLARE_LOCEXC_BADNUM

} // namespace qm
