/*
 * Gives each typed setting its two stored forms: an entry in the application's profile, and a
 * record in a versioned ZAV stream that opens with a type byte. Both forms start from m_value.
 * Profile reads fill whichever target the caller passes, while stream reads assign m_value and
 * touch neither the working copy nor the profile. Each stream reader must consume exactly what its
 * writer produced, because records carry no length to skip by. When no application services are
 * installed, saving to the profile does nothing.
 */
#include "settings/propertyitem.h"

#include "framework/core/appservices.h"
#include "framework/core/globals.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

// A product closer than this to a whole number of hundredths is taken as that number: far below
// anything a user enters, far above the rounding noise of a double in the 32-bit range.
constexpr double kPropertyItemHundredthsNoise = 1e-6;

// Overwrites the last element whatever it holds: a shorter name is unaffected, a name that fills
// the array loses its last byte. Code that scans for the terminator relies on this.
void PropertyItemTerminateFace(LOGFONT& font)
{
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
}

// Reads a stored number: one unsigned byte in streams before the full-numbers version, else four.
bool PropertyItemReadNumber(CZAVReader& reader, std::int32_t& value)
{
    // The old one-byte form is unsigned, so it yields 0 to 255 and never a negative number. The
    // version decides how many bytes are consumed, and a wrong choice would shift everything read
    // afterwards.
    if (reader.GetVersion() < PROPERTY_FULL_NUMBERS_VERSION) {
        BYTE nByte = 0;
        if (!reader.Read(nByte, 1))
            return false;
        value = nByte;
        return true;
    }
    return reader.Read(value, 4);
}

} // namespace

// Lower-case hexadecimal without prefix or padding, so id 26 is stored under "1a". Entries are
// found again only by this text; another format would leave the values already saved unread.
CString GetPropertyProfileEntry(DWORD nId)
{
    CString entry;
    entry.Format("%x", unsigned(nId));
    return entry;
}

int PropertyDoubleToHundredths(double value)
{
    if (std::isnan(value))
        return 0;
    double scaled = value * 100.0;
    // Undoes binary rounding before the cut. 0.29 * 100.0 comes out just below 29, and truncating
    // that alone would store 28; it lies within the noise limit of 29, so 29 is taken. 12.5 is
    // half a unit from its nearest whole number and stays as it is.
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) < kPropertyItemHundredthsNoise)
        scaled = nearest;
    scaled = std::trunc(scaled);
    // Limits come before the cast, since converting an out-of-range double to int is undefined.
    // Infinities also end here, as INT_MIN or INT_MAX.
    if (scaled <= double(INT_MIN))
        return INT_MIN;
    if (scaled >= double(INT_MAX))
        return INT_MAX;
    return int(scaled);
}

// --- CPropertyItem ------------------------------------------------------------------------------

CPropertyItem::CPropertyItem(TPropertyGroup* pGroup, DWORD nId, int nTypeCode)
    : m_pGroup(pGroup)
    , m_nId(nId)
    , m_nTypeCode(nTypeCode)
{
}

CPropertyItem::~CPropertyItem() = default;

// The base versions read and write nothing, not even a type byte, so an item type that overrides
// neither takes no room in the stream. Override both or none, or reader and writer fall out of
// step.
bool CPropertyItem::ReadFromStream(CZAVReader&)
{
    return true;
}

void CPropertyItem::WriteToStream(CZAVWriter&) const { }

// Takes ownership and hands back a plain pointer for further setup. The control lives on the heap,
// so the pointer stays good when m_controls grows and ends with the item. A null control is not
// stored.
TPropertyControl* CPropertyItem::AddControl(std::unique_ptr<TPropertyControl> pControl)
{
    if (!pControl)
        return nullptr;
    m_controls.push_back(std::move(pControl));
    return m_controls.back().get();
}

// Consumes the byte that WriteTypeByte put in front of the value. The code is not compared with
// m_nTypeCode, so the result tells only whether the byte could be read.
bool CPropertyItem::ReadTypeByte(CZAVReader& reader)
{
    BYTE nCode = 0;
    return reader.Read(nCode, 1);
}

