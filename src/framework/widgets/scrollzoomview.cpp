/*
 * Keeps the zoom factor of a scrolling view and moves the view so that a chosen document point
 * stays in sight when the factor changes. Menu commands, zoom steps, clicks and dragged rectangles
 * are each turned into a factor and a centre in document units, and all end in SetZoom. SetZoom
 * limits the factor, updates the view and then scrolls in device units. The percentage shown to
 * the user is a separate figure, the factor times GetZoomDisplayFactor, so commands that name a
 * percentage divide by it first.
 */
#include "framework/widgets/scrollzoomview.h"

#include "framework/core/cmdui.h"
#include "framework/windows/actionmanager.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace qm {

IMPLEMENT_DYNCREATE(CScrollZoomView, CScrView)

namespace {

// Indexed by command id minus ID_ZOOM_8, so the entries must keep the order of the ids up to
// ID_ZOOM_1600.
constexpr int kZoomPercentages[] = { 8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400, 800, 1600 };
constexpr double kZoomInchUnit = 72.0;
// The inch unit divided by 2.54.
constexpr double kZoomCentimetreUnit = 28.346456692913385;
constexpr double kZoomCalibrationScale = 0.291;
// The square root of two, so two clicks double the zoom.
constexpr double kZoomClickStep = 1.4142135623730951;

// A coordinate truncated towards zero; values beyond int (or not a number) are held at the ends.
int ZoomTruncate(double fValue)
{
    if (std::isnan(fValue))
        return 0;
    // Converting a double outside the range of int is undefined in C++, so the limits are tested
    // before the cast.
    if (fValue >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (fValue <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(fValue);
}

// Reached from a static initialiser and from each constructor; the once flag keeps the
// registration single.
void EnsureScrollZoomCommands()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QMQtActionManager::AddRegistration(kRegisterScrollZoomView, &CScrollZoomView::RegisterCommands);
    });
}

const bool g_scrollZoomCommandsAdded = (EnsureScrollZoomCommands(), true);

} // namespace

// Returns 0 without settings or for a unit other than 0 and 1; OnZoomCommand tests for this before
// dividing.
double GetZoomDisplayFactor()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (!pSettings)
        return 0.0;
    const int nUnits = pSettings->GetDialogInt(kZoomPageUnitsProperty);
    const double fCalibration = pSettings->GetDialogDouble(kZoomCalibrationProperty);
    if (nUnits == 0)
        return fCalibration * kZoomCalibrationScale * kZoomInchUnit;
    if (nUnits == 1)
        return fCalibration * kZoomCalibrationScale * kZoomCentimetreUnit;
    return 0.0;
}

CScrollZoomView::CScrollZoomView()
{
    (void)g_scrollZoomCommandsAdded;
    EnsureScrollZoomCommands();
}

CScrollZoomView::~CScrollZoomView() = default;

void CScrollZoomView::RegisterCommands(QMQtActionManager& manager)
{
    for (UINT id = ID_ZOOM_8; id <= ID_ZOOM_MAXIMUM; ++id)
        RegisterCommandWithId<CScrollZoomView>(manager, kCommandLevelView, int(id),
            &CScrollZoomView::OnZoomCommand, &CScrollZoomView::OnUpdateZoomCommand);
}

double CScrollZoomView::GetZoomPercent() const
{
    return GetZoomDisplayFactor() * m_fZoom;
}

// A factor of 100 maps one document unit to one device unit. Both directions truncate, so a round
// trip can lose a little: at 150, document 3 becomes device 4, which comes back as 2.
int CScrollZoomView::DocToDevice(int nDoc) const
{
    return ZoomTruncate(double(nDoc) * m_fZoom / 100.0);
}

int CScrollZoomView::DeviceToDoc(int nDevice) const
{
    if (m_fZoom <= 0.0)
        return 0;
    return ZoomTruncate(double(nDevice) * 100.0 / m_fZoom);
}

// Converts the scrolled client corners to document units and averages them. With a client 800
// wide, scrolled to 200 at zoom 200, the edges are 100 and 500 and the centre is 300. The sums use
// long long so that two large coordinates cannot overflow.
CPoint CScrollZoomView::GetVisibleCentre(bool bHeaderReduced) const
{
    CRect client;
    GetClientRect(&client);
    if (bHeaderReduced) {
        client.right -= m_nHHeaderOffset;
        client.bottom -= m_nVHeaderOffset;
    }
    auto* pThis = const_cast<CScrollZoomView*>(this);
    const int sx = pThis->GetDeviceScrollPos(SB_HORZ);
    const int sy = pThis->GetDeviceScrollPos(SB_VERT);
    const long long left = DeviceToDoc(sx);
    const long long top = DeviceToDoc(sy);
    const long long right = DeviceToDoc(client.right + sx);
    const long long bottom = DeviceToDoc(client.bottom + sy);
    return CPoint(int((left + right) / 2), int((top + bottom) / 2));
}

