// CCmdTarget and message maps: static tables that tie a window message, a notification code and a
// range of command ids to a member function. Each entry carries a signature code (how the handler
// is called) and a thunk generated from the handler's member pointer, so an entry whose handler has
// the wrong shape for its signature does not compile.
#pragma once

#include "framework/core/object.h"

#include <type_traits>

namespace qm {

class CCmdTarget;
class CCmdUI;

enum : UINT {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_PAINT = 0x000F,
    WM_NOTIFY = 0x004E,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_REGISTERED_MESSAGE = 0xC000,
    CN_UPDATE_COMMAND_UI = 0xFFFFFFFF,
};

// Signature codes: how a handler is called and what its result means.
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSig_bD = 1, // BOOL (CDC*)
    AfxSig_iw = 2, // int (UINT)
    AfxSig_iWww = 5, // int (CWnd*, UINT, UINT)
    AfxSig_is = 7, // int (LPTSTR)
    AfxSig_hDWw = 8,
    AfxSig_hDw = 9,
    AfxSig_iwWw = 10, // int (UINT, CWnd*, UINT)
    AfxSig_iWww2 = 12, // int (CWnd*, UINT, UINT)
    AfxSig_is2 = 13, // int (void*)
    AfxSig_lwl = 14, // LRESULT (WPARAM, LPARAM)
    AfxSig_vv = 16, // void ()
    AfxSig_vw = 17, // void (UINT)
    AfxSig_vww = 18, // void (UINT, UINT)
    AfxSig_vwii = 21, // void (UINT, UINT, UINT)
    AfxSig_vwii2 = 22, // void (UINT, int, int)
    AfxSig_vwW = 23, // void (UINT, CWnd*)
    AfxSig_vwl = 27, // void (WPARAM, LPARAM)
    AfxSig_vbWW = 28, // void (BOOL, CWnd*, CWnd*)
    AfxSig_vW = 32, // void (CWnd*)
    AfxSig_vwwW = 38, // void (UINT, UINT, CWnd*)
    AfxSig_vwwx = 39, // void (UINT, UINT, CWnd*) with sign-extended words
    AfxSig_vwl_r1 = 43, // void (UINT, LPARAM), result 1
    AfxSig_iwl = 44, // int (UINT, LPARAM)
    AfxSig_wp = 45, // UINT (CPoint)
    AfxSig_vwl2 = 47, // void (UINT, LPARAM)
    AfxSig_vl = 48, // void (LPARAM)
    AfxSig_vwp = 50, // void (UINT, CPoint)
    AfxSig_bwsp = 52, // BOOL (UINT, short, CPoint)
    AfxSig_cmd_vv = 53, // command: void ()
    AfxSig_cmd_bv = 54, // command: BOOL ()
    AfxSig_cmd_vw = 55, // command: void (UINT id)
    AfxSig_cmd_bw = 56, // command: BOOL (UINT id)
    AfxSig_notify_v = 57, // notification: void (NMHDR*, LRESULT*)
    AfxSig_notify_b = 58, // notification: BOOL (NMHDR*, LRESULT*)
    AfxSig_notify_vw = 59, // notification: void (UINT id, NMHDR*, LRESULT*)
    AfxSig_notify_bw = 60, // notification: BOOL (UINT id, NMHDR*, LRESULT*)
    AfxSig_cmdui = 61, // command update: void (CCmdUI*)
    AfxSig_cmduiw = 62, // command update: void (CCmdUI*, UINT id)
    AfxSig_vpv = 63, // command: void (void* extra)
    AfxSig_bpv = 64, // command: BOOL (void* extra)
};

// What a thunk receives: the command or message and where a window message's result goes.
struct AFX_DISPATCH
{
    UINT nID = 0;
    int nCode = 0;
    void* pExtra = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT lResult = 0;
};

// Calls the entry's handler on the target; answers the handler's BOOL result where it has one.
using AfxHandlerThunk = BOOL (*)(CCmdTarget* pTarget, AFX_DISPATCH& dispatch);

struct MessageMapEntry
{
    UINT nMessage; // 0xC000 for registered messages
    UINT nCode; // 0: commands and window messages; 0xFFFFFFFF: command update; else a notification
    UINT nID; // first id of the range
    UINT nLastID; // last id, inclusive
    UINT_PTR nSig; // AfxSig; 0 ends the table
    AfxHandlerThunk pfn;
    const UINT* pnRegisteredMessage = nullptr; // for registered messages: where their number is kept
};

struct MessageMap
{
    const MessageMap* (*pfnGetBaseMap)();
    const MessageMapEntry* lpEntries;
};

// Filled by OnCmdMsg instead of calling a handler, to ask whether a command has one.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget = nullptr;
    const MessageMapEntry* pEntry = nullptr;
};

