// CScrollZoomView: the zooming view. A scrolling view with a zoom factor that converts between
// document units and device pixels (device = document x zoom / 100), the commands of the zoom
// menu (fixed percentages calibrated to the user's screen, fit page width and height), Ctrl+wheel
// zoom steps, zooming to a dragged rectangle or around a clicked point, and scrolling a point into
// view. A derived view supplies the current page and lays out its content anew in OnUpdate.
#pragma once

#include "framework/widgets/scrview.h"

namespace qm {

class CCmdUI;
class QMQtActionManager;

enum : UINT {
    ID_ZOOM_8 = 40270,
    ID_ZOOM_1600 = 40283,
    ID_ZOOM_FIT_WIDTH = 40284,
    ID_ZOOM_FIT_HEIGHT = 40285,
    ID_ZOOM_MAXIMUM = 40286,
};
enum : DWORD {
    kZoomPageUnitsProperty = 48, // int: 0 inches, 1 centimetres
    kZoomCalibrationProperty = 49, // double: measured length of the 440-pixel calibration line
};
// Modes of SetZoom and ZoomToRect; ScrollToPoint takes kZoomTopLeft or any other value to centre.
enum : int { kZoomCentre = 0, kZoomPageTop = 1, kZoomTopLeft = 2 };

constexpr double kZoomMinimum = 6223.0 / 28800.0;
constexpr double kZoomMaximum = 127.0 / 9.0;
constexpr double kZoomWheelStep = 1.189207115002721; // fourth root of 2

// The factor between the zoom factor and the percentage the user sees, read from the settings at
// each call; 0 for an unknown page unit or without settings.
double GetZoomDisplayFactor();

class CScrollZoomView : public CScrView
{
    DECLARE_DYNCREATE(CScrollZoomView)
public:
    CScrollZoomView();
    ~CScrollZoomView() override;

    double GetZoom() const { return m_fZoom; }
    double GetZoomPercent() const;
    // Document and device units at the current factor, truncated towards zero.
    int DocToDevice(int nDoc) const;
    int DeviceToDoc(int nDevice) const;
    // The document point at the middle of the client area; with bHeaderReduced the client area
    // less the header offsets.
    CPoint GetVisibleCentre(bool bHeaderReduced) const;

    void ZoomIn() override;
    void ZoomOut() override;

    virtual CSize GetPageSize() { return CSize(0, 0); }
    virtual CPoint GetPageOrigin(bool) { return CPoint(0, 0); }
    // Stores the factor clamped to the zoom limits (a factor that is not a number changes nothing).
    virtual void SetZoomFactor(double fZoom);
    virtual void SetZoom(double fZoom, CPoint centre, int nMode, bool propagate);
    virtual void ScrollToPoint(CPoint point, int nMode, bool propagate);
    virtual void ZoomToRect(const CSelectionRect& rect, int nMode);
    virtual void ZoomAroundPoint(CPoint point, double fFactor);
    virtual void OnZoomCommand(UINT nID);
    virtual void OnUpdateZoomCommand(CCmdUI* pCmdUI);

    static void RegisterCommands(QMQtActionManager& manager);

protected:
    double m_fZoom = 1.0;
};

} // namespace qm