void CPropertyItem::WriteTypeByte(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_nTypeCode), 1);
}

// --- bool ---------------------------------------------------------------------------------------

CPropertyItem_bool::CPropertyItem_bool(TPropertyGroup* pGroup, DWORD nId, bool bDefault)
    : CPropertyValueItem(pGroup, nId, TYPE_CODE, bDefault)
{
}

void CPropertyItem_bool::SaveToProfile()
{
    if (IAppServices* pApp = AfxGetAppServices())
        pApp->WriteProfileInt(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), m_value ? 1 : 0);
}

// Any stored number other than 0 counts as true, though SaveToProfile writes only 1 or 0.
void CPropertyItem_bool::ReadProfileValue(bool& target) const
{
    IAppServices* pApp = AfxGetAppServices();
    target = pApp
        ? pApp->GetProfileInt(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), m_default ? 1 : 0)
            != 0
        : m_default;
}

bool CPropertyItem_bool::ReadFromStream(CZAVReader& reader)
{
    BYTE nByte = 0;
    if (!ReadTypeByte(reader) || !reader.Read(nByte, 1))
        return false;
    // Assigned only after both reads succeeded, so a stream that ends early leaves the old value
    // in place. The other types keep the same rule.
    m_value = nByte != 0;
    return true;
}

void CPropertyItem_bool::WriteToStream(CZAVWriter& writer) const
{
    WriteTypeByte(writer);
    writer.Write(m_value ? 1 : 0, 1);
}

// --- int ----------------------------------------------------------------------------------------

CPropertyItem_int::CPropertyItem_int(TPropertyGroup* pGroup, DWORD nId, int nDefault)
    : CPropertyValueItem(pGroup, nId, TYPE_CODE, nDefault)
{
}

void CPropertyItem_int::SaveToProfile()
{
    if (IAppServices* pApp = AfxGetAppServices())
        pApp->WriteProfileInt(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), m_value);
}

void CPropertyItem_int::ReadProfileValue(int& target) const
{
    IAppServices* pApp = AfxGetAppServices();
    target = pApp ? pApp->GetProfileInt(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), m_default)
                  : m_default;
}

bool CPropertyItem_int::ReadFromStream(CZAVReader& reader)
{
    std::int32_t nValue = 0;
    if (!ReadTypeByte(reader) || !PropertyItemReadNumber(reader, nValue))
        return false;
    m_value = nValue;
    return true;
}

void CPropertyItem_int::WriteToStream(CZAVWriter& writer) const
{
    WriteTypeByte(writer);
    // The cast keeps the bit pattern: -1 goes out as 0xFFFFFFFF and comes back as -1 through the
    // signed 32-bit read.
    writer.Write(DWORD(m_value), 4);
}

// --- dword --------------------------------------------------------------------------------------

CPropertyItem_dword::CPropertyItem_dword(TPropertyGroup* pGroup, DWORD nId, DWORD nDefault)
    : CPropertyValueItem(pGroup, nId, TYPE_CODE, nDefault)
{
}

void CPropertyItem_dword::SaveToProfile()
{
    // The profile holds signed integers, so the value passes through int here and back through
    // DWORD in ReadProfileValue. 0xFFFFFFFF is stored as -1 and returns unchanged.
    if (IAppServices* pApp = AfxGetAppServices())
        pApp->WriteProfileInt(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), int(m_value));
}

void CPropertyItem_dword::ReadProfileValue(DWORD& target) const
{
    IAppServices* pApp = AfxGetAppServices();
    target = pApp ? DWORD(pApp->GetProfileInt(
                 PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), int(m_default)))
                  : m_default;
}

bool CPropertyItem_dword::ReadFromStream(CZAVReader& reader)
{
    DWORD nValue = 0;
    // Four bytes in every stream version; the one-byte form of older streams applies to int and
    // double items only.
    if (!ReadTypeByte(reader) || !reader.Read(nValue, 4))
        return false;
    m_value = nValue;
    return true;
}

void CPropertyItem_dword::WriteToStream(CZAVWriter& writer) const
{
    WriteTypeByte(writer);
    writer.Write(m_value, 4);
}

// --- double -------------------------------------------------------------------------------------

