/*
 * Builds and takes apart "/"-separated paths, mostly by letting Qt name a folder and PathsJoin
 * append a file name. The functions for parts of a path work on the text alone and do not ask
 * whether the file exists. CreateDirectoryPath, ListFolderFiles and MakeTempFilePath work on the
 * disk and report a failure by an empty result or not at all, so a caller that depends on the
 * outcome has to check it.
 */
#include "framework/io/paths.h"

#include "framework/core/collections.h"
#include "framework/io/file.h"
#include "framework/io/filefind.h"
#include "framework/winapi/winfiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace qm {

Q_LOGGING_CATEGORY(lcQmFiles, "qm.files")

namespace {

// A null or empty name gives the folder itself without a trailing "/", which is how the default
// arguments in the header yield the bare folder.
CString PathsJoin(const QString& folder, const char* lpszName)
{
    CString path(folder);
    if (lpszName && *lpszName) {
        path += '/';
        path += lpszName;
    }
    return path;
}

// Qt lists the locations by priority, the writable one first where it can be determined, so the
// head of the list is the one to use.
QString PathsFirstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList locations = QStandardPaths::standardLocations(location);
    return locations.isEmpty() ? QString() : locations.first();
}

// The file name part of a path: after its last "/".
const char* PathsNamePart(const char* lpszPath)
{
    const char* slash = std::strrchr(lpszPath, '/');
    return slash ? slash + 1 : lpszPath;
}

} // namespace

CString GetAppDataPath(const char* lpszName)
{
    return PathsJoin(PathsFirstLocation(QStandardPaths::AppDataLocation), lpszName);
}

CString GetStandardFolder(int nKind)
{
    const QStandardPaths::StandardLocation location = nKind == 1 ? QStandardPaths::PicturesLocation
        : nKind == 2                                             ? QStandardPaths::MusicLocation
        : nKind == 3                                             ? QStandardPaths::HomeLocation
                                                                 : QStandardPaths::DocumentsLocation;
    return CString(PathsFirstLocation(location));
}

CString GetStandardFolderPath(const char* lpszName, int nKind)
{
    return PathsJoin(GetStandardFolder(nKind).ToQString(), lpszName);
}

CString GetAppFilePath(const char* lpszName)
{
    return PathsJoin(QCoreApplication::applicationDirPath(), lpszName);
}

CString GetAppResourcesPath()
{
    return GetAppFilePath("resources");
}

CString GetModuleFolderPath(const char* lpszName)
{
    char module[MAX_PATH];
    GetModuleFileName(nullptr, module, sizeof(module));
    const char* slash = std::strrchr(module, '/');
    // The "+ 1" keeps the "/" itself, so the name can be appended directly: "/opt/app/prog" has
    // its last "/" at 8 and gives the 9 characters "/opt/app/".
    CString path = slash ? CString(module, int(slash - module) + 1) : CString();
    return path + (lpszName ? lpszName : "");
}

CString GetPathFolder(const char* lpszPath, bool bWithSlash)
{
    if (!lpszPath)
        return CString();
    const char* slash = std::strrchr(lpszPath, '/');
    if (!slash)
        return CString();
    // "/home/u/f" gives "/home/u", or "/home/u/" with the slash. For "/f" the length is 0 without
    // the slash, hence an empty result, and 1 with it, hence "/".
    const int length = int(slash - lpszPath) + (bWithSlash ? 1 : 0);
    return length > 0 ? CString(lpszPath, length) : CString();
}

CString GetPathFileName(const char* lpszPath)
{
    return lpszPath ? CString(PathsNamePart(lpszPath)) : CString();
}

CString GetPathFileTitle(const char* lpszPath)
{
    if (!lpszPath)
        return CString();
    const char* name = PathsNamePart(lpszPath);
    // The first dot counts here and the last one in GetPathExtension, so the two need not add up
    // to the name: "a.tar.gz" has the title "a" and the extension ".gz".
    const char* dot = std::strchr(name, '.');
    return dot ? CString(name, int(dot - name)) : CString(name);
}

CString GetPathExtension(const char* lpszPath)
{
    if (!lpszPath)
        return CString();
    // Searched in the file name only: a dot in a folder name ("a.b/c") is no extension of the file.
    const char* name = PathsNamePart(lpszPath);
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return CString();
    const char* dot = std::strrchr(name, '.');
    return dot ? CString(dot) : CString();
}

