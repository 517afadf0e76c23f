/*
 * Drives scanners through SANE. Connecting opens a handle, settings and paper source are written
 * as options of that device, and a scan reads one frame into memory, turns it into an image record
 * and saves a copy as a TIFF file. A recursive mutex serialises the calls on the library and is
 * held for a whole scan, so other locking calls wait until it ends. Progress signals also carry
 * the cancel request back into the read loop. The process-wide replacement of
 * pthread_setcanceltype keeps cancelled reader threads from dying with locks held.
 */
#include "scanning/scannerdevicemanagerpimplsane.h"

#include "framework/core/logging.h"
#include "framework/gdi/imageconversion.h"
#include "framework/io/paths.h"
#include "imaging/tifffile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>

// SANE back ends that read on a thread (sanei_thread) ask for asynchronous cancellation, and a
// cancelled scan then kills the reader wherever it is: inside malloc or stdio, which leaves their
// locks held and every other thread of the program waiting on them for ever. Asynchronous
// cancellation is only safe for code that calls nothing but the cancellation functions, which no
// reader does; held to deferred cancellation, the reader stops at its next read, write or sleep.
// Only callers inside SANE are changed. Found first because the executable exports it.
extern "C" int pthread_setcanceltype(int nType, int* pOldType)
{
    using SetCancelType = int (*)(int, int*);
    // RTLD_NEXT skips this definition and finds the next one in the search order, so the call is
    // passed on instead of recursing. The lookup is done once.
    static const auto next = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (nType == PTHREAD_CANCEL_ASYNCHRONOUS) {
        // dladdr tells which loaded object holds the return address, and so who called. The test
        // looks for "sane" anywhere in that object's path; other callers keep the type they asked
        // for.
        Dl_info caller {};
        if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fname
            && std::strstr(caller.dli_fname, "sane"))
            nType = PTHREAD_CANCEL_DEFERRED;
    }
    return next ? next(nType, pOldType) : ENOSYS;
}