CPropertyItem_double::CPropertyItem_double(TPropertyGroup* pGroup, DWORD nId, double fDefault)
    : CPropertyValueItem(pGroup, nId, TYPE_CODE, fDefault)
{
}

void CPropertyItem_double::SaveToProfile()
{
    // Stored as an integer, 1.5 as 150. m_value keeps its full precision, so it can differ from
    // what the next profile read returns.
    if (IAppServices* pApp = AfxGetAppServices())
        pApp->WriteProfileInt(
            PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), PropertyDoubleToHundredths(m_value));
}

void CPropertyItem_double::ReadProfileValue(double& target) const
{
    IAppServices* pApp = AfxGetAppServices();
    // The default takes the same route through hundredths as a stored value. A default of 0.125
    // therefore reads as 0.12, with or without an entry in the profile.
    const int nDefault = PropertyDoubleToHundredths(m_default);
    const int nStored = pApp
        ? pApp->GetProfileInt(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), nDefault)
        : nDefault;
    target = nStored / 100.0;
}

bool CPropertyItem_double::ReadFromStream(CZAVReader& reader)
{
    std::int32_t nHundredths = 0;
    if (!ReadTypeByte(reader) || !PropertyItemReadNumber(reader, nHundredths))
        return false;
    // In streams before the full-numbers version the single byte limits this to 0.00 through 2.55;
    // a byte of 200 reads as 2.0.
    m_value = nHundredths / 100.0;
    return true;
}

void CPropertyItem_double::WriteToStream(CZAVWriter& writer) const
{
    WriteTypeByte(writer);
    writer.Write(DWORD(PropertyDoubleToHundredths(m_value)), 4);
}

// --- string and file path -----------------------------------------------------------------------

CPropertyItem_string::CPropertyItem_string(
    TPropertyGroup* pGroup, DWORD nId, const CString& strDefault, bool bEmptyMeansDefault)
    : CPropertyItem_string(pGroup, nId, TYPE_CODE, strDefault, bEmptyMeansDefault)
{
}

// Lets the file-path item pass its own type code while sharing all storage code with the string
// item. The code is what tells the two apart in a stream.
CPropertyItem_string::CPropertyItem_string(
    TPropertyGroup* pGroup, DWORD nId, int nTypeCode, const CString& strDefault, bool bEmptyMeansDefault)
    : CPropertyValueItem(pGroup, nId, nTypeCode, strDefault)
    , m_bEmptyMeansDefault(bEmptyMeansDefault)
{
}

void CPropertyItem_string::SaveToProfile()
{
    if (IAppServices* pApp = AfxGetAppServices())
        pApp->WriteProfileString(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), m_value);
}

void CPropertyItem_string::ReadProfileValue(CString& target) const
{
    IAppServices* pApp = AfxGetAppServices();
    target = pApp
        ? pApp->GetProfileString(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), m_default)
        : m_default;
    // Saving does not apply this rule: an empty value is written as empty and stays in effect
    // until the next profile read replaces it by the default. Stream reads do not apply it either,
    // so an empty string from a stream stays empty.
    if (m_bEmptyMeansDefault && target.IsEmpty())
        target = m_default;
}

bool CPropertyItem_string::ReadFromStream(CZAVReader& reader)
{
    CString text;
    if (!ReadTypeByte(reader) || !reader.ReadCString(text, ZAV_ENCODING_NATIVE))
        return false;
    m_value = text;
    return true;
}

void CPropertyItem_string::WriteToStream(CZAVWriter& writer) const
{
    WriteTypeByte(writer);
    writer.WriteCString(m_value, ZAV_ENCODING_NATIVE);
}

CPropertyItem_filepath::CPropertyItem_filepath(
    TPropertyGroup* pGroup, DWORD nId, const CString& strDefault, bool bEmptyMeansDefault)
    : CPropertyItem_string(pGroup, nId, TYPE_CODE, strDefault, bEmptyMeansDefault)
{
}

// --- binary -------------------------------------------------------------------------------------

CPropertyItem_binary::CPropertyItem_binary(TPropertyGroup* pGroup, DWORD nId, const QByteArray& defaultBytes)
    : CPropertyValueItem(pGroup, nId, TYPE_CODE, defaultBytes)
{
}

