#pragma once

// Message-map entries for control notifications that carry their code in the high word of a
// WM_COMMAND's first argument.
#include "framework/core/cmdtarget.h"

namespace qm {

enum : UINT {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    CBN_SETFOCUS = 3,
    CBN_EDITCHANGE = 5,
    EN_CHANGE = 0x300,
};

} // namespace qm

// BN_CLICKED is 0, as ON_COMMAND has it. A span of ids shares one handler that needs no id.
#define ON_CONTROL_SPAN(code, id, idLast, memberFxn)                                                         \
    { ::qm::WM_COMMAND, UINT(code), UINT(id), UINT(idLast), ::qm::AfxSig_cmd_vv,                             \
        QM_MSG_HANDLER(AfxThunk_vv, memberFxn) },
#define ON_CONTROL(code, id, memberFxn) ON_CONTROL_SPAN(code, id, id, memberFxn)
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                                        \
    { ::qm::WM_COMMAND, UINT(code), UINT(id), UINT(idLast), ::qm::AfxSig_cmd_vw,                             \
        QM_MSG_HANDLER(AfxThunk_vid, memberFxn) },