void CScrollZoomView::SetZoomFactor(double fZoom)
{
    // NaN would pass through std::clamp unchanged and spoil every later conversion. Infinity is
    // accepted and ends at the limit.
    if (std::isnan(fZoom))
        return;
    m_fZoom = std::clamp(fZoom, kZoomMinimum, kZoomMaximum);
}

// The centre is in document units. At zoom 200 a centre of 300 lies at device 600, so a client 800
// wide scrolls to 600 - 400 = 200.
void CScrollZoomView::SetZoom(double fZoom, CPoint centre, int nMode, bool)
{
    SetZoomFactor(fZoom);
    CRect client;
    GetClientRect(&client);
    // Must follow SetZoomFactor, because DocToDevice uses the new factor.
    const CPoint device(DocToDevice(centre.x), DocToDevice(centre.y));
    const CSize page = GetPageSize();
    const int nPageHeight = DocToDevice(page.cy);
    OnUpdate(nullptr, 0, nullptr);
    // The scroll limits are read after OnUpdate has run with the new factor, and the target is
    // then held between 0 and these limits.
    const int nXMax = GetDeviceScrollMax(SB_HORZ);
    const int nYMax = GetDeviceScrollMax(SB_VERT);
    long long x = (long long)device.x - client.Width() / 2;
    // In page-top mode the centre is the middle of the page, so taking off half the page height
    // brings its top edge to the top of the window.
    long long y = nMode == kZoomPageTop ? (long long)device.y - nPageHeight / 2
                                        : (long long)device.y - client.Height() / 2;
    x = std::min<long long>(std::max<long long>(x, 0), nXMax);
    y = std::min<long long>(std::max<long long>(y, 0), nYMax);
    HScrollTo(SB_THUMBTRACK, int(x));
    VScrollTo(SB_THUMBTRACK, int(y));
}

// Unlike SetZoom, this takes device coordinates and does no conversion. The point goes to the
// middle of the window, or to its top left corner in kZoomTopLeft mode.
void CScrollZoomView::ScrollToPoint(CPoint point, int nMode, bool)
{
    const int nXMax = GetDeviceScrollMax(SB_HORZ);
    const int nYMax = GetDeviceScrollMax(SB_VERT);
    long long x = point.x;
    long long y = point.y;
    if (nMode != kZoomTopLeft) {
        CRect client;
        GetClientRect(&client);
        x -= client.Width() / 2;
        y -= client.Height() / 2;
    }
    x = std::min<long long>(std::max<long long>(x, 0), nXMax);
    y = std::min<long long>(std::max<long long>(y, 0), nYMax);
    HScrollTo(SB_THUMBTRACK, int(x));
    VScrollTo(SB_THUMBTRACK, int(y));
}

void CScrollZoomView::ZoomIn()
{
    SetZoom(m_fZoom * kZoomWheelStep, GetVisibleCentre(false), kZoomCentre, true);
}

void CScrollZoomView::ZoomOut()
{
    SetZoom(m_fZoom / kZoomWheelStep, GetVisibleCentre(false), kZoomCentre, true);
}

void CScrollZoomView::ZoomAroundPoint(CPoint point, double fFactor)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // factors.
    if (!(fFactor > 0.0) || std::isinf(fFactor))
        return;
    const CPoint c = GetVisibleCentre(false);
    // Keeps the point at its place on the screen by moving the centre towards it. With the point
    // at 100, the centre at 300 and a factor of 2, the new centre is 50 + 150 = 200: half the
    // distance at twice the scale.
    const double fKeep = 1.0 - 1.0 / fFactor;
    const CPoint centre(
        ZoomTruncate(point.x * fKeep + c.x / fFactor), ZoomTruncate(point.y * fKeep + c.y / fFactor));
    SetZoom(m_fZoom * fFactor, centre, kZoomCentre, true);
}