void CPropertyItem_binary::SaveToProfile()
{
    if (IAppServices* pApp = AfxGetAppServices())
        pApp->WriteProfileBinary(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()),
            reinterpret_cast<const BYTE*>(m_value.constData()), UINT(m_value.size()));
}

void CPropertyItem_binary::ReadProfileValue(QByteArray& target) const
{
    // GetProfileBinary hands over an array that this method must free, hence the copy into target
    // and the delete[] on the common way out. The pointer starts as null, which delete[] accepts,
    // so the path without application services needs no case of its own.
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    IAppServices* pApp = AfxGetAppServices();
    if (pApp
        && pApp->GetProfileBinary(
            PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), &pData, &nBytes))
        target = QByteArray(reinterpret_cast<const char*>(pData), int(nBytes));
    else
        target = m_default;
    delete[] pData;
}

// The stream carries only the type byte for a binary item. Its bytes live in the profile alone,
// and reading a stream leaves m_value as it was.
bool CPropertyItem_binary::ReadFromStream(CZAVReader& reader)
{
    return ReadTypeByte(reader);
}

void CPropertyItem_binary::WriteToStream(CZAVWriter& writer) const
{
    WriteTypeByte(writer);
}

// --- font ---------------------------------------------------------------------------------------

CPropertyItem_font::CPropertyItem_font(TPropertyGroup* pGroup, DWORD nId, const LOGFONT& defaultFont)
    : CPropertyValueItem(pGroup, nId, TYPE_CODE, defaultFont)
{
    // The default comes from the caller and may fill the whole face array, so all three copies are
    // terminated before anything reads the name as a string.
    PropertyItemTerminateFace(m_value);
    PropertyItemTerminateFace(m_workingCopy);
    PropertyItemTerminateFace(m_default);
}

// Stores the raw memory image of LOGFONT, unlike the stream, which goes field by field. The
// struct's layout is thus part of the profile format: reordering or resizing its members would
// make saved fonts read wrongly.
void CPropertyItem_font::SaveToProfile()
{
    if (IAppServices* pApp = AfxGetAppServices())
        pApp->WriteProfileBinary(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()),
            reinterpret_cast<const BYTE*>(&m_value), UINT(sizeof(LOGFONT)));
}

void CPropertyItem_font::ReadProfileValue(LOGFONT& target) const
{
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    IAppServices* pApp = AfxGetAppServices();
    if (pApp
        && pApp->GetProfileBinary(PROPERTY_PROFILE_SECTION, GetPropertyProfileEntry(GetId()), &pData, &nBytes)
        && pData) {
        // The copy never exceeds the struct. A shorter entry overwrites only the leading bytes,
        // and the remaining fields keep what target held before the call.
        std::memcpy(&target, pData, std::min<std::size_t>(nBytes, sizeof(LOGFONT)));
        PropertyItemTerminateFace(target);
    }
    delete[] pData;
}

bool CPropertyItem_font::ReadFromStream(CZAVReader& reader)
{
    if (!ReadTypeByte(reader))
        return false;
    // Works on a copy so that a failure halfway through the fields cannot leave m_value half
    // replaced.
    LOGFONT font = m_value;
    if (reader.GetVersion() < PROPERTY_FONT_FIELDS_VERSION) {
        // Streams before the font-fields version hold the struct as one raw block, so this branch
        // too depends on the size and layout of LOGFONT.
        if (!reader.ReadBlockToBuffer(&font, int(sizeof(LOGFONT))))
            return false;
    } else {
        // The && chain reads strictly from left to right and stops at the first failure. The order
        // and widths must match WriteToStream: five 4-byte numbers, eight single bytes, which
        // makes 28 bytes, then the face name.
        const bool bOk = reader.Read(font.lfHeight, 4) && reader.Read(font.lfWidth, 4)
            && reader.Read(font.lfEscapement, 4) && reader.Read(font.lfOrientation, 4)
            && reader.Read(font.lfWeight, 4) && reader.Read(font.lfItalic, 1)
            && reader.Read(font.lfUnderline, 1) && reader.Read(font.lfStrikeOut, 1)
            && reader.Read(font.lfCharSet, 1) && reader.Read(font.lfOutPrecision, 1)
            && reader.Read(font.lfClipPrecision, 1) && reader.Read(font.lfQuality, 1)
            && reader.Read(font.lfPitchAndFamily, 1)
            && reader.ReadStringToBuffer(font.lfFaceName, LF_FACESIZE, ZAV_ENCODING_NATIVE);
        if (!bOk)
            return false;
    }
    PropertyItemTerminateFace(font);
    m_value = font;
    return true;
}

