/*
 * Fills two property sets, the program's settings and a document's properties, with pages, items,
 * defaults and controls. The Registration helpers pair the call that adds an item with the calls
 * for its controls; the item comes first because a control attaches to the item added last. Both
 * sets take the same score pages from one shared function. Property ids double as control ids, so
 * ids next to radio groups and spin fields are left free in places. Translations, font families
 * and template names are fetched during registration, so the language has to be settled before it
 * runs.
 */
#include "settings/settingsregistration.h"

#include "framework/core/rect.h"
#include "resources/instrumenttemplates.h"
#include "settings/propertiesowner.h"
#include "settings/propertypagebuilder.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QList>

#include <algorithm>

namespace qm {

namespace {

// Passed wherever a call wants a rectangle, since no registration here states a position.
const CRect kRegistrationNoRect;

CString RegistrationTranslated(const char* pszText)
{
    // The lookup happens once, at registration, and yields the source text when no translator has
    // an entry. A later change of language does not reach texts already fetched.
    return CString(QCoreApplication::translate("QObject", pszText).toUtf8().constData());
}

std::vector<CString> RegistrationTranslatedTexts(std::initializer_list<const char*> texts)
{
    std::vector<CString> result;
    for (const char* pszText : texts)
        result.push_back(RegistrationTranslated(pszText));
    return result;
}

// The installed families that support the Latin writing system, in ascending byte order.
std::vector<CString> RegistrationFontFamilies()
{
    QList<QByteArray> names;
    for (const QString& family : QFontDatabase().families(QFontDatabase::Latin))
        names.append(family.toUtf8());
    // Plain byte comparison knows no locale or case rules: a family starting with "Z" (0x5A) sorts
    // before one starting with "a" (0x61).
    std::sort(names.begin(), names.end());
    std::vector<CString> result;
    for (const QByteArray& name : names)
        result.emplace_back(name.constData());
    return result;
}

void RegistrationBool(IPropertiesOwner& owner, DWORD nId, bool bLoad, bool bDefault)
{
    owner.AddBool(nId, bLoad, bDefault);
    owner.AddCheckBox(0u, kRegistrationNoRect, PROPERTY_BIND_PRIMARY);
}

// The property is an integer, not the chosen text. Each default given with a literal list of texts
// lies within its zero-based indexes, such as 5 for the six texts of 8240.
void RegistrationCombo(
    IPropertiesOwner& owner, DWORD nId, bool bLoad, int nDefault, const std::vector<UINT>& textIds)
{
    owner.AddInt(nId, bLoad, nDefault);
    owner.AddComboBox(textIds, kRegistrationNoRect, PROPERTY_BIND_PRIMARY);
}

void RegistrationCombo(
    IPropertiesOwner& owner, DWORD nId, bool bLoad, int nDefault, const std::vector<CString>& texts)
{
    owner.AddInt(nId, bLoad, nDefault);
    owner.AddComboBox(texts, kRegistrationNoRect, PROPERTY_BIND_PRIMARY, 0);
}

void RegistrationEditInt(
    IPropertiesOwner& owner, DWORD nId, bool bLoad, int nDefault, int nMinimum, int nMaximum)
{
    owner.AddInt(nId, bLoad, nDefault);
    // Style 7 gives the field a spin control whose control id is one above the property's: 116 is
    // the field and 117 its spin.
    owner.AddEdit(kRegistrationNoRect, PROPERTY_BIND_PRIMARY, 7, nMinimum, nMaximum, &kRegistrationNoRect, 0);
}

// One colour needs two controls on the same item: the button takes the property id itself, the
// label the id plus 0x4000. For 1552 these are 1552 and 17936.
void RegistrationColor(IPropertiesOwner& owner, DWORD nId, DWORD nDefault)
{
    owner.AddDword(nId, true, nDefault);
    owner.AddButton(0u, kRegistrationNoRect, PROPERTY_BIND_PRIMARY);
    owner.AddLabel(0u, kRegistrationNoRect, PROPERTY_BIND_SECONDARY, 0, 0);
}

void RegistrationFontName(IPropertiesOwner& owner, DWORD nId, bool bLoad, const char* pszDefault,
    const std::vector<CString>& families)
{
    // Here the item holds the family name itself, so a stored choice does not depend on which
    // fonts are installed or on their order in the list.
    owner.AddString(nId, bLoad, pszDefault);
    owner.AddComboBox(families, kRegistrationNoRect, PROPERTY_BIND_PRIMARY, 0);
}

} // namespace

std::vector<CString> DefaultInstrumentTemplateNames()
{
    const QByteArray text = DefaultInstrumentTemplatesForLanguage(GetCurrentLanguageId());
    std::vector<CString> names;
    const QList<QByteArray> lines = text.split('\n');
    // The first line is the header; each entry line holds its name in a quoted field that ends
    // with a backslash and dots.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // Lines without a quote, such as the empty piece after a final line break, add no name.
        const int nQuote = line.indexOf('"');
        if (nQuote < 0)
            continue;
        // The name is looked for in the 27 bytes after the quote only. The last backslash in that
        // window ends it, so a field "Piano\..." has its backslash at 5 and gives "Piano"; names
        // are cut at 25 bytes. An entry without a backslash there still adds an empty name, which
        // keeps the later entries at their positions.
        const QByteArray field = line.mid(nQuote + 1, 27);
        const int nBackslash = field.lastIndexOf('\\');
        names.emplace_back(nBackslash < 0 ? "" : field.left(std::min(nBackslash, 25)).constData());
    }
    return names;
}

