// The control id and four-letter kind that a widget carries in its "WPID" property, and the
// kinds the framework knows.
#pragma once

#include "framework/core/wintypes.h"

#include <QMetaType>

namespace qm {

// A four-letter kind such as "Edit", the first letter in the most significant byte.
constexpr UINT MakeControlKind(const char (&kind)[5])
{
    return (UINT(BYTE(kind[0])) << 24) | (UINT(BYTE(kind[1])) << 16) | (UINT(BYTE(kind[2])) << 8)
        | UINT(BYTE(kind[3]));
}

namespace kind {
constexpr UINT Button = MakeControlKind("Bton");
constexpr UINT CheckBox = MakeControlKind("CBox");
constexpr UINT RadioButton = MakeControlKind("RBut");
constexpr UINT GroupedRadioButton = MakeControlKind("GBut");
constexpr UINT ComboBox = MakeControlKind("Comb");
constexpr UINT EditComboBox = MakeControlKind("ComE");
constexpr UINT Edit = MakeControlKind("Edit");
constexpr UINT Static = MakeControlKind("STTC");
constexpr UINT GroupBox = MakeControlKind("GBox");
constexpr UINT StaticColor = MakeControlKind("StCr");
constexpr UINT ListBox = MakeControlKind("LBox");
constexpr UINT ScrollBar = MakeControlKind("Scrl");
constexpr UINT Slider = MakeControlKind("Slid");
constexpr UINT SpinBox = MakeControlKind("Spin");
constexpr UINT DoubleSpinBox = MakeControlKind("SpiD");
constexpr UINT TreeCtrl = MakeControlKind("TCtr");
constexpr UINT ListCtrl = MakeControlKind("LCtr");
constexpr UINT Tabs = MakeControlKind("Tabs");
constexpr UINT ProgressBar = MakeControlKind("PrBr");
constexpr UINT Widget = MakeControlKind("Wdgt");
constexpr UINT View = MakeControlKind("View");
} // namespace kind

// The value of a widget's "WPID" property: 8 plain bytes, the id first.
struct ControlID
{
    UINT nID = 0;
    UINT nKind = 0;

    bool operator==(const ControlID& other) const { return nID == other.nID && nKind == other.nKind; }
    bool operator!=(const ControlID& other) const { return !(*this == other); }
};

// Registers the meta-type under "qm::ControlID" on the first call; answers its type id.
int ControlIDMetaType();

} // namespace qm

Q_DECLARE_METATYPE(qm::ControlID)