void CPropertyItem_font::WriteToStream(CZAVWriter& writer) const
{
    WriteTypeByte(writer);
    writer.Write(DWORD(m_value.lfHeight), 4);
    writer.Write(DWORD(m_value.lfWidth), 4);
    writer.Write(DWORD(m_value.lfEscapement), 4);
    writer.Write(DWORD(m_value.lfOrientation), 4);
    writer.Write(DWORD(m_value.lfWeight), 4);
    writer.Write(m_value.lfItalic, 1);
    writer.Write(m_value.lfUnderline, 1);
    writer.Write(m_value.lfStrikeOut, 1);
    writer.Write(m_value.lfCharSet, 1);
    writer.Write(m_value.lfOutPrecision, 1);
    writer.Write(m_value.lfClipPrecision, 1);
    writer.Write(m_value.lfQuality, 1);
    writer.Write(m_value.lfPitchAndFamily, 1);
    // At most 255 bytes, cut between UTF-8 characters.
    const char* pFace = m_value.lfFaceName;
    // Counts up to the terminator but never past LF_FACESIZE - 1, so the scan stays inside the
    // array.
    std::size_t nLength = 0;
    while (nLength < std::size_t(LF_FACESIZE - 1) && pFace[nLength])
        ++nLength;
    if (nLength == std::size_t(LF_FACESIZE - 1)) {
        while (nLength > 0 && (BYTE(pFace[nLength]) & 0xC0) == 0x80)
            --nLength;
    }
    writer.WriteEncodedBytes(pFace, int(nLength), ZAV_ENCODING_NATIVE);
}

// --- command ------------------------------------------------------------------------------------

CPropertyItem_command::CPropertyItem_command(TPropertyGroup* pGroup, DWORD nId, UINT nCommandId)
    : CPropertyItem(pGroup, nId, TYPE_CODE)
    , m_nCommandId(nCommandId)
{
}

CPropertyItem_command::~CPropertyItem_command() = default;

// --- factory ------------------------------------------------------------------------------------

std::unique_ptr<CPropertyItem> CreatePropertyItemOfType(int nTypeCode, DWORD nId)
{
    // Makes an item with no group and a neutral default: false, zero, empty, or an all-zero font.
    // Command items have no value and are not made here. A code without a case gives null, which
    // the caller must check for. A new type that is stored in streams needs its case added here.
    switch (nTypeCode) {
    case PROPERTY_TYPE_BOOL:
        return std::make_unique<CPropertyItem_bool>(nullptr, nId, false);
    case PROPERTY_TYPE_INT:
        return std::make_unique<CPropertyItem_int>(nullptr, nId, 0);
    case PROPERTY_TYPE_DWORD:
        return std::make_unique<CPropertyItem_dword>(nullptr, nId, 0u);
    case PROPERTY_TYPE_DOUBLE:
        return std::make_unique<CPropertyItem_double>(nullptr, nId, 0.0);
    case PROPERTY_TYPE_STRING:
        return std::make_unique<CPropertyItem_string>(nullptr, nId, CString());
    case PROPERTY_TYPE_FILEPATH:
        return std::make_unique<CPropertyItem_filepath>(nullptr, nId, CString());
    case PROPERTY_TYPE_BINARY:
        return std::make_unique<CPropertyItem_binary>(nullptr, nId, QByteArray());
    case PROPERTY_TYPE_FONT:
        return std::make_unique<CPropertyItem_font>(nullptr, nId, LOGFONT {});
    default:
        return nullptr;
    }
}

} // namespace qm
