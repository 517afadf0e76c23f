// Feeds arbitrary bytes, as a file, to the text recogniser's page loading: whole (any format
// Leptonica knows) and as the first pages of a TIFF file.
#include "recognition/ocr/qmpix.h"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    static const bool bQuiet = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)bQuiet;
    char path[] = "/tmp/qmpix_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool bWritten = nSize == 0 || write(fd, pData, nSize) == ssize_t(nSize);
    close(fd);
    if (bWritten) {
        qm::QMPix pix;
        pix.LoadFromFile(qm::CString(path));
        for (int page : { 0, 1, 2 })
            pix.LoadFromFile(qm::CString(path), page);
    }
    unlink(path);
    return 0;
}
