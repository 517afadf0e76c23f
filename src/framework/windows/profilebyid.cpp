/*
 * Reads and writes profile settings whose section, entry and default are packed into one string
 * resource. Each accessor first splits the string with LoadProfileDescriptor and then hands
 * section and entry to the application object. Integers fall back to the default in the string,
 * while rectangles travel as eight bytes and have no default.
 */
#include "framework/windows/profilebyid.h"

#include "framework/core/globals.h"
#include "framework/windows/winapp.h"

#include <cstring>
#include <memory>

namespace qm {

ProfileDescriptor LoadProfileDescriptor(UINT nStringId)
{
    ProfileDescriptor descriptor;
    CString text;
    if (!text.LoadString(nStringId))
        return descriptor;
    // For "Settings\nZoomWndFlags\n65796" the breaks are at 8 and 21: the section is the first 8
    // characters, the entry the 12 from 9, the default everything from 22. A missing break leaves
    // the later parts empty.
    const int first = text.Find('\n');
    if (first < 0) {
        descriptor.section = text;
        return descriptor;
    }
    descriptor.section = text.Left(first);
    const int second = text.Find('\n', first + 1);
    if (second < 0) {
        descriptor.entry = text.Mid(first + 1);
        return descriptor;
    }
    descriptor.entry = text.Mid(first + 1, second - first - 1);
    descriptor.defaultText = text.Mid(second + 1);
    return descriptor;
}

// Going backwards, the place value grows tenfold per digit: "x-12b3" gives 3, skips b, then 23 and
// 123, and the '-' returns -123. Null or digitless text gives 0.
int ParseProfileDefaultInt(const char* lpszText)
{
    if (!lpszText)
        return 0;
    long long value = 0;
    long long place = 1;
    for (const char* p = lpszText + std::strlen(lpszText); p != lpszText;) {
        const char ch = *--p;
        if (ch == '-')
            return int(-value);
        // Digits beyond the tenth would overflow an int; they are left out of the default.
        if (ch >= '0' && ch <= '9' && place <= 1000000000LL) {
            value += (ch - '0') * place;
            place *= 10;
        }
    }
    return int(value);
}

int GetProfileIntById(UINT nStringId)
{
    const ProfileDescriptor descriptor = LoadProfileDescriptor(nStringId);
    const int nDefault = ParseProfileDefaultInt(descriptor.defaultText);
    CWinApp* app = AfxGetApp();
    // An empty default text parses to 0, so that is the fallback for a descriptor without a
    // default.
    return app ? app->GetProfileInt(descriptor.section, descriptor.entry, nDefault) : nDefault;
}

BOOL WriteProfileIntById(UINT nStringId, int nValue)
{
    const ProfileDescriptor descriptor = LoadProfileDescriptor(nStringId);
    CWinApp* app = AfxGetApp();
    return app ? app->WriteProfileInt(descriptor.section, descriptor.entry, nValue) : FALSE;
}

namespace {

std::int16_t ProfileByIdReadInt16(const BYTE* p)
{
    // The low byte comes first. Going through the unsigned type and then to the signed one
    // restores the sign: FE FF becomes 0xFFFE, then -2.
    return std::int16_t(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
}

void ProfileByIdWriteInt16(BYTE* p, LONG value)
{
    // Keeps the low 16 bits, so edges outside -32768 to 32767 come back changed: 70000 is read
    // back as 4464.
    const auto bits = std::uint16_t(value);
    p[0] = BYTE(bits & 0xFF);
    p[1] = BYTE(bits >> 8);
}

} // namespace

BOOL GetProfileRectById(UINT nStringId, CRect& rect)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    const ProfileDescriptor descriptor = LoadProfileDescriptor(nStringId);
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    if (!app->GetProfileBinary(descriptor.section, descriptor.entry, &pData, &nBytes))
        return FALSE;
    // Takes ownership of the buffer before the length check, so the early return for a short value
    // frees it too.
    const std::unique_ptr<BYTE[]> data(pData);
    if (!pData || nBytes < 8)
        return FALSE;
    // The offsets must match those in WriteProfileRectById. Bytes after the eighth are ignored.
    rect.left = ProfileByIdReadInt16(pData);
    rect.top = ProfileByIdReadInt16(pData + 2);
    rect.right = ProfileByIdReadInt16(pData + 4);
    rect.bottom = ProfileByIdReadInt16(pData + 6);
    return TRUE;
}

BOOL WriteProfileRectById(UINT nStringId, const CRect& rect)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    const ProfileDescriptor descriptor = LoadProfileDescriptor(nStringId);
    BYTE data[8];
    ProfileByIdWriteInt16(data, rect.left);
    ProfileByIdWriteInt16(data + 2, rect.top);
    ProfileByIdWriteInt16(data + 4, rect.right);
    ProfileByIdWriteInt16(data + 6, rect.bottom);
    return app->WriteProfileBinary(descriptor.section, descriptor.entry, data, sizeof data);
}

} // namespace qm