const MessageMapEntry* AfxFindMessageEntry(const MessageMapEntry* lpEntry, UINT nMsg, UINT nCode, UINT nID);

class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    virtual const MessageMap* GetMessageMap() const;
    static const MessageMap* GetThisMessageMap();

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // Runs a found entry's handler, or only fills pHandlerInfo when it is given.
    static BOOL DispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, const MessageMapEntry* pEntry,
        void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    // Called after a command handler of the cursor-refreshing signatures ran; windows refresh
    // their cursor here.
    virtual void RefreshCursorAfterCommand(UINT nID);
};

// --- Thunks -------------------------------------------------------------------------------------

// A control notification's header, and the record a WM_NOTIFY command carries as its extra pointer.
struct NMHDR
{
    void* hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
struct AFX_NOTIFY
{
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

template <class T> struct AfxMemberClass;
template <class C, class F> struct AfxMemberClass<F C::*>
{
    using type = C;
};

template <auto F> using AfxHandlerClass = typename AfxMemberClass<decltype(F)>::type;

// True when F is a member function of shape Fn (for example void(UINT)) of its class.
template <auto F, class Fn>
constexpr bool kAfxHandlerHasShape = std::is_same_v<decltype(F), Fn AfxHandlerClass<F>::*>;

// The target as the handler's class. Message maps only route to objects of their own class.
template <auto F> AfxHandlerClass<F>* AfxThunkTarget(CCmdTarget* pTarget)
{
    static_assert(std::is_base_of_v<CCmdTarget, AfxHandlerClass<F>>, "handlers belong to command targets");
    return static_cast<AfxHandlerClass<F>*>(pTarget);
}

#define QM_REQUIRE_SHAPE(shape)                                                                              \
    static_assert(kAfxHandlerHasShape<F, shape>, "the handler's shape does not fit its message-map entry")

template <auto F> BOOL AfxThunk_vv(CCmdTarget* t, AFX_DISPATCH&)
{
    QM_REQUIRE_SHAPE(void());
    (AfxThunkTarget<F>(t)->*F)();
    return TRUE;
}
template <auto F> BOOL AfxThunk_bv(CCmdTarget* t, AFX_DISPATCH&)
{
    QM_REQUIRE_SHAPE(BOOL());
    return (AfxThunkTarget<F>(t)->*F)();
}
template <auto F> BOOL AfxThunk_vid(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(void(UINT));
    (AfxThunkTarget<F>(t)->*F)(d.nID);
    return TRUE;
}
template <auto F> BOOL AfxThunk_bid(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(BOOL(UINT));
    return (AfxThunkTarget<F>(t)->*F)(d.nID);
}
template <auto F> BOOL AfxThunk_cmdui(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(void(CCmdUI*));
    (AfxThunkTarget<F>(t)->*F)(static_cast<CCmdUI*>(d.pExtra));
    return TRUE;
}
template <auto F> BOOL AfxThunk_cmduiw(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(void(CCmdUI*, UINT));
    (AfxThunkTarget<F>(t)->*F)(static_cast<CCmdUI*>(d.pExtra), d.nID);
    return TRUE;
}
template <auto F> BOOL AfxThunk_vpv(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(void(void*));
    (AfxThunkTarget<F>(t)->*F)(d.pExtra);
    return TRUE;
}
template <auto F> BOOL AfxThunk_bpv(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(BOOL(void*));
    return (AfxThunkTarget<F>(t)->*F)(d.pExtra);
}
template <auto F> BOOL AfxThunk_notify_v(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(void(NMHDR*, LRESULT*));
    auto* notify = static_cast<AFX_NOTIFY*>(d.pExtra);
    (AfxThunkTarget<F>(t)->*F)(notify->pNMHDR, notify->pResult);
    return TRUE;
}
template <auto F> BOOL AfxThunk_notify_b(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(BOOL(NMHDR*, LRESULT*));
    auto* notify = static_cast<AFX_NOTIFY*>(d.pExtra);
    return (AfxThunkTarget<F>(t)->*F)(notify->pNMHDR, notify->pResult);
}
template <auto F> BOOL AfxThunk_notify_vw(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(void(UINT, NMHDR*, LRESULT*));
    auto* notify = static_cast<AFX_NOTIFY*>(d.pExtra);
    (AfxThunkTarget<F>(t)->*F)(d.nID, notify->pNMHDR, notify->pResult);
    return TRUE;
}
template <auto F> BOOL AfxThunk_notify_bw(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(BOOL(UINT, NMHDR*, LRESULT*));
    auto* notify = static_cast<AFX_NOTIFY*>(d.pExtra);
    return (AfxThunkTarget<F>(t)->*F)(d.nID, notify->pNMHDR, notify->pResult);
}
// Window messages handed on unchanged: LRESULT (WPARAM, LPARAM), result stored.
template <auto F> BOOL AfxThunk_lwl(CCmdTarget* t, AFX_DISPATCH& d)
{
    QM_REQUIRE_SHAPE(LRESULT(WPARAM, LPARAM));
    d.lResult = (AfxThunkTarget<F>(t)->*F)(d.wParam, d.lParam);
    return TRUE;
}

// --- Map declaration and entries ------------------------------------------------------------------

#define DECLARE_MESSAGE_MAP()                                                                                \
public:                                                                                                      \
    static const ::qm::MessageMap* GetThisMessageMap();                                                      \
    const ::qm::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const ::qm::MessageMap* theClass::GetMessageMap() const                                                  \
    {                                                                                                        \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const ::qm::MessageMap* theClass::GetThisMessageMap()                                                    \
    {                                                                                                        \
        using ThisClass = theClass;                                                                          \
        using TheBaseClass = baseClass;                                                                      \
        static const ::qm::MessageMapEntry _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, 0, ::qm::AfxSig_end, nullptr, nullptr                                                       \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const ::qm::MessageMap messageMap = { &TheBaseClass::GetThisMessageMap, &_messageEntries[0] };    \
    return &messageMap;                                                                                      \
    }

// A handler named by its member function of the map's class (or a base of it).
#define QM_MSG_HANDLER(thunk, memberFxn) &::qm::thunk<&ThisClass::memberFxn>

#define ON_COMMAND(id, memberFxn)                                                                            \
    { ::qm::WM_COMMAND, 0, UINT(id), UINT(id), ::qm::AfxSig_cmd_vv, QM_MSG_HANDLER(AfxThunk_vv, memberFxn) },
#define ON_COMMAND_EX(id, memberFxn)                                                                         \
    { ::qm::WM_COMMAND, 0, UINT(id), UINT(id), ::qm::AfxSig_cmd_bw, QM_MSG_HANDLER(AfxThunk_bid, memberFxn) },
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                              \
    { ::qm::WM_COMMAND, 0, UINT(id), UINT(idLast), ::qm::AfxSig_cmd_vw,                                      \
        QM_MSG_HANDLER(AfxThunk_vid, memberFxn) },
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                           \
    { ::qm::WM_COMMAND, 0, UINT(id), UINT(idLast), ::qm::AfxSig_cmd_bw,                                      \
        QM_MSG_HANDLER(AfxThunk_bid, memberFxn) },
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                  \
    { ::qm::WM_COMMAND, ::qm::CN_UPDATE_COMMAND_UI, UINT(id), UINT(id), ::qm::AfxSig_cmdui,                  \
        QM_MSG_HANDLER(AfxThunk_cmdui, memberFxn) },
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                    \
    { ::qm::WM_COMMAND, ::qm::CN_UPDATE_COMMAND_UI, UINT(id), UINT(idLast), ::qm::AfxSig_cmduiw,             \
        QM_MSG_HANDLER(AfxThunk_cmduiw, memberFxn) },
#define ON_NOTIFY(code, id, memberFxn)                                                                       \
    { ::qm::WM_NOTIFY, UINT(code), UINT(id), UINT(id), ::qm::AfxSig_notify_v,                                \
        QM_MSG_HANDLER(AfxThunk_notify_v, memberFxn) },
#define ON_NOTIFY_EX(code, id, memberFxn)                                                                    \
    { ::qm::WM_NOTIFY, UINT(code), UINT(id), UINT(id), ::qm::AfxSig_notify_bw,                               \
        QM_MSG_HANDLER(AfxThunk_notify_bw, memberFxn) },
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                                         \
    { ::qm::WM_NOTIFY, UINT(code), UINT(id), UINT(idLast), ::qm::AfxSig_notify_vw,                           \
        QM_MSG_HANDLER(AfxThunk_notify_vw, memberFxn) },
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn)                                                      \
    { ::qm::WM_NOTIFY, UINT(code), UINT(id), UINT(idLast), ::qm::AfxSig_notify_bw,                           \
        QM_MSG_HANDLER(AfxThunk_notify_bw, memberFxn) },
#define ON_MESSAGE(message, memberFxn)                                                                       \
    { UINT(message), 0, 0, 0, ::qm::AfxSig_lwl, QM_MSG_HANDLER(AfxThunk_lwl, memberFxn) },
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                                   \
    { ::qm::WM_REGISTERED_MESSAGE, 0, 0, 0, ::qm::AfxSig_lwl, QM_MSG_HANDLER(AfxThunk_lwl, memberFxn),       \
        &nMessageVariable },

} // namespace qm