namespace qm {

std::optional<int> FindNearestValidValue(int nFlags, std::vector<int> values, int nWish)
{
    // The layout is shared with ValidValuesOf: a list has its entries from index 2 on, a range has
    // its minimum at 0, its maximum at 2 and its step at 3. If both flags are set, the list wins.
    if (nFlags & kValidValuesList) {
        if (values.size() < 2)
            return std::nullopt;
        std::sort(values.begin() + 2, values.end());
        const auto first = values.begin() + 2;
        // With 75, 150, 300 and 600, a wish of 200 lands on 300 and the distances 50 and 100
        // choose 150. A wish of 225 is a tie and goes up to 300; 700 is past the end and gives
        // 600.
        const auto it = std::lower_bound(first, values.end(), nWish);
        if (it == values.end())
            return values.back();
        if (it == first)
            return *it;
        // Taken as long long because the difference of two ints can overflow an int.
        const long long below = (long long)nWish - *(it - 1);
        const long long above = (long long)*it - nWish;
        return below < above ? *(it - 1) : *it;
    }
    if (nFlags & kValidValuesRange) {
        if (values.size() < 4)
            return std::nullopt;
        // A range only clamps: a wish between the limits is returned unchanged.
        if (nWish > values[2])
            return values[2];
        if (nWish < values[0])
            return values[0];
        return nWish;
    }
    return std::nullopt;
}

std::optional<int> ValueToWrite(
    int nFlags, const std::vector<int>& values, int nWish, const char* lpszWarning)
{
    const std::optional<int> value = FindNearestValidValue(nFlags, values, nWish);
    // Without a known constraint the warning text decides. A null text means the wish is written
    // as it stands; with a text the wish is logged and the option is left alone.
    if (value || !lpszWarning)
        return value ? value : nWish;
    QM_LOG(WARNING) << lpszWarning << nWish;
    return std::nullopt;
}

const char* ScanModeName(int nColorMode)
{
    // Values other than 1 and 2 select line art.
    return nColorMode == 1 ? SANE_VALUE_SCAN_MODE_GRAY
        : nColorMode == 2  ? SANE_VALUE_SCAN_MODE_COLOR
                           : SANE_VALUE_SCAN_MODE_LINEART;
}

namespace {

SANE_Handle Handle(void* hDevice)
{
    return static_cast<SANE_Handle>(hDevice);
}

// The option's number and description, or 0 and null when the device has no such option.
std::pair<SANE_Int, const SANE_Option_Descriptor*> FindOption(SANE_Handle hDevice, const char* lpszName)
{
    SANE_Int nCount = 0;
    // In SANE option 0 holds the number of options, itself included. The search therefore starts
    // at 1, and 0 is free to mean that nothing was found.
    if (sane_control_option(hDevice, 0, SANE_ACTION_GET_VALUE, &nCount, nullptr) != SANE_STATUS_GOOD)
        return { 0, nullptr };
    for (SANE_Int n = 1; n < nCount; ++n) {
        const SANE_Option_Descriptor* pOption = sane_get_option_descriptor(hDevice, n);
        // Options that head a group may have no name, hence the null check before the comparison.
        if (pOption && pOption->name && std::strcmp(pOption->name, lpszName) == 0)
            return { n, pOption };
    }
    return { 0, nullptr };
}

bool IsWritableNumber(const SANE_Option_Descriptor* pOption)
{
    // The size test admits single numbers and turns away arrays such as gamma tables:
    // WriteItemProperty passes the address of one word, and SANE would read past it.
    return pOption && (pOption->type == SANE_TYPE_INT || pOption->type == SANE_TYPE_FIXED)
        && pOption->size == SANE_Int(sizeof(SANE_Word)) && SANE_OPTION_IS_ACTIVE(pOption->cap)
        && SANE_OPTION_IS_SETTABLE(pOption->cap);
}

int WordToInt(const SANE_Option_Descriptor* pOption, SANE_Word word)
{
    // SANE's fixed-point words have 16 fractional bits: 19660800 is 300. A fraction is cut off, so
    // 98304, which is 1.5, becomes 1.
    return pOption->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(word)) : int(word);
}

// The option's constraint in the form FindNearestValidValue reads; flags 0 without one.
std::pair<int, std::vector<int>> ValidValuesOf(const SANE_Option_Descriptor* pOption)
{
    std::vector<int> values;
    if (pOption->constraint_type == SANE_CONSTRAINT_RANGE && pOption->constraint.range) {
        // A range of 50 to 1200 in steps of 1 becomes 50, 50, 1200, 1; slot 1 merely keeps the
        // maximum at index 2.
        const SANE_Range& range = *pOption->constraint.range;
        values = { WordToInt(pOption, range.min), WordToInt(pOption, range.min),
            WordToInt(pOption, range.max), WordToInt(pOption, range.quant) };
        return { kValidValuesRange, values };
    }
    if (pOption->constraint_type == SANE_CONSTRAINT_WORD_LIST && pOption->constraint.word_list) {
        // The first word of a SANE list is the number of entries after it. The list 2, 150, 300
        // becomes 2, 150, 150, 300, with the real entries from index 2 on.
        const SANE_Word* pList = pOption->constraint.word_list;
        values.push_back(pList[0]);
        values.push_back(pList[0] > 0 ? WordToInt(pOption, pList[1]) : 0);
        for (SANE_Word i = 1; i <= pList[0]; ++i)
            values.push_back(WordToInt(pOption, pList[i]));
        return { kValidValuesList, values };
    }
    return { 0, values };
}

// The three identifying strings of a device: its SANE name, vendor and model, and type.
TScannerDeviceInfo ReadDeviceInfo(const SANE_Device& device)
{
    TScannerDeviceInfo info;
    info.strId = device.name ? device.name : "";
    info.strName = CString(device.vendor ? device.vendor : "") + " " + (device.model ? device.model : "");
    info.strDescription = device.type ? device.type : "";
    return info;
}

void LogSaneFailure(const char* lpszCall, SANE_Status status)
{
    QM_LOG(ERROR) << lpszCall << " failed. [" << int(status) << "] - " << sane_strstatus(status);
}

// The first thread to exit in a process makes the C library load its unwinder, under the loader's
// lock. Back ends read on threads they cancel asynchronously when a scan is cancelled: a reader
// cancelled during that first load dies holding the lock, and the next dlopen or dlclose (closing
// SANE, loading a plug-in) waits for ever. One thread that exits before any back end starts loads
// the unwinder once, for the whole process.
void* ExitAtOnce(void*)
{
    // Ends the thread by an explicit call because it is pthread_exit that needs the unwinder.
    pthread_exit(nullptr);
}

void LoadThreadExitUnwinder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_t thread;
        // The join makes sure the unwinder is loaded before the caller goes on to start SANE.
        if (pthread_create(&thread, nullptr, ExitAtOnce, nullptr) == 0)
            pthread_join(thread, nullptr);
    });
}

} // namespace

