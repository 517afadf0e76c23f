// The compiled-in resource tables: image and cursor paths by id, the icon tables of the themed
// buttons and the menu templates. The definitions are generated (resourcetabledata.cpp) from the
// files in resources/tables/ by tools/resourcetables/generate_resource_tables.py.
#pragma once

#include "framework/core/wintypes.h"

#include <cstddef>

namespace qm::resdata {

struct ResourcePathEntry
{
    int nId;
    const char* pszPath; // a Qt resource path, plain ASCII
};

// Sorted by id, each id once.
extern const ResourcePathEntry kImagePaths[];
extern const std::size_t kImagePathsSize;
extern const ResourcePathEntry kCursorPaths[];
extern const std::size_t kCursorPathsSize;

constexpr std::size_t kIconColumnCount = 8;
constexpr std::size_t kSliderImageCount = 6;

struct IconSetEntry
{
    int nKey;
    UINT ids[kIconColumnCount]; // by icon column: light normal, hover, pressed, disabled, then dark
};

// The square icons: sorted by key, each key once.
extern const IconSetEntry SquareIconTable[];
extern const std::size_t SquareIconTableSize;
// The command icons: sorted by key; the sets of one key in set order.
extern const IconSetEntry CommandIconTable[];
extern const std::size_t CommandIconTableSize;

struct SliderImageEntry
{
    UINT nKey;
    UINT ids[kSliderImageCount]; // track enabled, track disabled, knob normal, hover, pressed, disabled
};

// One slider table per concrete theme: sorted by key, each key once; both hold the same keys.
namespace light {
extern const SliderImageEntry SliderImageTable[];
extern const std::size_t SliderImageTableSize;
} // namespace light
namespace dark {
extern const SliderImageEntry SliderImageTable[];
extern const std::size_t SliderImageTableSize;
} // namespace dark

enum MenuRowKind : unsigned char {
    MenuRowCommand = 0,
    MenuRowSeparator = 1,
    MenuRowPopup = 2,
    MenuRowAbout = 3, // the About command, whose text is built at run time
};

// One entry of a menu template. The rows of a template stand in display order; a row's children
// follow it with a depth one greater.
struct MenuTemplateRow
{
    unsigned char nDepth;
    unsigned char nKind; // MenuRowKind
    UINT nId; // command id; for a popup 0 or the id of the popup template it is made of
    const char* pszText; // English source text; "" for separators and the About command
};

struct MenuTemplateBlock
{
    int nId;
    const MenuTemplateRow* pRows;
    std::size_t nRows;
};

// Menu bars: the rows of depth 0 are the menus. Popup templates: one row of depth 0, the popup
// with its title, then its entries. Both sorted by id.
extern const MenuTemplateBlock kMenuBars[];
extern const std::size_t kMenuBarsSize;
extern const MenuTemplateBlock kPopupTemplates[];
extern const std::size_t kPopupTemplatesSize;

} // namespace qm::resdata
