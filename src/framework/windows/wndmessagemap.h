// Window-message entries of message maps: the ON_WM_... macros and the thunks that unpack a
// message's wParam and lParam for a handler by the entry's signature code. Each thunk checks at
// compile time that the handler's parameters and result fit its signature: integer words take
// any integer type, windows any CWnd-derived pointer, records any pointer.
//
// A thunk stores the handler's result in AFX_DISPATCH::lResult and answers FALSE only when the
// signature makes the message count as not handled (a zero result of OnMouseWheel-style entries).
//
// Included at the end of wnd.h; use the macros in maps of CWnd-derived classes:
//   BEGIN_MESSAGE_MAP(CMyView, CView)
//       ON_WM_LBUTTONDOWN()
//       ON_WM_MESSAGE(WM_USER + 1, AfxSig_vv, OnRefresh)
//   END_MESSAGE_MAP()
#pragma once

#include "framework/core/cmdtarget.h"
#include "framework/core/rect.h"
#include "framework/windows/wnd.h"

#include <cstdint>
#include <tuple>
#include <type_traits>

// Declared at global scope, because inside qm the name would stand for a different type.
class QPainter;

namespace qm {

class CBrush;
class CWnd;
class CDC;
class CMenu;

// Window messages beyond the ones of cmdtarget.h.
enum : UINT {
    WM_NULL = 0x0000,
    WM_MOVE = 0x0003,
    WM_ACTIVATE = 0x0006,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_CLOSE = 0x0010,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_CTLCOLOR = 0x0019,
    WM_SETTINGCHANGE = 0x001A,
    WM_WININICHANGE = WM_SETTINGCHANGE, // the older name of the same message
    WM_ACTIVATEAPP = 0x001C,
    WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEACTIVATE = 0x0021,
    WM_GETMINMAXINFO = 0x0024,
    WM_DRAWITEM = 0x002B,
    WM_MEASUREITEM = 0x002C,
    WM_DELETEITEM = 0x002D,
    WM_VKEYTOITEM = 0x002E,
    WM_CHARTOITEM = 0x002F,
    WM_SETFONT = 0x0030,
    WM_COMPAREITEM = 0x0039,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_WINDOWPOSCHANGED = 0x0047,
    WM_HELP = 0x0053,
    WM_CONTEXTMENU = 0x007B,
    WM_DISPLAYCHANGE = 0x007E,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCHITTEST = 0x0084,
    WM_NCACTIVATE = 0x0086,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110,
    WM_SYSCOMMAND = 0x0112,
    WM_INITMENU = 0x0116,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F,
    WM_ENTERIDLE = 0x0121,
    // OnChildNotify tests these seven as a range and subtracts the first one to get the control
    // type, so their values must stay consecutive and in this order.
    WM_CTLCOLORMSGBOX = 0x0132,
    WM_CTLCOLOREDIT = 0x0133,
    WM_CTLCOLORLISTBOX = 0x0134,
    WM_CTLCOLORBTN = 0x0135,
    WM_CTLCOLORDLG = 0x0136,
    WM_CTLCOLORSCROLLBAR = 0x0137,
    WM_CTLCOLORSTATIC = 0x0138,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_PARENTNOTIFY = 0x0210,
    WM_SIZING = 0x0214,
    WM_CAPTURECHANGED = 0x0215,
    WM_MDIDESTROY = 0x0221,
    WM_MDIACTIVATE = 0x0222,
    WM_MOUSELEAVE = 0x02A3,
    WM_USER = 0x0400,
    // Added to a message number to form the one under which OnChildNotify offers it to the control
    // itself.
    WM_REFLECT_BASE = 0xBC00,
};

namespace wndmsg {

// The live device context of a painter handle (CDC::FromHandle); null for a null handle.
CDC* DCFromPainter(QPainter* hDC);
// The window bound to a widget handle passed in a message parameter.
CWnd* WndFromParam(UINT_PTR value);
// The widget of a window, for the "is this window" flag of signature 28.
UINT_PTR WidgetParam(const CWnd* pWnd);

// For 0x01E00280 the low word is 0x0280, or 640, and the high word 0x01E0, or 480. Bits above the
// lower 32 are dropped.
constexpr UINT LoWord(UINT_PTR v)
{
    return UINT(v & 0xFFFF);
}
constexpr UINT HiWord(UINT_PTR v)
{
    return UINT((v >> 16) & 0xFFFF);
}
// For values that can be negative, such as coordinates: 0xFFF6 is read as -10, where LoWord would
// give 65526.
constexpr int SignedLoWord(UINT_PTR v)
{
    return int(std::int16_t(v & 0xFFFF));
}
constexpr int SignedHiWord(UINT_PTR v)
{
    return int(std::int16_t((v >> 16) & 0xFFFF));
}

// Left undefined on purpose of the match: only a pointer to a plain member function fits the
// specialization below. A const or noexcept handler has a different type and does not compile in
// an entry.
template <class T> struct HandlerTraits;
template <class C, class R, class... A> struct HandlerTraits<R (C::*)(A...)>
{
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr std::size_t kArity = sizeof...(A);
};

template <auto F> using Traits = HandlerTraits<decltype(F)>;
// For a handler taking (UINT, CPoint), index 0 gives UINT and index 1 gives CPoint. An index past
// the last parameter is a compile error.
template <auto F, std::size_t I> using Arg = std::tuple_element_t<I, typename Traits<F>::Args>;

template <class P> constexpr bool kIsWord = std::is_integral_v<P> || std::is_enum_v<P>;
// The window class must be fully defined where the map is written, since is_base_of needs to see
// its bases.
template <class P>
constexpr bool kIsWnd = std::is_pointer_v<P>&& std::is_base_of_v<CWnd, std::remove_pointer_t<P>>;

// A 16- or 32-bit word for an integer parameter.
template <class P> P Word(UINT_PTR value)
{
    static_assert(kIsWord<P>, "this parameter of the handler takes an integer word");
    // Narrows to the handler's own type. A negative word survives the trip: -10 widened to
    // UINT_PTR and cast back to int is -10 again, and 65416 cast to a 16-bit short is -120.
    return static_cast<P>(value);
}
// A parameter (wParam or lParam) passed whole: an integer or a record pointer.
template <class P> P Whole(UINT_PTR value)
{
    static_assert(
        kIsWord<P> || std::is_pointer_v<P>, "this parameter takes the message parameter or a record pointer");
    // The branch is chosen at compile time because neither cast is valid for both kinds of type.
    if constexpr (std::is_pointer_v<P>)
        return reinterpret_cast<P>(value);
    else
        return static_cast<P>(value);
}
// The window bound to a widget handle, as the handler's window class (null when it is another).
template <class P> P Wnd(UINT_PTR value)
{
    static_assert(kIsWnd<P>, "this parameter of the handler takes a window");
    CWnd* pWnd = WndFromParam(value);
    // A handler that asks for a derived window class has to expect null, both when no window is
    // bound to the widget and when the bound one is of another class.
    if constexpr (std::is_same_v<P, CWnd*>)
        return pWnd;
    else
        return dynamic_cast<P>(pWnd);
}
template <class P> P DC(UINT_PTR value)
{
    static_assert(std::is_same_v<P, CDC*>, "this parameter of the handler takes a CDC*");
    return DCFromPainter(reinterpret_cast<QPainter*>(value));
}
// Takes no message parameter: the menu argument is null for signatures 15, 30 and 31, and the
// handler must not rely on it.
template <class P> P NoMenu()
{
    static_assert(std::is_same_v<P, CMenu*>, "this parameter of the handler takes a CMenu*");
    return nullptr;
}
// A point packed in lParam: signed halves, or unsigned ones for signature 52.
template <class P> P Point(UINT_PTR value, bool bUnsigned = false)
{
    static_assert(std::is_same_v<P, CPoint>, "this parameter of the handler takes a CPoint");
    // With lParam 0xFFF60005 the signed reading is (5, -10) and the unsigned one (5, 65526).
    return bUnsigned ? CPoint(int(LoWord(value)), int(HiWord(value)))
                     : CPoint(SignedLoWord(value), SignedHiWord(value));
}

// How a signature treats the handler's result.
enum class Result { None, One, Int, UInt, Whole, ZeroNotHandled, NonZeroNotHandled };

// Checks at compile time that the handler's return type fits the policy. None and One require a
// void handler, for which Call itself supplies 0 or 1; Whole and NonZeroNotHandled also accept a
// pointer; the others need an integer.
template <Result Policy, auto F> constexpr void CheckResult()
{
    using R = typename Traits<F>::Result;
    if constexpr (Policy == Result::None || Policy == Result::One)
        static_assert(std::is_void_v<R>, "the handler of this entry returns nothing");
    else if constexpr (Policy == Result::Whole || Policy == Result::NonZeroNotHandled)
        static_assert(
            kIsWord<R> || std::is_pointer_v<R>, "the handler of this entry returns an integer or a pointer");
    else
        static_assert(kIsWord<R>, "the handler of this entry returns an integer");
}

// Converts a non-void result to LRESULT. Int goes through a signed int, so -1 stays -1, while UInt
// goes through an unsigned one, so 0xFFFFFFFF is not sign-extended where LRESULT is 64 bits wide.
template <Result Policy, class R> BOOL Store(AFX_DISPATCH& d, R r)
{
    LRESULT value = 0;
    if constexpr (std::is_pointer_v<R>)
        value = reinterpret_cast<LRESULT>(r);
    else if constexpr (Policy == Result::Int || Policy == Result::ZeroNotHandled)
        value = LRESULT(int(r));
    else if constexpr (Policy == Result::UInt)
        value = LRESULT(UINT(r));
    else
        value = LRESULT(r);
    d.lResult = value;
    // The zero result has been stored by now, but FALSE makes OnWndMsg ignore it and the message
    // goes on to DefWindowProc.
    if constexpr (Policy == Result::ZeroNotHandled)
        return value != 0;
    // The reverse rule: the handler returns 0 to say that it took the message.
    if constexpr (Policy == Result::NonZeroNotHandled)
        return value == 0;
    return TRUE;
}

// Calls the handler with the converted arguments and applies the result policy.
template <Result Policy, auto F, std::size_t N, class... A>
BOOL Call(CCmdTarget* pTarget, AFX_DISPATCH& d, A&&... args)
{
    // The count is given by the signature's branch, so a handler with a missing or extra parameter
    // stops the build with this text.
    static_assert(Traits<F>::kArity == N, "the handler has the wrong number of parameters for this entry");
    CheckResult<Policy, F>();
    auto* pObject = AfxThunkTarget<F>(pTarget);
    // A void call cannot be passed to Store as a value, so its result is set here: 1 for
    // Result::One, otherwise 0.
    if constexpr (std::is_void_v<typename Traits<F>::Result>) {
        (pObject->*F)(std::forward<A>(args)...);
        d.lResult = Policy == Result::One ? 1 : 0;
        return TRUE;
    } else {
        return Store<Policy>(d, (pObject->*F)(std::forward<A>(args)...));
    }
}

// The control-colour call of signature 8: the record's control as a window for the call.
LRESULT CallCtlColor(CWnd* pTarget, LPARAM lParam, CBrush* (*pfnCall)(CWnd*, CDC*, CWnd*, UINT));

} // namespace wndmsg

// The thunk of a window-message entry with signature code Sig.
template <UINT_PTR Sig, auto F> BOOL AfxWndMsgThunk(CCmdTarget* t, AFX_DISPATCH& d)
{
    using namespace wndmsg;
    // Both parameters are taken as unsigned, so the shifts and masks of the word helpers don't
    // carry a sign. Helpers that need one restore it from the 16-bit half.
    const UINT_PTR w = d.wParam;
    const UINT_PTR l = UINT_PTR(d.lParam);
    // Exactly one branch is compiled for an entry. The others are discarded without being
    // instantiated, so a handler with one parameter never meets the branches that ask for a third.
    // An unlisted code reaches the static_assert at the end.
    if constexpr (Sig == 1)
        return Call<Result::Int, F, 1>(t, d, DC<Arg<F, 0>>(w));
    else if constexpr (Sig == 2 || Sig == 3 || Sig == 24)
        return Call<Result::Int, F, 1>(t, d, Word<Arg<F, 0>>(UINT(w)));
    else if constexpr (Sig == 4)
        return Call<Result::Int, F, 1>(t, d, Whole<Arg<F, 0>>(w));
    else if constexpr (Sig == 5 || Sig == 12)
        return Call<Result::Int, F, 3>(
            t, d, Wnd<Arg<F, 0>>(w), Word<Arg<F, 1>>(LoWord(l)), Word<Arg<F, 2>>(HiWord(l)));
    else if constexpr (Sig == 6)
        return Call<Result::Int, F, 2>(t, d, Wnd<Arg<F, 0>>(w), Whole<Arg<F, 1>>(l));
    else if constexpr (Sig == 7 || Sig == 13)
        return Call<Result::Int, F, 1>(t, d, Whole<Arg<F, 0>>(l));
    else if constexpr (Sig == 8) {
        // This signature bypasses Call and its conversions, so the handler's type must match
        // exactly; even a control parameter of a derived window class is refused.
        static_assert(std::is_same_v<decltype(F), CBrush* (AfxHandlerClass<F>::*)(CDC*, CWnd*, UINT)>,
            "the control-colour handler is CBrush* (CDC*, CWnd*, UINT)");
        // The lambda captures nothing, as F is a template argument, and so converts to the plain
        // function pointer that CallCtlColor takes. That keeps the handling of the record and the
        // temporary window out of the template.
        d.lResult = CallCtlColor(static_cast<CWnd*>(AfxThunkTarget<F>(t)), d.lParam,
            [](CWnd* pTarget, CDC* pDC, CWnd* pCtl, UINT nKind) {
                return (static_cast<AfxHandlerClass<F>*>(pTarget)->*F)(pDC, pCtl, nKind);
            });
        // Counts as handled even when the brush is null; OnChildNotify looks at the result itself
        // to tell the two cases apart.
        return TRUE;
    } else if constexpr (Sig == 9) {
        auto* pRecord = reinterpret_cast<const AFX_CTLCOLOR*>(l);
        // Without a record there is nothing to pass on, so the message counts as not handled and
        // the handler is not called.
        if (!pRecord)
            return FALSE;
        return Call<Result::Whole, F, 2>(
            t, d, DCFromPainter(pRecord->hDC), Word<Arg<F, 1>>(pRecord->nCtlType));
    } else if constexpr (Sig == 10)
        return Call<Result::Int, F, 3>(
            t, d, Word<Arg<F, 0>>(LoWord(w)), Wnd<Arg<F, 1>>(l), Word<Arg<F, 2>>(HiWord(w)));
    else if constexpr (Sig == 11)
        return Call<Result::Int, F, 2>(t, d, Word<Arg<F, 0>>(LoWord(w)), Word<Arg<F, 1>>(HiWord(w)));
    else if constexpr (Sig == 14)
        return Call<Result::Whole, F, 2>(t, d, Whole<Arg<F, 0>>(w), Whole<Arg<F, 1>>(l));
    else if constexpr (Sig == 15)
        return Call<Result::Whole, F, 3>(
            t, d, Word<Arg<F, 0>>(LoWord(w)), Word<Arg<F, 1>>(HiWord(w)), NoMenu<Arg<F, 2>>());
    else if constexpr (Sig == 16)
        return Call<Result::None, F, 0>(t, d);
    else if constexpr (Sig == 17)
        return Call<Result::None, F, 1>(t, d, Word<Arg<F, 0>>(UINT(w)));
    else if constexpr (Sig == 18)
        return Call<Result::None, F, 2>(t, d, Word<Arg<F, 0>>(UINT(w)), Word<Arg<F, 1>>(UINT(l)));
    else if constexpr (Sig == 19)
        return Call<Result::None, F, 2>(t, d, Word<Arg<F, 0>>(LoWord(w)), Word<Arg<F, 1>>(HiWord(w)));
    else if constexpr (Sig == 20)
        return Call<Result::None, F, 2>(
            t, d, Word<Arg<F, 0>>(SignedLoWord(l)), Word<Arg<F, 1>>(SignedHiWord(l)));
    else if constexpr (Sig == 21 || Sig == 22)
        return Call<Result::None, F, 3>(
            t, d, Word<Arg<F, 0>>(UINT(w)), Word<Arg<F, 1>>(LoWord(l)), Word<Arg<F, 2>>(HiWord(l)));
    else if constexpr (Sig == 23)
        return Call<Result::None, F, 2>(t, d, Word<Arg<F, 0>>(UINT(w)), Wnd<Arg<F, 1>>(l));
    else if constexpr (Sig == 25)
        return Call<Result::UInt, F, 1>(t, d, Word<Arg<F, 0>>(UINT(w)));
    else if constexpr (Sig == 26)
        return Call<Result::Int, F, 0>(t, d);
    else if constexpr (Sig == 27)
        return Call<Result::None, F, 2>(t, d, Whole<Arg<F, 0>>(w), Whole<Arg<F, 1>>(l));
    else if constexpr (Sig == 28)
        return Call<Result::None, F, 3>(t, d,
            Word<Arg<F, 0>>(l != 0 && l == WidgetParam(static_cast<CWnd*>(AfxThunkTarget<F>(t)))),
            Wnd<Arg<F, 1>>(l), Wnd<Arg<F, 2>>(w));
    else if constexpr (Sig == 29)
        return Call<Result::None, F, 1>(t, d, DC<Arg<F, 0>>(w));
    else if constexpr (Sig == 30)
        return Call<Result::None, F, 1>(t, d, NoMenu<Arg<F, 0>>());
    else if constexpr (Sig == 31)
        return Call<Result::None, F, 3>(
            t, d, NoMenu<Arg<F, 0>>(), Word<Arg<F, 1>>(LoWord(l)), Word<Arg<F, 2>>(HiWord(l)));
    else if constexpr (Sig == 32)
        return Call<Result::None, F, 1>(t, d, Wnd<Arg<F, 0>>(w));
    else if constexpr (Sig == 33)
        return Call<Result::None, F, 1>(t, d, Wnd<Arg<F, 0>>(l));
    else if constexpr (Sig == 34)
        return Call<Result::None, F, 3>(
            t, d, Wnd<Arg<F, 0>>(w), Word<Arg<F, 1>>(LoWord(l)), Word<Arg<F, 2>>(HiWord(l)));
    else if constexpr (Sig == 35)
        return Call<Result::None, F, 2>(t, d, Wnd<Arg<F, 0>>(w), Point<Arg<F, 1>>(l));
    else if constexpr (Sig == 36)
        return Call<Result::None, F, 2>(t, d, Wnd<Arg<F, 0>>(w), Whole<Arg<F, 1>>(l));
    else if constexpr (Sig == 37)
        return Call<Result::Whole, F, 0>(t, d);
    else if constexpr (Sig == 38)
        return Call<Result::None, F, 3>(
            t, d, Word<Arg<F, 0>>(LoWord(w)), Wnd<Arg<F, 1>>(l), Word<Arg<F, 2>>(HiWord(w)));
    else if constexpr (Sig == 39)
        return Call<Result::None, F, 3>(
            t, d, Word<Arg<F, 0>>(SignedLoWord(w)), Word<Arg<F, 1>>(SignedHiWord(w)), Wnd<Arg<F, 2>>(l));
    else if constexpr (Sig == 40)
        return Call<Result::None, F, 2>(
            t, d, Word<Arg<F, 0>>(SignedLoWord(w)), Word<Arg<F, 1>>(SignedHiWord(w)));
    else if constexpr (Sig == 41 || Sig == 48)
        return Call<Result::None, F, 1>(t, d, Whole<Arg<F, 0>>(l));
    else if constexpr (Sig == 42 || Sig == 47)
        return Call<Result::None, F, 2>(t, d, Word<Arg<F, 0>>(UINT(w)), Whole<Arg<F, 1>>(l));
    else if constexpr (Sig == 43 || Sig == 51)
        return Call<Result::One, F, 2>(t, d, Word<Arg<F, 0>>(UINT(w)), Whole<Arg<F, 1>>(l));
    else if constexpr (Sig == 44)
        return Call<Result::Int, F, 2>(t, d, Word<Arg<F, 0>>(UINT(w)), Whole<Arg<F, 1>>(l));
    else if constexpr (Sig == 45)
        return Call<Result::UInt, F, 1>(t, d, Point<Arg<F, 0>>(l));
    else if constexpr (Sig == 46)
        return Call<Result::UInt, F, 0>(t, d);
    else if constexpr (Sig == 49)
        return Call<Result::None, F, 3>(
            t, d, Word<Arg<F, 0>>(LoWord(w)), Word<Arg<F, 1>>(HiWord(w)), Whole<Arg<F, 2>>(l));
    else if constexpr (Sig == 50)
        return Call<Result::None, F, 2>(t, d, Word<Arg<F, 0>>(UINT(w)), Point<Arg<F, 1>>(l));
    else if constexpr (Sig == 52)
        return Call<Result::ZeroNotHandled, F, 3>(
            t, d, Word<Arg<F, 0>>(LoWord(w)), Word<Arg<F, 1>>(HiWord(w)), Point<Arg<F, 2>>(l, true));
    else if constexpr (Sig == 65)
        return Call<Result::NonZeroNotHandled, F, 0>(t, d);
    else
        static_assert(Sig == 0, "no window-message thunk for this signature code");
}

// --- Entries -----------------------------------------------------------------------------------

// A window message with an explicit signature code and handler.
#define ON_WM_MESSAGE(message, sig, memberFxn)                                                               \
    { UINT(message), 0, 0, 0, UINT_PTR(sig), &::qm::AfxWndMsgThunk<UINT_PTR(sig), &ThisClass::memberFxn> },

// The macros below tie a message to a signature code and a fixed handler name, looked up in
// ThisClass of the surrounding map. The handler may be inherited, but its parameters and result
// must fit the code. Here lParam is passed as the record pointer and the result is kept as an int.
#define ON_WM_CREATE() ON_WM_MESSAGE(::qm::WM_CREATE, 13, OnCreate)
#define ON_WM_NCCREATE() ON_WM_MESSAGE(::qm::WM_NCCREATE, 13, OnNcCreate)
// Signature 16 passes nothing and sets the result to 0.
#define ON_WM_DESTROY() ON_WM_MESSAGE(::qm::WM_DESTROY, 16, OnDestroy)
#define ON_WM_NCDESTROY() ON_WM_MESSAGE(::qm::WM_NCDESTROY, 16, OnNcDestroy)
#define ON_WM_CLOSE() ON_WM_MESSAGE(::qm::WM_CLOSE, 16, OnClose)
#define ON_WM_PAINT() ON_WM_MESSAGE(::qm::WM_PAINT, 16, OnPaint)
// The painter in wParam arrives as a CDC. A FALSE result still counts as handled, unlike that of
// the mouse wheel.
#define ON_WM_ERASEBKGND() ON_WM_MESSAGE(::qm::WM_ERASEBKGND, 1, OnEraseBkgnd)
// The position is read as signed halves of lParam, since a window can lie left of or above its
// origin.
#define ON_WM_MOVE() ON_WM_MESSAGE(::qm::WM_MOVE, 20, OnMove)
// Width and height are the unsigned halves of lParam: 0x01E00280 gives 640 by 480.
#define ON_WM_SIZE() ON_WM_MESSAGE(::qm::WM_SIZE, 22, OnSize)
// The handler gets the pointer from lParam itself, so a change to the rectangle reaches the
// sender.
#define ON_WM_SIZING() ON_WM_MESSAGE(::qm::WM_SIZING, 42, OnSizing)
#define ON_WM_SHOWWINDOW() ON_WM_MESSAGE(::qm::WM_SHOWWINDOW, 18, OnShowWindow)
#define ON_WM_TIMER() ON_WM_MESSAGE(::qm::WM_TIMER, 17, OnTimer)
#define ON_WM_ENABLE() ON_WM_MESSAGE(::qm::WM_ENABLE, 17, OnEnable)
// The other window comes from the widget in wParam, and is null when no window is bound to it.
#define ON_WM_SETFOCUS() ON_WM_MESSAGE(::qm::WM_SETFOCUS, 32, OnSetFocus)
#define ON_WM_KILLFOCUS() ON_WM_MESSAGE(::qm::WM_KILLFOCUS, 32, OnKillFocus)
// Differs from the focus messages in taking the widget from lParam.
#define ON_WM_CAPTURECHANGED() ON_WM_MESSAGE(::qm::WM_CAPTURECHANGED, 33, OnCaptureChanged)
// The arguments are not in message order: the low word of wParam, then the window from lParam,
// then the high word of wParam.
#define ON_WM_ACTIVATE() ON_WM_MESSAGE(::qm::WM_ACTIVATE, 38, OnActivate)
#define ON_WM_ACTIVATEAPP() ON_WM_MESSAGE(::qm::WM_ACTIVATEAPP, 18, OnActivateApp)
#define ON_WM_NCACTIVATE() ON_WM_MESSAGE(::qm::WM_NCACTIVATE, 2, OnNcActivate)
// The first argument is computed: it is true when lParam is this window's own widget. The
// activated window from lParam comes next, then the deactivated one from wParam. A zero lParam
// gives false even if this window has no widget.
#define ON_WM_MDIACTIVATE() ON_WM_MESSAGE(::qm::WM_MDIACTIVATE, 28, OnMDIActivate)
#define ON_WM_MOUSEACTIVATE() ON_WM_MESSAGE(::qm::WM_MOUSEACTIVATE, 12, OnMouseActivate)
#define ON_WM_SETCURSOR() ON_WM_MESSAGE(::qm::WM_SETCURSOR, 5, OnSetCursor)
// The point is in signed screen coordinates, and the hit code is returned as an unsigned value.
#define ON_WM_NCHITTEST() ON_WM_MESSAGE(::qm::WM_NCHITTEST, 45, OnNcHitTest)
// Signed coordinates matter here, because a window that has captured the mouse gets positions
// outside its area, such as (-10, 5).
#define ON_WM_MOUSEMOVE() ON_WM_MESSAGE(::qm::WM_MOUSEMOVE, 50, OnMouseMove)
#define ON_WM_MOUSELEAVE() ON_WM_MESSAGE(::qm::WM_MOUSELEAVE, 16, OnMouseLeave)
// With wParam 0xFF880008 the flags are 8 and the high word 0xFF88 becomes -120 in the handler's
// short. The point is unsigned, and a FALSE result passes the message on as not handled.
#define ON_WM_MOUSEWHEEL() ON_WM_MESSAGE(::qm::WM_MOUSEWHEEL, 52, OnMouseWheel)
#define ON_WM_LBUTTONDOWN() ON_WM_MESSAGE(::qm::WM_LBUTTONDOWN, 50, OnLButtonDown)
#define ON_WM_LBUTTONUP() ON_WM_MESSAGE(::qm::WM_LBUTTONUP, 50, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() ON_WM_MESSAGE(::qm::WM_LBUTTONDBLCLK, 50, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() ON_WM_MESSAGE(::qm::WM_RBUTTONDOWN, 50, OnRButtonDown)
#define ON_WM_RBUTTONUP() ON_WM_MESSAGE(::qm::WM_RBUTTONUP, 50, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() ON_WM_MESSAGE(::qm::WM_RBUTTONDBLCLK, 50, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() ON_WM_MESSAGE(::qm::WM_MBUTTONDOWN, 50, OnMButtonDown)
#define ON_WM_MBUTTONUP() ON_WM_MESSAGE(::qm::WM_MBUTTONUP, 50, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() ON_WM_MESSAGE(::qm::WM_MBUTTONDBLCLK, 50, OnMButtonDblClk)
// A request from the keyboard carries lParam -1, which arrives as the point (-1, -1).
#define ON_WM_CONTEXTMENU() ON_WM_MESSAGE(::qm::WM_CONTEXTMENU, 35, OnContextMenu)
// The low word of lParam is the repeat count and the high word the flags: 0x001E0001 gives 1 and
// 0x1E.
#define ON_WM_KEYDOWN() ON_WM_MESSAGE(::qm::WM_KEYDOWN, 21, OnKeyDown)
#define ON_WM_KEYUP() ON_WM_MESSAGE(::qm::WM_KEYUP, 21, OnKeyUp)
#define ON_WM_CHAR() ON_WM_MESSAGE(::qm::WM_CHAR, 21, OnChar)
#define ON_WM_SYSKEYDOWN() ON_WM_MESSAGE(::qm::WM_SYSKEYDOWN, 21, OnSysKeyDown)
#define ON_WM_SYSKEYUP() ON_WM_MESSAGE(::qm::WM_SYSKEYUP, 21, OnSysKeyUp)
#define ON_WM_SYSCHAR() ON_WM_MESSAGE(::qm::WM_SYSCHAR, 21, OnSysChar)
// The window in lParam is cast to the handler's scroll bar class, so it is null for a window's own
// bars, which is what OnHScroll tests. The position is a signed 16-bit word: 40000 would be read
// as -25536.
#define ON_WM_HSCROLL() ON_WM_MESSAGE(::qm::WM_HSCROLL, 39, OnHScroll)
#define ON_WM_VSCROLL() ON_WM_MESSAGE(::qm::WM_VSCROLL, 39, OnVScroll)
#define ON_WM_SYSCOMMAND() ON_WM_MESSAGE(::qm::WM_SYSCOMMAND, 27, OnSysCommand)
#define ON_WM_CANCELMODE() ON_WM_MESSAGE(::qm::WM_CANCELMODE, 16, OnCancelMode)
#define ON_WM_INITMENU() ON_WM_MESSAGE(::qm::WM_INITMENU, 30, OnInitMenu)
// The menu pointer is null; only the two words of lParam, the item's position and the system-menu
// flag, carry information.
#define ON_WM_INITMENUPOPUP() ON_WM_MESSAGE(::qm::WM_INITMENUPOPUP, 31, OnInitMenuPopup)
#define ON_WM_ENTERIDLE() ON_WM_MESSAGE(::qm::WM_ENTERIDLE, 23, OnEnterIdle)
// The record is passed by pointer for the handler to fill in or change in place. Its type is not
// checked against the message, as any pointer type compiles.
#define ON_WM_GETMINMAXINFO() ON_WM_MESSAGE(::qm::WM_GETMINMAXINFO, 48, OnGetMinMaxInfo)
#define ON_WM_WINDOWPOSCHANGING() ON_WM_MESSAGE(::qm::WM_WINDOWPOSCHANGING, 48, OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED() ON_WM_MESSAGE(::qm::WM_WINDOWPOSCHANGED, 48, OnWindowPosChanged)
#define ON_WM_PARENTNOTIFY() ON_WM_MESSAGE(::qm::WM_PARENTNOTIFY, 27, OnParentNotify)
#define ON_WM_HELPINFO() ON_WM_MESSAGE(::qm::WM_HELP, 7, OnHelpInfo)
// The void handler is followed by a result of 1, which tells the sender that the item was
// processed.
#define ON_WM_DRAWITEM() ON_WM_MESSAGE(::qm::WM_DRAWITEM, 43, OnDrawItem)
#define ON_WM_MEASUREITEM() ON_WM_MESSAGE(::qm::WM_MEASUREITEM, 43, OnMeasureItem)
#define ON_WM_DELETEITEM() ON_WM_MESSAGE(::qm::WM_DELETEITEM, 43, OnDeleteItem)
// The result keeps its sign, so the handler can answer -1, 0 or 1 for the order of the two items.
#define ON_WM_COMPAREITEM() ON_WM_MESSAGE(::qm::WM_COMPAREITEM, 44, OnCompareItem)
// The handler gets the key from the low word of wParam, the list window from lParam and the caret
// index from the high word. A result of -1 is stored as -1.
#define ON_WM_CHARTOITEM() ON_WM_MESSAGE(::qm::WM_CHARTOITEM, 10, OnCharToItem)
#define ON_WM_VKEYTOITEM() ON_WM_MESSAGE(::qm::WM_VKEYTOITEM, 10, OnVKeyToItem)
#define ON_WM_CTLCOLOR() ON_WM_MESSAGE(::qm::WM_CTLCOLOR, 8, OnCtlColor)
// Both parameters are passed whole, and the handler has to take them apart itself.
#define ON_WM_DISPLAYCHANGE() ON_WM_MESSAGE(::qm::WM_DISPLAYCHANGE, 14, OnDisplayChange)

} // namespace qm