// One acquisition as the device delivered it: the parameters read after the start and the raw
// lines one after another, including any padding at their ends.
struct CScannerDeviceManagerPimplSane::Frame
{
    SANE_Parameters parameters {};
    std::vector<unsigned char> bytes;
};

CScannerDeviceManagerPimplSane::CScannerDeviceManagerPimplSane()
{
    // Must come before sane_init, since back ends may start threads from then on.
    LoadThreadExitUnwinder();
    SANE_Int version = 0;
    m_bInitialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

CScannerDeviceManagerPimplSane::~CScannerDeviceManagerPimplSane()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The handle is closed before sane_exit, after which no handle may be used. sane_exit runs
    // only if sane_init succeeded.
    if (m_hDevice.load())
        sane_close(Handle(m_hDevice));
    if (m_bInitialised)
        sane_exit();
}

void CScannerDeviceManagerPimplSane::EmitStatus(const char* lpszText)
{
    // The text is the English source string, looked up among the translations of the context
    // CScannerSignals.
    emit m_signals.status(CString(QCoreApplication::translate("CScannerSignals", lpszText)));
}

std::vector<TScannerDeviceInfo> CScannerDeviceManagerPimplSane::EnumerateDevices()
{
    std::vector<TScannerDeviceInfo> devices;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const SANE_Device** ppDevices = nullptr;
    // SANE_TRUE limits the search to devices attached to this machine. The array ends with a null
    // pointer and belongs to SANE, which may reuse it at the next call, so the strings are copied
    // while the lock is held.
    if (!m_bInitialised || sane_get_devices(&ppDevices, SANE_TRUE) != SANE_STATUS_GOOD || !ppDevices)
        return devices;
    for (const SANE_Device** pp = ppDevices; *pp; ++pp)
        devices.push_back(ReadDeviceInfo(**pp));
    return devices;
}

// Searches a fresh device list for the id instead of opening it blindly. The old device is closed
// only after a match, so an unknown id leaves it open, whereas a failed sane_open leaves no device
// connected.
bool CScannerDeviceManagerPimplSane::ConnectDevice(const CString& id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const SANE_Device** ppDevices = nullptr;
    if (!m_bInitialised || sane_get_devices(&ppDevices, SANE_TRUE) != SANE_STATUS_GOOD || !ppDevices)
        return false;
    for (const SANE_Device** pp = ppDevices; *pp; ++pp) {
        if (!(*pp)->name || std::strcmp((*pp)->name, id) != 0)
            continue;
        // Locks m_mutex a second time on this thread, which is why the mutex is recursive.
        DisconnectDevice();
        SANE_Handle hDevice = nullptr;
        const SANE_Status result = sane_open(id, &hDevice);
        if (result == SANE_STATUS_GOOD) {
            m_hDevice = hDevice;
            m_strDeviceId = id;
            EmitStatus("Device is ready");
            emit m_signals.ready();
            return true;
        }
        EmitStatus("Failed to connect to device");
        emit m_signals.unready();
        return false;
    }
    emit m_signals.unready();
    EmitStatus("Device not found");
    return false;
}

void CScannerDeviceManagerPimplSane::DisconnectDevice()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Calling this with no open device is harmless. No signal is emitted here.
    if (m_hDevice.load())
        sane_close(Handle(m_hDevice));
    m_hDevice = nullptr;
    m_strDeviceId.Empty();
}

