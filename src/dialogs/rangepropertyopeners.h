// The openers of the range properties dialog (CDynaChunkPropDlg), one per kind of symbol: each
// fills in the kind's texts, range, values and program-wide defaults, runs the dialog and, unless
// it is cancelled, stores the defaults as asked and applies the values to the symbol or, with
// "apply to all", to every symbol of its kind in the score, as one undo step. Each answers true
// when it applied the result.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CAccelerandoChunkData;
class CDynaSymbolChunk;
class CEditTransaction;
class CRelativeDynamicChunkData;
class CScore;
class CSlurChunkData;
class CTempoSymbolChunk;
class CWnd;

enum : UINT {
    IDS_DYNAMICS_PROPERTIES = 44104,
    IDS_SLUR_PROPERTIES = 44105,
    IDS_ACCELERANDO_PROPERTIES = 44108,
    IDS_DYNAMIC_SYMBOL_PROPERTIES = 44109,
    IDS_TEMPO_PROPERTIES = 44111,
};

// A crescendo mark or a hairpin, growing (kind 1) or diminishing (kind 2); any other kind opens
// nothing.
bool OpenCrescendoProperties(CRelativeDynamicChunkData* pData, CScore* pScore, CEditTransaction* pTransaction,
    CWnd* pParent = nullptr);
// Accelerando, descelerando or ritenuto.
bool OpenAccelerandoProperties(
    CAccelerandoChunkData* pData, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);
bool OpenDynamicMarkProperties(
    CDynaSymbolChunk* pMark, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);
bool OpenSlurProperties(
    CSlurChunkData* pSlur, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);
// A tempo word; tempo 0 (box "Back to default" checked) plays at the score's default tempo.
bool OpenTempoWordProperties(
    CTempoSymbolChunk* pMark, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent = nullptr);

} // namespace qm
