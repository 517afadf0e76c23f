// The symbol kinds that need little more than the base manager: a record layout, an add
// operation and the builder call that inserts one item. Trash, guitar, text, chord-diagram and
// ossia items only serve as evidence for other passes and are never inserted.
#pragma once

#include "recognition/locate/locmgr.h"

#include "framework/core/wintypes.h"

#include <vector>

namespace qm {

// An item with the x positions (pixels) of the changes along it.
struct TLocMgrListData : TLocMgrData
{
    std::vector<int> list;
};

// A manager whose pass leaves the order alone.
class CLocMgrUnordered : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void Process() override { }
};

class CLocMgrTrash : public CLocMgrUnordered
{
public:
    explicit CLocMgrTrash(CLocPage* pPage)
        : CLocMgrUnordered(pPage, LOCMGR_RUBBISH)
    {
    }
};

class CLocMgrGuitar : public CLocMgrUnordered
{
public:
    explicit CLocMgrGuitar(CLocPage* pPage)
        : CLocMgrUnordered(pPage, LOCMGR_GUITAR)
    {
    }
};

class CLocMgrText : public CLocMgrUnordered
{
public:
    explicit CLocMgrText(CLocPage* pPage)
        : CLocMgrUnordered(pPage, LOCMGR_TEXT)
    {
    }
};

class CLocMgrGuitarChord : public CLocMgr
{
public:
    explicit CLocMgrGuitarChord(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_GUITAR_CHORD)
    {
    }
};

class CLocMgrOssia : public CLocMgr
{
public:
    explicit CLocMgrOssia(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_OSSIA)
    {
    }
};

// Value: the clef code, bit kChange (0x80) a change inside the measure.
class CLocMgrClef : public CLocMgr
{
public:
    static constexpr int kChange = 0x80;

    explicit CLocMgrClef(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_CLEF)
    {
    }
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
    // Clefs of the low-nibble-1 shapes are hidden with a sixth of their height more above and
    // below: their curls reach beyond the located box.
    void AddRectsTo(std::vector<CRect>& mask) const override;
};

// Code "S" a segno, "C" a coda.
class CLocMgrJumps : public CLocMgr
{
public:
    explicit CLocMgrJumps(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_JUMPS)
    {
    }
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
};

// Value: the number of measures.
class CLocMgrMultiMeasureRests : public CLocMgr
{
public:
    explicit CLocMgrMultiMeasureRests(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_MULTIREST)
    {
    }
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
};

// Code: set when the sign stands only in an otherwise empty measure.
class CLocMgrMeasureRepeat : public CLocMgrUnordered
{
public:
    explicit CLocMgrMeasureRepeat(CLocPage* pPage)
        : CLocMgrUnordered(pPage, LOCMGR_MEASURE_REPEAT)
    {
    }
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
};

class CLocMgrTrill : public CLocMgr
{
public:
    explicit CLocMgrTrill(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_TRILL)
    {
    }
    // Whether the rectangle overlaps an item with a positive area.
    bool OverlapsItem(const CRect& rect) const;
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
};

// Each item lists the x positions of the pedal changes along the line.
class CLocMgrLongPedal : public CLocMgr
{
public:
    // Items here have a layout of their own: the plain record of CLocMgr::Add would be read past.
    void Add(int nStaff, const CRect& rect, int nValue) = delete;
    explicit CLocMgrLongPedal(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_LONG_PEDAL)
    {
    }
    const std::vector<int>& GetList(int i) const { return ItemAs<TLocMgrListData>(i).list; }
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
};

} // namespace qm