CString CScannerDeviceManagerPimplSane::GetConnectedDeviceId()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_hDevice.load() ? m_strDeviceId : CString();
}

bool CScannerDeviceManagerPimplSane::IsReady()
{
    // Reads the handle without the mutex, so it can answer while a scan holds the lock.
    return m_hDevice.load() != nullptr;
}

void CScannerDeviceManagerPimplSane::WriteItemProperty(
    const char* lpszName, int nValue, const char* lpszWarning)
{
    // The caller holds the lock and has checked that a device is open. The option is looked up
    // anew at each write, because setting one option can change which others are active and what
    // they accept.
    const auto [nOption, pOption] = FindOption(Handle(m_hDevice), lpszName);
    if (!IsWritableNumber(pOption))
        return;
    const auto [nFlags, values] = ValidValuesOf(pOption);
    const std::optional<int> value = ValueToWrite(nFlags, values, nValue, lpszWarning);
    if (!value)
        return;
    // A fixed-point option gets the value scaled: 300 is sent as 19660800.
    SANE_Word word = pOption->type == SANE_TYPE_FIXED ? SANE_FIX(*value) : SANE_Word(*value);
    sane_control_option(Handle(m_hDevice), nOption, SANE_ACTION_SET_VALUE, &word, nullptr);
}

void CScannerDeviceManagerPimplSane::SetStringOption(const char* lpszName, const char* lpszValue)
{
    const auto [nOption, pOption] = FindOption(Handle(m_hDevice), lpszName);
    if (!pOption || pOption->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(pOption->cap)
        || !SANE_OPTION_IS_ACTIVE(pOption->cap))
        return;
    // SANE may write the value it chose back into the buffer, so it is at least as large as the
    // option's declared size. The zero fill ends the string: "Gray" in an option of size 8 is four
    // letters and four zeros.
    std::vector<char> value(std::max<size_t>(size_t(pOption->size), std::strlen(lpszValue) + 1), 0);
    std::memcpy(value.data(), lpszValue, std::strlen(lpszValue));
    sane_control_option(Handle(m_hDevice), nOption, SANE_ACTION_SET_VALUE, value.data(), nullptr);
}

void CScannerDeviceManagerPimplSane::ApplyScanSettings(const TScanSettings& settings)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Without an open device nothing is written or remembered here, so settings have to be applied
    // again after connecting.
    if (m_hDevice.load())
        ApplySettingsToItem(settings);
}

void CScannerDeviceManagerPimplSane::ApplySettingsToItem(const TScanSettings& settings)
{
    WriteItemProperty(SANE_NAME_SCAN_RESOLUTION, int(settings.fXResolution), "X resolution not set to ");
    WriteItemProperty(SANE_NAME_SCAN_Y_RESOLUTION, int(settings.fYResolution), "Y resolution not set to ");
    // The mode goes before the depth and the levels, since a device may activate or restrict those
    // according to the mode.
    SetStringOption(SANE_NAME_SCAN_MODE, ScanModeName(settings.nColorMode));
    WriteItemProperty(SANE_NAME_BIT_DEPTH, settings.nBitsPerPixel, nullptr);
    WriteItemProperty(SANE_NAME_THRESHOLD, int(settings.fThreshold), nullptr);
    WriteItemProperty(SANE_NAME_BRIGHTNESS, int(settings.fBrightness), nullptr);
    WriteItemProperty(SANE_NAME_CONTRAST, int(settings.fContrast), nullptr);
}

std::vector<CString> CScannerDeviceManagerPimplSane::SourceNames()
{
    std::vector<CString> names;
    const auto [nOption, pOption] = FindOption(Handle(m_hDevice), SANE_NAME_SCAN_SOURCE);
    // An empty result means there is no source to choose, and Scan then makes one attempt with the
    // device as it is.
    if (pOption && pOption->type == SANE_TYPE_STRING && SANE_OPTION_IS_ACTIVE(pOption->cap)
        && SANE_OPTION_IS_SETTABLE(pOption->cap) && pOption->constraint_type == SANE_CONSTRAINT_STRING_LIST
        && pOption->constraint.string_list) {
        for (const SANE_String_Const* pp = pOption->constraint.string_list; *pp; ++pp)
            names.push_back(*pp);
    }
    return names;
}

