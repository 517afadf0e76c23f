// The Win32 scalar types and constants the framework's interfaces are written in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using TCHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;

// BOOL is a plain int, so a condition takes every nonzero value as true, yet only 1 equals this
// constant: a result of 2 passes if (x) but fails x == TRUE.
constexpr BOOL TRUE = 1;
// The one BOOL value a condition takes as false, so comparing with it is exact.
constexpr BOOL FALSE = 0;

} // namespace qm
