// Building file names: the folders of the application, its data and the user's standard places,
// the parts of a path, folder creation and listing, temporary files, opening a file with the
// desktop's program, the installed font families, and splitting and joining texts. Paths are UTF-8
// CStrings with "/" as separator.
#pragma once

#include "framework/core/afxstr.h"

#include <QLoggingCategory>

#include <string>
#include <vector>

namespace qm {

class CStringArray;

Q_DECLARE_LOGGING_CATEGORY(lcQmFiles)

// Each folder function appends "/" and the name only when the name is not empty.
CString GetAppDataPath(const char* lpszName = "");
// 1 pictures, 2 music, 3 home, any other kind documents; empty when the platform has none.
CString GetStandardFolder(int nKind);
CString GetStandardFolderPath(const char* lpszName, int nKind);
CString GetAppFilePath(const char* lpszName = "");
CString GetAppResourcesPath();
// The module's folder with its "/", then the name; the module name is not available, so the name alone.
CString GetModuleFolderPath(const char* lpszName);

// The path up to its last "/" (with it when bWithSlash); empty when there is none or nothing precedes it.
CString GetPathFolder(const char* lpszPath, bool bWithSlash = false);
// The part after the last "/", or the whole path.
CString GetPathFileName(const char* lpszPath);
// The file name cut before its first ".".
CString GetPathFileTitle(const char* lpszPath);
// The file name's extension from its last "." on, the "." included; empty for none and for "." and "..".
CString GetPathExtension(const char* lpszPath);

// Creates every missing folder along the path; existing folders are left alone.
void CreateDirectoryPath(const char* lpszPath);
// Appends the full paths of the folder's files; with bRecursive those of every sub-folder too
// (folders reached through symbolic links are not entered).
void ListFolderFiles(const char* lpszFolder, CStringArray& files, bool bRecursive = false);
// A new, empty file in the program's temporary folder, created exclusively, named with the
// extension as prefix, a counter and a random number, then "." and the extension. Empty on failure.
CString MakeTempFilePath(const char* lpszExtension);
// Hands the local file (a relative path from the current folder) to the desktop's program for it, as a
// file URL; logs a failure.
bool OpenUrl(const char* lpszPath);

// Replaces the list's content by the font families of the system, in ascending byte order.
void LoadFontFamilies(std::vector<CString>& families);

// The pieces of a text between delimiters; a delimiter at the end adds no empty piece.
std::vector<std::string> SplitString(const std::string& text, char chDelimiter);
// Every piece preceded by the separator.
std::string JoinStrings(const std::vector<std::string>& pieces, char chSeparator);

} // namespace qm