TImage* CScannerDeviceManagerPimplSane::Scan()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_hDevice.load())
        return nullptr;
    // Clears a cancellation left from the previous scan, which would otherwise stop this one at
    // its first block.
    m_bCancel = false;
    EmitStatus("Scanning...");
    const std::vector<CString> sources = SourceNames();
    if (sources.empty())
        return DownloadItem();
    // Sources are tried in the device's order until one gives an image, so an empty feeder listed
    // first does not prevent a scan from the glass. A cancellation ends the search, while a
    // failure moves on to the next source.
    for (const CString& source : sources) {
        SetStringOption(SANE_NAME_SCAN_SOURCE, source);
        if (TImage* pImage = DownloadItem())
            return pImage;
        if (m_bCancel)
            break;
    }
    return nullptr;
}

bool CScannerDeviceManagerPimplSane::ReadFrame(Frame& frame)
{
    SANE_Handle hDevice = Handle(m_hDevice);
    SANE_Status result = sane_start(hDevice);
    if (result != SANE_STATUS_GOOD) {
        LogSaneFailure("sane_start()", result);
        return false;
    }
    // Asked for after sane_start because SANE guarantees exact parameters only then.
    result = sane_get_parameters(hDevice, &frame.parameters);
    const SANE_Parameters& p = frame.parameters;
    // A frame that is not the last belongs to a colour scan in several passes and is refused.
    // Requiring bytes_per_line above 0 protects the division in DownloadItem.
    const bool bSupported = result == SANE_STATUS_GOOD && p.last_frame && p.bytes_per_line > 0
        && ((p.format == SANE_FRAME_GRAY && (p.depth == 1 || p.depth == 8 || p.depth == 16))
            || (p.format == SANE_FRAME_RGB && (p.depth == 8 || p.depth == 16)));
    if (!bSupported) {
        QM_LOG(ERROR) << "Scanning: unsupported frame (format " << int(p.format) << ", depth " << p.depth
                      << ")";
        sane_cancel(hDevice);
        return false;
    }
    // SANE reports -1 lines when the length is not known in advance; expected is then 0 and
    // progress stays at 0 percent. The product is formed in double because it can exceed an int.
    const double expected = p.lines > 0 ? double(p.bytes_per_line) * p.lines : 0.0;
    std::vector<SANE_Byte> buffer(64 * 1024);
    for (;;) {
        SANE_Int nRead = 0;
        result = sane_read(hDevice, buffer.data(), SANE_Int(buffer.size()), &nRead);
        if (result == SANE_STATUS_EOF)
            break;
        if (result != SANE_STATUS_GOOD) {
            LogSaneFailure("sane_read()", result);
            sane_cancel(hDevice);
            return false;
        }
        // A read may deliver fewer bytes than the buffer holds, so only nRead of them are
        // appended.
        frame.bytes.insert(frame.bytes.end(), buffer.begin(), buffer.begin() + nRead);
        const float percent
            = expected > 0 ? float(std::min(100.0, 100.0 * double(frame.bytes.size()) / expected)) : 0.f;
        // m_bCancel goes out by reference: a directly connected receiver sets it before emit
        // returns, and the next line acts on it.
        emit m_signals.progress(false, percent, m_bCancel);
        if (m_bCancel) {
            // The cancellation is complete once a read says so; back ends free the frame then.
            sane_cancel(hDevice);
            while (sane_read(hDevice, buffer.data(), SANE_Int(buffer.size()), &nRead) == SANE_STATUS_GOOD) { }
            return false;
        }
    }
    // SANE also wants sane_cancel after a complete frame; it ends the acquisition so that options
    // can be set and another scan started.
    sane_cancel(hDevice);
    return true;
}

