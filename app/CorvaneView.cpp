#include "app/CorvaneView.h"

#include "app/ControlsDialog.h"
#include "app/EffectMessages.h"
#include "app/EffectPreview.h"
#include "app/EffectThreads.h"
#include "doc/CorvaneDoc.h"
#include "effect/ColorShift.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffectRun.h"
#include "platform/1-core/MessageBox.h"
#include "res/Resource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

IMPLEMENT_DYNCREATE(CCorvaneView, CView)

namespace {

constexpr LPCTSTR kTitle = "Corvane -- Skin Effects";
// A message of the view's own, above the range of the framework's.
constexpr UINT kPreviewFrameMessage = WM_USER + 0x100;

bool IsPreviewEnabled()
{
    const char* pszValue = std::getenv("CORVANE_PREVIEW");
    return !(pszValue && std::strcmp(pszValue, "0") == 0);
}

CSkinEffectParameters ParametersOf(const CControlsValues& values)
{
    CSkinEffectParameters params;
    params.m_nDetailVariation = values.nDetailVariation;
    params.m_nSmoothness = values.nSmoothness;
    params.m_dCenterWeight = CenterWeightOfPercent(values.nCenterWeightPercent);
    return params;
}

// Keeps the preview for the life of the dialog, and ends it on every way out.
class CPreviewScope {
public:
    explicit CPreviewScope(std::function<void()> end) : m_end(std::move(end)) {}
    ~CPreviewScope() { m_end(); }
    CPreviewScope(const CPreviewScope&) = delete;
    CPreviewScope& operator=(const CPreviewScope&) = delete;

private:
    std::function<void()> m_end;
};

}  // namespace

BEGIN_MESSAGE_MAP(CCorvaneView, CView)
    ON_COMMAND(ID_EDIT_CONTROLS, OnEditControls)
    ON_MESSAGE(kPreviewFrameMessage, OnPreviewFrame)
END_MESSAGE_MAP()

CCorvaneView::CCorvaneView()
    : m_nDetailVariation(kDefaultDetailVariation), m_nSmoothness(kDefaultSmoothness),
      m_dCenterWeight(CenterWeightOfPercent(kDefaultCenterWeightPercent))
{
}

CCorvaneView::~CCorvaneView() = default;

CCorvaneDoc* CCorvaneView::GetDocument() const { return static_cast<CCorvaneDoc*>(m_pDocument); }

BOOL CCorvaneView::PreCreateWindow(CREATESTRUCT& cs) { return CView::PreCreateWindow(cs); }

void CCorvaneView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (CWnd* pMainWnd = AfxGetMainWnd())
        pMainWnd->SetWindowText(kTitle);
}

void CCorvaneView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    InvalidateRect(nullptr, TRUE);
    if (lHint != CCorvaneDoc::kHintPictureOpened)
        return;
    const CCorvaneDoc* pDoc = GetDocument();
    if (pDoc && pDoc->m_pDib && pDoc->m_pDib->GetPixelForm() == DibPixelForm::Plain24BitBottomUp) {
        const CSize size = pDoc->m_pDib->GetSizeInPixels();
        m_applyPreparation.Start(size.cx, size.cy, TakeRandomSourceSnapshot());
    } else {
        m_applyPreparation.Drop();
    }
}

void CCorvaneView::OnDraw(CDC* pDC)
{
    CCorvaneDoc* pDoc = GetDocument();
    if (!pDoc || !pDoc->m_pDib)
        return;
    const CSize size = pDoc->m_pDib->GetSizeInPixels();
    if (!m_pPreview) {
        pDoc->m_pDib->Draw(pDC, CPoint(0, 0), size);
        return;
    }
    // A frame of the preview covers what the window showed when it was
    // made; a larger window asks for a larger one, and until it comes the
    // picture itself fills the rest.
    const CSize visible = GetVisiblePart(size);
    m_pPreview->SetVisibleSize(visible);
    if (m_pPreview->FrameCovers(visible) && m_pPreview->DrawFrame(pDC, CPoint(0, 0)))
        return;
    pDoc->m_pDib->Draw(pDC, CPoint(0, 0), size);
    m_pPreview->DrawFrame(pDC, CPoint(0, 0));
}

CSize CCorvaneView::GetVisiblePart(CSize picture) const
{
    RECT client{};
    GetClientRect(&client);
    return CSize(std::min<LONG>(picture.cx, client.right - client.left),
                 std::min<LONG>(picture.cy, client.bottom - client.top));
}

LRESULT CCorvaneView::OnPreviewFrame(WPARAM, LPARAM)
{
    if (m_pPreview)
        InvalidateRect(nullptr, FALSE);
    return 0;
}