// Appends three pages to whichever set the owner has open. Since both sets call this, the ids used
// here must stay clear of the other ids in both: a map refuses an id it already holds, and the
// controls meant for the second item are dropped with it.
void RegisterScoreSettingsPages(IPropertiesOwner& owner)
{
    owner.AddPage(53002);
    RegistrationCombo(owner, 8240, true, 5, std::vector<UINT> { 53005, 53006, 53009, 53026, 53007, 53008 });
    RegistrationBool(owner, 8241, true, true);
    RegistrationEditInt(owner, 8242, true, 1, 0, 100);
    RegistrationCombo(owner, 8243, true, 2, std::vector<UINT> { 53013, 53014, 53015 });
    RegistrationCombo(owner, 8254, true, 0, std::vector<UINT> { 53024, 53025 });
    RegistrationCombo(owner, 8247, true, 0, std::vector<UINT> { 54035, 54036 });
    RegistrationCombo(owner, 8248, true, 0, std::vector<UINT> { 54039, 54049 });
    for (DWORD nId : { 8352u, 8251u, 8252u, 8253u })
        RegistrationBool(owner, nId, true, true);

    owner.AddPage(53001);
    RegistrationCombo(owner, 8208, true, 0, std::vector<UINT> { 55008, 55009, 55010, 55011 });
    RegistrationBool(owner, 8209, true, false);
    RegistrationFontName(owner, 8213, true, "Times New Roman", RegistrationFontFamilies());
    RegistrationEditInt(owner, 8214, true, 100, 10, 300);
    RegistrationBool(owner, 8225, true, true);

    owner.AddPage(54019);
    RegistrationCombo(owner, 8244, true, 2, std::vector<UINT> { 54020, 54021, 54022 });
    RegistrationCombo(owner, 8245, true, 2, std::vector<UINT> { 54024, 54025, 54023, 54026, 54027 });
    RegistrationCombo(owner, 8246, true, 1, std::vector<UINT> { 54030, 54031 });
    RegistrationEditInt(owner, 8300, true, 1, 1, 10000);
}

// The table covers kinds 0 to 15, so kind 5 gives 60; a negative kind or one from 16 up gives 85.
// The bound comes from the table's size and follows when entries are added.
int DefaultDynamicVelocity(int nKind)
{
    static const int s_velocities[] = { 0, 0, 0, 40, 50, 60, 70, 80, 90, 100, 110, 110, 110, 30, 120, 75 };
    if (nKind < 0 || nKind >= int(sizeof(s_velocities) / sizeof(s_velocities[0])))
        return 85;
    return s_velocities[nKind];
}