TImage* CScannerDeviceManagerPimplSane::DownloadItem()
{
    Frame frame;
    TImage* pRecord = nullptr;
    if (!ReadFrame(frame)) {
        EmitStatus(m_bCancel ? "Scanning cancelled" : "Scanning failed");
    } else {
        const SANE_Parameters& p = frame.parameters;
        // The height comes from the bytes received, not from the announced lines, so unknown
        // lengths work and an incomplete last line is dropped: 2500500 bytes at 1000 per line give
        // 2500 lines. With no complete line the image is null and the scan counts as failed.
        const int nLines = int(frame.bytes.size() / size_t(p.bytes_per_line));
        const int nChannels = p.format == SANE_FRAME_RGB ? 3 : 1;
        const QImage::Format format = p.depth == 1 ? QImage::Format_Mono
            : nChannels == 3                       ? QImage::Format_RGB888
                                                   : QImage::Format_Grayscale8;
        QImage image(p.pixels_per_line, nLines, format);
        // In SANE line art a set bit is black, so index 0 is white and index 1 black.
        if (p.depth == 1)
            image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
        const int nSamples = p.pixels_per_line * nChannels;
        for (int y = 0; y < nLines && !image.isNull(); ++y) {
            // Rows are copied one by one because QImage pads its lines to four bytes and the
            // device may pad differently.
            const unsigned char* pSource = frame.bytes.data() + size_t(y) * size_t(p.bytes_per_line);
            uchar* pTarget = image.scanLine(y);
            if (p.depth == 16) {
                for (int i = 0; i < nSamples; ++i) {
                    std::uint16_t sample;
                    // 16-bit samples arrive in the machine's byte order; memcpy reads them without
                    // needing alignment. The high byte is kept, so 0xABCD becomes 0xAB.
                    std::memcpy(&sample, pSource + 2 * i, 2);
                    pTarget[i] = uchar(sample >> 8);
                }
            } else {
                // One-bit rows are rounded up to whole bytes: 2550 pixels take 319.
                std::memcpy(pTarget, pSource, size_t(p.depth == 1 ? (p.pixels_per_line + 7) / 8 : nSamples));
            }
        }
        QM_LOG(INFO) << "Scanning: " << frame.bytes.size() << " bytes read";
        QM_LOG(INFO) << "Scanning: Image(" << image.width() << "x" << image.height() << ")";
        // Stays 0 when the device has no readable resolution, and the record then keeps the dpi it
        // was created with.
        SANE_Word resolution = 0;
        const auto [nOption, pOption] = FindOption(Handle(m_hDevice), SANE_NAME_SCAN_RESOLUTION);
        if (pOption && pOption->size == SANE_Int(sizeof(SANE_Word))
            && sane_control_option(Handle(m_hDevice), nOption, SANE_ACTION_GET_VALUE, &resolution, nullptr)
                == SANE_STATUS_GOOD)
            resolution = WordToInt(pOption, resolution);
        pRecord = image.isNull() ? nullptr : TImageFromQImage(image);
        if (pRecord) {
            if (resolution > 0) {
                ImgSetDpiX(pRecord, resolution);
                ImgSetDpiY(pRecord, resolution);
            }
            const CString strPath = GetAppDataPath("ScanImage.tif");
            QDir().mkpath(QFileInfo(strPath.ToQString()).absolutePath());
            // CCITT Group 4 handles only one bit per pixel, so deeper images use LZW. The record
            // is returned whatever becomes of this copy.
            SaveTiffImage(
                strPath, pRecord, ImgGetBitCount(pRecord) == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
            EmitStatus("Scanning completed");
        } else {
            EmitStatus("Scanning failed");
        }
    }
    // The closing signal is sent after success, failure and cancellation alike. It carries a local
    // flag, so a receiver writing to it cannot alter m_bCancel, which Scan checks next.
    bool bIgnored = false;
    emit m_signals.progress(true, 100.f, bIgnored);
    return pRecord;
}

std::unique_ptr<CScannerDeviceManagerPimpl> CreatePlatformScannerBackEnd()
{
    // The constructor already starts SANE, so creating the back end is enough to make the library
    // ready.
    return std::make_unique<CScannerDeviceManagerPimplSane>();
}

} // namespace qm