void CreateDirectoryPath(const char* lpszPath)
{
    if (!lpszPath || !*lpszPath)
        return;
    // Only "/" separates folders: on Linux a backslash is an ordinary character of a name.
    const std::size_t length = std::strlen(lpszPath);
    for (std::size_t i = 1; i < length; ++i) {
        // Starting at 1 skips a leading "/", and the test of the previous character skips doubled
        // ones. "/a//b" creates "/a" here and "/a//b" after the loop; parents must come first,
        // since a folder cannot be made inside a missing one.
        if (lpszPath[i] == '/' && lpszPath[i - 1] != '/')
            CreateDirectory(std::string(lpszPath, i).c_str());
    }
    CreateDirectory(lpszPath);
}

void ListFolderFiles(const char* lpszFolder, CStringArray& files, bool bRecursive)
{
    if (!lpszFolder)
        return;
    CFileFind finder;
    BOOL bMore = finder.FindFile(CString(lpszFolder) + "/*.*");
    while (bMore) {
        // FindNextFile steps onto an entry and tells whether another follows, so the entry is
        // handled even when bMore has just become false.
        bMore = finder.FindNextFile();
        if (finder.IsDots())
            continue;
        const CString path = finder.GetFilePath();
        if (!finder.IsDirectory()) {
            files.Add(path);
            continue;
        }
        // lstat looks at the link itself, where stat would describe the folder behind it.
        struct stat st
        {
        };
        // Linked folders are not entered: a link to a parent folder would make the walk endless.
        if (bRecursive && ::lstat(path, &st) == 0 && !S_ISLNK(st.st_mode))
            ListFolderFiles(path, files, true);
    }
}

CString MakeTempFilePath(const char* lpszExtension)
{
    const char* extension = lpszExtension ? lpszExtension : "";
    std::vector<char> folder(4096);
    if (GetTempPath(DWORD(folder.size()), folder.data()) == 0)
        return CString();
    // The file is created exclusively, so the name is ours: a name only generated could be taken by
    // another program before the caller opens it.
    CString path;
    const int fd
        = CreateTempFileExclusive(folder.data(), extension, (CString(".") + extension).GetString(), path);
    // On success the descriptor is closed but the empty file stays, keeping the name taken;
    // removing it is up to the caller.
    if (fd < 0)
        return CString();
    ::close(fd);
    return path;
}

bool OpenUrl(const char* lpszPath)
{
    // A file URL built by Qt from the absolute path: pasting the path behind "file:///" would leave
    // "#", "?" and "%" in file names unescaped and relative paths unresolved.
    const QUrl url = QUrl::fromLocalFile(FileFullPath(lpszPath).ToQString());
    // An empty path is not handed to the desktop; it ends in the warning and false like a refused
    // one.
    if (lpszPath && *lpszPath && QDesktopServices::openUrl(url))
        return true;
    qCWarning(lcQmFiles).noquote() << "Failed to open url " + url.toString();
    return false;
}

void LoadFontFamilies(std::vector<CString>& families)
{
    families.clear();
    const QStringList names = QFontDatabase().families();
    families.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        families.emplace_back(name);
    // Byte order puts capitals before small letters: "Zapf" sorts ahead of "arial".
    std::sort(families.begin(), families.end(),
        [](const CString& a, const CString& b) { return std::strcmp(a, b) < 0; });
}

std::vector<std::string> SplitString(const std::string& text, char chDelimiter)
{
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    // Empty pieces in the middle are kept: "a,,b" gives "a", "" and "b", while "a," gives just "a"
    // and an empty text gives no pieces.
    while (std::getline(stream, piece, chDelimiter))
        pieces.push_back(piece);
    return pieces;
}

std::string JoinStrings(const std::vector<std::string>& pieces, char chSeparator)
{
    std::string result;
    for (const std::string& piece : pieces) {
        // The separator leads, so {"a", "b"} becomes ",a,b"; splitting that again yields an extra
        // empty piece in front.
        result += chSeparator;
        result += piece;
    }
    return result;
}

} // namespace qm
