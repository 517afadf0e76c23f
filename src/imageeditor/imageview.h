// CImageView: the view of an image document. It shows the current page at its pixel size; the
// editing tools are not built yet.
#pragma once

#include "framework/docview/scrollview.h"

namespace qm {

class CImageDoc;

class CImageView : public CScrollView
{
    DECLARE_DYNCREATE(CImageView)
public:
    CImageDoc* GetImageDocument() const;
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
};

} // namespace qm