void RegisterSettings(IPropertiesOwner& owner)
{
    // The property set has to be opened before anything is registered, because without a target
    // map pages and items are discarded.
    owner.CreateDialogProperties(true);
    CString strTitle;
    strTitle.LoadString(54017);
    owner.SetDialogTitle(strTitle);

    owner.AddPage(50002);
    for (const auto& entry : std::initializer_list<std::pair<DWORD, bool>> { { 83, false }, { 8366, false },
             { 65, false }, { 66, false }, { 73, true }, { 8377, false }, { 67, true }, { 8249, true },
             { 8250, true }, { 530, true } })
        RegistrationBool(owner, entry.first, true, entry.second);
    RegistrationCombo(owner, 8372, true, 1,
        RegistrationTranslatedTexts({ "Horizontal", "Vertical", "Facing", "Long View" }));
    RegistrationCombo(owner, 8373, true, 0,
        RegistrationTranslatedTexts({ "View TIFF and ZAV", "View TIFF only", "View ZAV only" }));

    owner.AddPage(50028);
    RegistrationCombo(owner, 50, true, 0, std::vector<UINT> { 46008, 46007, 46009 });
    RegistrationCombo(owner, 51, true, 0, std::vector<UINT> { 46005, 46006 });

    owner.AddPage(50000);
    RegistrationCombo(owner, 48, true, 0, std::vector<UINT> { 52000, 52001 });
    // The measured length of the calibration line: 0 to 100 in the page unit.
    owner.AddDouble(49, true, 4.3);
    // Style 0 and the null second rectangle mean a plain field without a spin control. The item
    // keeps hundredths, so the default 4.3 is stored as 430.
    owner.AddEdit(kRegistrationNoRect, PROPERTY_BIND_PRIMARY, 0, 0, 100, nullptr, 0);

    owner.AddPage(50001);
    const std::pair<DWORD, DWORD> colors[] = { { 1552, 0x000000 }, { 1553, 0xCCFFFF }, { 1554, 0x000000 },
        { 1555, 0x0000CC }, { 1556, 0x00CC00 }, { 1557, 0xCC0000 }, { 1558, 0x999999 }, { 1569, 0x86C888 },
        { 1570, 0xA44142 }, { 1559, 0x999999 }, { 1560, 0x9999FF }, { 1562, 0x99FF99 }, { 1563, 0xFF9999 },
        { 1564, 0x6DA4F4 }, { 1568, 0xF9EDD7 }, { 1565, 0x1FCD63 }, { 1567, 0xFF008E }, { 1566, 0xFFFFFF },
        { 1561, 0xC0FFFF } };
    // The table's order is only the order of registration; the map walks its items by ascending id
    // when saving and streaming.
    for (const auto& entry : colors)
        RegistrationColor(owner, entry.first, entry.second);
    RegistrationBool(owner, 1539, true, false);

    owner.AddPage(50005);
    const std::vector<CString> templateNames = DefaultInstrumentTemplateNames();
    const int midiDefaults[] = { 9, 0, 1, 24, 0, 1, 66, 67, 0, 1 };
    // Item 1872 + i takes entry i, so 1878 starts at 66. The defaults are fixed numbers, while the
    // names they are offered with follow the current language.
    for (int i = 0; i < 10; ++i)
        RegistrationCombo(owner, DWORD(1872 + i), true, midiDefaults[i], templateNames);
    const DWORD voiceColors[] = { 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x0080FF, 0x808080, 0x000080, 0x008000, 0x800000, 0x808000, 0x800080, 0x008080, 0xC0C0C0 };
    for (int i = 0; i < 16; ++i)
        RegistrationColor(owner, DWORD(1284 + i), voiceColors[i]);

    owner.AddPage(50020);
    // One integer is shared by four radio buttons. They take control ids 112 to 115, which is why
    // the next property on this page is 116; a further button would collide with it.
    owner.AddInt(112, true, 0);
    const UINT radioTexts[] = { 50022, 50022, 50025, 50026 };
    for (int i = 0; i < 4; ++i)
        owner.AddRadioButton(radioTexts[i], kRegistrationNoRect, PROPERTY_BIND_PRIMARY, i);
    RegistrationEditInt(owner, 116, true, 5, 1, 100);
    RegistrationEditInt(owner, 118, true, 30, 1, 100);

    owner.AddPage(50004);
    RegistrationCombo(owner, 769, true, 0, std::vector<UINT> { 52020, 52021, 52022 });
    RegistrationBool(owner, 770, true, true);
    // Registered without a control: the page does not show it, but it is loaded, saved and reset
    // with the other items.
    owner.AddBool(539, true, true);
    for (DWORD nId : { 80u, 1061u, 1063u })
        RegistrationBool(owner, nId, true, true);
    RegistrationCombo(owner, 1442, true, 1, std::vector<UINT> { 50010, 50011 });
    RegistrationBool(owner, 1443, true, true);
    RegistrationBool(owner, 81, true, true);

    owner.AddPage(50037);
    // A command item has no value, so nothing is stored for it; it exists to give the button its
    // control id 217 and the command 32868.
    owner.AddCommand(217, 32868);
    owner.AddButton(0u, kRegistrationNoRect, PROPERTY_BIND_PRIMARY);

    owner.AddPage(64778);
    RegistrationCombo(
        owner, 8368, true, 2, RegistrationTranslatedTexts({ "Mono", "Stereo", "Joint Stereo" }));
    RegistrationCombo(owner, 8369, true, 1,
        RegistrationTranslatedTexts(
            { "192 kbit/s (Common, high quality)", "224 kbit/s (High quality)", "256 kbit/s (Highest)" }));
    RegistrationCombo(owner, 8370, true, 1,
        RegistrationTranslatedTexts(
            { "OK quality, really fast", "Good quality, fast", "Near-best quality, not too slow" }));
    owner.AddDouble(8371, true, 0.4);
    // Both limits are in the item's own unit; stored as hundredths, the range 0.0 to 10.0 is 0 to
    // 1000 and the default 0.4 is 40.
    owner.AddDoubleSpin(kRegistrationNoRect, PROPERTY_BIND_PRIMARY, 0.0, 10.0);

    owner.AddPage(54008);
    for (int k = 0; k < 16; ++k) {
        // The ids run from 1031 to 1046, one for each kind in the velocity table: k = 5 is
        // property 1036 with default 60.
        owner.AddInt(DWORD(1031 + k), true, DefaultDynamicVelocity(k));
        owner.AddSpin(kRegistrationNoRect, PROPERTY_BIND_PRIMARY, 10, 200);
    }
    for (const auto& entry : std::initializer_list<std::pair<DWORD, int>> {
             { 1028, 70 }, { 1029, 130 }, { 1023, 70 }, { 1024, 130 } }) {
        owner.AddInt(entry.first, true, entry.second);
        owner.AddSpin(kRegistrationNoRect, PROPERTY_BIND_PRIMARY, 10, 200);
    }

    // The karaoke view's options and its colours (background, current lyric, text) per theme,
    // set from the view's own menu: dashes on, lyric scrolling, quarter-note ball, medium text.
    owner.AddBool(1448, true, true);
    owner.AddInt(1449, true, 0);
    owner.AddInt(1451, true, 0);
    owner.AddInt(1452, true, 2);
    const std::pair<DWORD, DWORD> karaokeColors[] = { { 1445, 0xFFFFFF }, { 1446, 0x0000FF },
        { 1447, 0x000000 }, { 8385, 0x202020 }, { 8386, 0x00A5FF }, { 8387, 0xF0F0F0 } };
    // Added as bare items instead of through RegistrationColor, because no button or label on a
    // page edits them. The first three ids belong to one theme and the last three to the other.
    for (const auto& entry : karaokeColors)
        owner.AddDword(entry.first, true, entry.second);

    // Seconds after which keyboard fret entry on a tablature note ends; 0 keeps it open until
    // another note takes it.
    owner.AddInt(70, true, 0);

    RegisterScoreSettingsPages(owner);
}