void CScrollZoomView::ZoomToRect(const CSelectionRect& rect, int nMode)
{
    const CSelectionPosition start = rect.GetStart();
    const CSelectionPosition end = rect.GetEnd();
    if (rect.IsDrag()) {
        CRect r(start.m_document, end.m_document);
        r.NormalizeRect();
        CRect client;
        GetClientRect(&client);
        client.right -= m_nHHeaderOffset;
        client.bottom -= m_nVHeaderOffset;
        // A zero extent gives an infinite quotient, so the other direction decides.
        auto quotient = [](int nClient, int nRect) {
            return nRect == 0 ? std::numeric_limits<double>::infinity() : double(nClient) / double(nRect);
        };
        // The smaller quotient wins so that the whole rectangle fits: 400 by 100 in a client of
        // 800 by 600 gives 2 and 6, hence a zoom of 200.
        const double fWidth = quotient(client.Width(), r.Width());
        const double fScale
            = r.Height() == 0 ? fWidth : std::min(fWidth, quotient(client.Height(), r.Height()));
        const int x = ZoomTruncate((double(start.m_document.x) + end.m_document.x) * 0.5);
        const int y = nMode == kZoomPageTop
            ? start.m_document.y
            : ZoomTruncate((double(start.m_document.y) + end.m_document.y) * 0.5);
        SetZoom(fScale * 100.0, CPoint(x, y), nMode, true);
        return;
    }
    // Without a drag the rectangle counts as a click, and the view zooms in one step around its
    // midpoint.
    const CPoint centre(int(((long long)start.m_document.x + end.m_document.x) / 2),
        int(((long long)start.m_document.y + end.m_document.y) / 2));
    ZoomAroundPoint(centre, kZoomClickStep);
}

void CScrollZoomView::OnZoomCommand(UINT nID)
{
    if (nID < ID_ZOOM_8 || nID > ID_ZOOM_MAXIMUM)
        return;
    const CPoint c = GetVisibleCentre(true);
    const CPoint origin = GetPageOrigin(false);
    const CSize size = GetPageSize();
    auto position = [this](int x, int y) {
        return CSelectionPosition { CPoint(DocToDevice(x), DocToDevice(y)), CPoint(x, y) };
    };
    if (nID <= ID_ZOOM_1600) {
        // The menu percentage is what the user sees, so it is divided by the display factor: 200
        // percent at a factor of 0.5 needs a zoom of 400. A factor of 0 counts as infinity, which
        // SetZoomFactor holds at kZoomMaximum.
        const double fPercent = kZoomPercentages[nID - ID_ZOOM_8];
        const double fFactor = GetZoomDisplayFactor();
        SetZoom(fFactor == 0.0 ? std::numeric_limits<double>::infinity() : fPercent / fFactor, c, kZoomCentre,
            true);
    } else if (nID == ID_ZOOM_FIT_WIDTH) {
        // A level line across the middle of the page: its width sets the scale, and its height of
        // 0 leaves the other direction out. Its y is the page middle that kZoomPageTop expects.
        CSelectionRect rect;
        rect.Begin(position(origin.x, origin.y + size.cy / 2));
        rect.Extend(position(origin.x + size.cx, origin.y + size.cy / 2));
        ZoomToRect(rect, kZoomPageTop);
    } else if (nID == ID_ZOOM_FIT_HEIGHT) {
        CSelectionRect rect;
        rect.Begin(position(origin.x + size.cx / 2, origin.y));
        rect.Extend(position(origin.x + size.cx / 2, origin.y + size.cy));
        ZoomToRect(rect, kZoomCentre);
    } else {
        SetZoom(100.0, c, kZoomCentre, true);
    }
}

void CScrollZoomView::OnUpdateZoomCommand(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    const double fFactor = GetZoomDisplayFactor();
    // The tolerance keeps a percentage set by its own command from rounding up past itself.
    const double fShown = std::ceil(fFactor * m_fZoom - 1e-9);
    const int nShown = ZoomTruncate(fShown);
    const int* pEnd = std::end(kZoomPercentages);
    const int* pFound = std::find(std::begin(kZoomPercentages), pEnd, nShown);
    // When the shown percentage is not in the table, no command's radio mark is touched.
    if (pFound != pEnd)
        pCmdUI->SetRadio(pCmdUI->m_nID == ID_ZOOM_8 + UINT(pFound - std::begin(kZoomPercentages)));

    // Finds the lowest percentage that the minimum zoom still allows. If that minimum shows as 15
    // percent, the entries 8, 10, 12 and 14 are passed over and nLow is the id of 16.
    UINT nLow = ID_ZOOM_8;
    for (int nPercent : { 8, 10, 12, 14, 16, 20, 25, 33, 50 }) {
        if (nPercent < fFactor * kZoomMinimum)
            ++nLow;
    }
    // The same from the top: if the maximum shows as 500 percent, 1600 and 800 drop out and nHigh
    // is the id of 400.
    UINT nHigh = ID_ZOOM_1600;
    for (int nPercent : { 1600, 800, 400, 200 }) {
        if (nPercent > fFactor * kZoomMaximum)
            --nHigh;
    }
    const UINT nID = pCmdUI->m_nID;
    // Commands after ID_ZOOM_1600 name no percentage and stay enabled.
    pCmdUI->Enable(nID > ID_ZOOM_1600 || (nID >= nLow && nID <= nHigh) ? TRUE : FALSE);
}

} // namespace qm