void CCorvaneView::BeginPreview()
{
    CCorvaneDoc* pDoc = GetDocument();
    if (!IsPreviewEnabled() || !pDoc || !pDoc->m_pDib ||
        pDoc->m_pDib->GetPixelForm() != DibPixelForm::Plain24BitBottomUp)
        return;
    // The preview's thread only posts: the message reaches the view from the
    // message loop, on the interface thread, and the preview is gone before
    // the view can be.
    m_pPreview.reset(new (std::nothrow) CEffectPreview(*pDoc->m_pDib, TakeRandomSourceSnapshot(),
                                                       [this] { PostMessage(kPreviewFrameMessage); }));
    // The draws for what the window shows are made while the user reads
    // the dialog.
    if (m_pPreview)
        m_pPreview->SetVisibleSize(GetVisiblePart(pDoc->m_pDib->GetSizeInPixels()));
}

void CCorvaneView::EndPreview()
{
    if (!m_pPreview)
        return;
    m_pPreview.reset();
    InvalidateRect(nullptr, TRUE);
}

CSkinEffectParameters CCorvaneView::GetParameters() const
{
    CSkinEffectParameters params;
    params.m_nDetailVariation = m_nDetailVariation;
    params.m_nSmoothness = m_nSmoothness;
    params.m_dCenterWeight = m_dCenterWeight;
    return params;
}

void CCorvaneView::SetParameters(const CSkinEffectParameters& params)
{
    m_nDetailVariation = params.m_nDetailVariation;
    m_nSmoothness = params.m_nSmoothness;
    m_dCenterWeight = params.m_dCenterWeight;
}

SkinEffectResult CCorvaneView::ApplySkinEffect(const std::function<bool()>& beforeFirstChange)
{
    return ApplySkinEffectWith(GetParameters(), beforeFirstChange);
}

SkinEffectResult CCorvaneView::ApplySkinEffectWith(const CSkinEffectParameters& params,
                                                   const std::function<bool()>& beforeFirstChange)
{
    CWaitCursor waitCursor;
    CCorvaneDoc* pDoc = GetDocument();
    SkinEffectResult result = SkinEffectResult::NotPlain24Bit;
    if (pDoc && pDoc->m_pDib) {
        // What was got ready after the open serves this Apply only; the
        // pass's memory is freed at its end, as without it.
        const std::unique_ptr<CSkinEffectRun> pPrepared = m_applyPreparation.Take();
        CSkinEffectRunSettings settings;
        settings.m_nMostThreads = EffectThreadLimit();
        settings.m_bFieldInGlobalMemory = true;
        CSkinEffectRun ownRun;
        CSkinEffectRun& run = pPrepared ? *pPrepared : ownRun;
        run.SetSettings(settings);
        CSkinEffectRunControl control;
        control.m_beforeFirstChange = beforeFirstChange;
        result = run.Execute(*pDoc->m_pDib, params, nullptr, control);
    }
    InvalidateRect(nullptr, TRUE);
    return result;
}

RGBTRIPLE CCorvaneView::ShiftPixelColor(double amount, RGBTRIPLE pixel) { return ShiftPixelColorValue(amount, pixel); }

void CCorvaneView::OnEditControls()
{
    CCorvaneDoc* pDoc = GetDocument();
    // A file that failed to load leaves an empty image, which to the user is
    // no image at all: the dialog would only lead to a refusal about bit
    // counts.
    if (!pDoc || !pDoc->HoldsPixels()) {
        MessageBox(nullptr, "Load an image first", "Error", MB_OK);
        return;
    }

    CControlsDialog dialog;
    dialog.m_nSmoothness = m_nSmoothness;
    dialog.m_nDetailVariation = m_nDetailVariation;
    // Rounded in double first: only a whole percentage from 1 to 100 is
    // shown, anything else leaves the field at 0.
    const double dPercent = std::floor(m_dCenterWeight * 100.0 + 0.5);
    if (dPercent >= kCenterWeightPercentRange.nLeast && dPercent <= kCenterWeightPercentRange.nMost)
        dialog.m_nCenterWeightPercent = static_cast<int>(dPercent);
    int nResult = IDCANCEL;
    {
        BeginPreview();
        CPreviewScope previewScope([this] { EndPreview(); });
        if (m_pPreview)
            dialog.m_onValuesChanged = [this](const CControlsValues& values) {
                m_pPreview->Request(ParametersOf(values));
            };
        nResult = dialog.DoModal();
    }
    const CSkinEffectParameters params =
        ParametersOf(CControlsValues{dialog.m_nDetailVariation, dialog.m_nSmoothness, dialog.m_nCenterWeightPercent});
    if (nResult == IDCANCEL)
        return;

    // Apply is all or nothing: the pass allocates what it needs, then the
    // snapshot replaces the one of the last Apply, and only then does the
    // image change. A refusal, a lack of memory for either, is shown with the
    // pass's own reason, and the parameters, the image, the undo state and
    // the modified flag stay as they were.
    const SkinEffectResult result = ApplySkinEffectWith(params, [pDoc] { return pDoc->SaveUndoSnapshot(); });
    if (result != SkinEffectResult::Applied) {
        MessageBox(nullptr, GetSkinEffectResultText(result), "Error", MB_OK);
        return;
    }
    SetParameters(params);
    pDoc->SetModifiedFlag(TRUE);
}