// The items added directly here pass false for bLoad, whereas those of the shared score pages pass
// true, just as in the program's settings.
void RegisterDocumentProperties(IPropertiesOwner& owner)
{
    owner.CreateDialogProperties(false);
    CString strTitle;
    strTitle.LoadString(54016);
    owner.SetDialogTitle(strTitle);

    owner.AddPage(54005);
    // Fetched once for the seven font rows.
    const std::vector<CString> families = RegistrationFontFamilies();
    // Each row occupies six ids: face, bold, italic, underline, size, and the size field's spin
    // control. The first row takes 8256 to 8260 plus 8261 for the spin, so the next starts at
    // 8262. The size id must stay four above the font id, or it would run into the flags or the
    // following row.
    const struct
    {
        DWORD nFontId;
        const char* pszFace;
        bool bBold;
        bool bItalic;
        bool bUnderline;
        DWORD nSizeId;
    } rows[] = {
        { 8256, "Times New Roman", true, true, false, 8260 },
        { 8262, "Times New Roman", true, true, false, 8266 },
        { 8268, "Times New Roman", true, true, false, 8272 },
        { 8274, "Times New Roman", true, true, false, 8278 },
        { 8280, "Times New Roman", true, true, false, 8284 },
        { 8286, "Times New Roman", false, true, false, 8290 },
        { 8293, "Arial", false, false, false, 8297 },
    };
    for (const auto& row : rows) {
        RegistrationFontName(owner, row.nFontId, false, row.pszFace, families);
        RegistrationBool(owner, row.nFontId + 1, false, row.bBold);
        RegistrationBool(owner, row.nFontId + 2, false, row.bItalic);
        RegistrationBool(owner, row.nFontId + 3, false, row.bUnderline);
        RegistrationEditInt(owner, row.nSizeId, false, 100, 10, 300);
    }
    // This id lies in the gap between the row that ends with spin id 8291 and the one that starts
    // at 8293.
    owner.AddCommand(8292, 33212);
    owner.AddButton(46033, kRegistrationNoRect, PROPERTY_BIND_PRIMARY);

    RegisterScoreSettingsPages(owner);

    owner.AddPage(53017);
    RegistrationCombo(owner, 8321, false, 0, std::vector<UINT> { 61605, 61606 });
    RegistrationBool(owner, 8322, false, false);
    RegistrationBool(owner, 8323, false, false);
    for (const auto& entry : std::initializer_list<std::pair<DWORD, int>> { { 8324, 5 }, { 8326, 15 } }) {
        owner.AddInt(entry.first, false, entry.second);
        // The slider runs from 1 to 50, and its second rectangle is for the value text. The
        // doubled percent sign prints a single one, so the default 5 of 8324 reads "5%".
        owner.AddSlider(kRegistrationNoRect, 1, 50, PROPERTY_BIND_PRIMARY, 1, &kRegistrationNoRect, "%d%%");
    }
    RegistrationBool(owner, 8388, false, false);
}

} // namespace qm
