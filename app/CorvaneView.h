#pragma once
// The program's one view: the document's image at its natural size in the
// top-left corner, the three effect parameters, and the Apply command that
// runs the skin effect on the image. While the Controls dialog is open the
// view shows, in place of the image, the effect at the dialog's values.

#include "app/ApplyPreparation.h"
#include "effect/SkinEffect.h"
#include "platform/1-core/Bitmap.h"
#include "platform/6-docview/View.h"

#include <functional>
#include <memory>

class CCorvaneDoc;
class CEffectPreview;

class CCorvaneView : public CView {
    DECLARE_DYNCREATE(CCorvaneView)
public:
    CCorvaneView();
    ~CCorvaneView() override;

    CCorvaneDoc* GetDocument() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Sets the main window's fixed title every time the document is
    // (re)initialised.
    void OnInitialUpdate() override;
    // Repaints everything, whatever changed; after an open, also starts
    // getting the first Apply to the new picture ready.
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

    // Edit>Controls: the dialog, with the preview behind it unless
    // CORVANE_PREVIEW is 0, then on Apply the snapshot, the new parameters,
    // the effect and the modified flag.
    void OnEditControls();

    // The preview of the open Controls dialog; null when none runs.
    CEffectPreview* GetPreview() const { return m_pPreview.get(); }
    // What the first Apply after an open finds ready.
    const CApplyPreparation& GetApplyPreparation() const { return m_applyPreparation; }

    // The effect pass over the document's image with these parameters, under
    // the wait cursor, then a repaint; the view's own parameters are left
    // alone. An image the pass cannot treat is left as it was, and the
    // result says why. beforeFirstChange runs once the pass has all it
    // needs, before the image changes (see CSkinEffectRunControl).
    SkinEffectResult ApplySkinEffectWith(const CSkinEffectParameters& params,
                                         const std::function<bool()>& beforeFirstChange = nullptr);
    // The same with the view's parameters.
    SkinEffectResult ApplySkinEffect(const std::function<bool()>& beforeFirstChange = nullptr);
    // One pixel shifted by amount, exactly as the pass shifts it.
    RGBTRIPLE ShiftPixelColor(double amount, RGBTRIPLE pixel);

    int m_nDetailVariation;
    int m_nSmoothness;
    double m_dCenterWeight;

protected:
    // A frame of the preview is ready: the preview's thread posts this.
    LRESULT OnPreviewFrame(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Starts the preview over the document's image; nothing when it is off
    // or the effect cannot treat the image.
    void BeginPreview();
    // Stops the preview, waiting for its pass to end, and shows the image.
    void EndPreview();
    // How much of a picture of this size the window shows from its top-left
    // corner.
    CSize GetVisiblePart(CSize picture) const;
    // The three parameter members as one value, and the same stored back.
    CSkinEffectParameters GetParameters() const;
    void SetParameters(const CSkinEffectParameters& params);

    std::unique_ptr<CEffectPreview> m_pPreview;
    // The memory and the draws of the first Apply after an open.
    CApplyPreparation m_applyPreparation;
};
