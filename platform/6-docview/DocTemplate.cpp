/*
 * Joins a document, its frame and its view, which are created from run-time classes, and carries
 * out File New and File Open for programs with one document. OpenDocumentFile drives the rest: it
 * reuses or creates the document, makes a frame if none exists, then empties or loads the document
 * and lastly runs the frame's initial update. Template and document point at each other, so
 * AddDocument and RemoveDocument must change both sides together. Until an open succeeds, a newly
 * made document belongs to the running call.
 */
#include "platform/6-docview/DocTemplate.h"

#include "platform/1-core/MessageBox.h"
#include "platform/3-window/Resource.h"
#include "platform/6-docview/FrameWnd.h"
#include "platform/6-docview/View.h"
#include "platform/6-docview/WinApp.h"

#include <memory>

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

namespace {

constexpr const char* kFailedToCreateDoc = "Failed to create empty document.";

}  // namespace

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                           const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
    AfxLoadString(nIDResource, m_strDocStrings);
}

CDocTemplate::~CDocTemplate() = default;

// Picks one field out of the '\n'-separated template string: from "App\nDrawing\n..." docName,
// index 1, gives "Drawing". If the string was empty at construction it is looked up again on each
// call and not stored.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    // The strings may be registered after the template was made.
    CString strings = m_strDocStrings.IsEmpty() ? AfxLoadString(m_nIDResource) : m_strDocStrings;
    return AfxExtractSubString(rString, strings, static_cast<int>(index));
}

// Returns null when there is no class or when the created object is not a CDocument; such an
// object is deleted here. AddDocument is virtual, so a single-document template also records the
// result as its only document.
CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* pObject = m_pDocClass->CreateObject();
    auto* pDocument = dynamic_cast<CDocument*>(pObject);
    if (!pDocument) {
        delete pObject;
        return nullptr;
    }
    AddDocument(pDocument);
    return pDocument;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    // Carries the document and view class to the frame while it builds its view. It lives on this
    // stack frame, so it is valid only until LoadFrame returns.
    CCreateContext context;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    CObject* pObject = m_pFrameClass->CreateObject();
    auto* pFrame = dynamic_cast<CFrameWnd*>(pObject);
    if (!pFrame) {
        delete pObject;
        return nullptr;
    }
    // LoadFrame deletes a frame that it could not create.
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

BOOL CDocTemplate::SaveAllModified()
{
    // With no document there is nothing to lose, which counts as saved.
    CDocument* pDoc = GetOnlyDocument();
    return pDoc ? pDoc->SaveModified() : TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Closing may delete the document, whose destructor then clears this template's pointer
    // through RemoveDocument.
    if (CDocument* pDoc = GetOnlyDocument())
        pDoc->OnCloseDocument();
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                                       const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // The application deletes its templates when it ends; a document that
    // is still open goes with its template.
    if (CDocument* pDoc = m_pOnlyDoc) {
        // Both links are cut before the delete, so that the document's destructor does not call
        // back into a template that is itself being destroyed.
        m_pOnlyDoc = nullptr;
        CDocTemplate::RemoveDocument(pDoc);
        delete pDoc;
    }
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    // Removing some other document leaves the recorded one in place.
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString strDocName;
    if (!GetDocString(strDocName, docName) || strDocName.IsEmpty())
        strDocName = "Untitled";
    pDocument->SetTitle(strDocName);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = nullptr;
    CFrameWnd* pFrame = nullptr;
    // A document made here, deleted again unless it opens (after its frame,
    // where there is one).
    std::unique_ptr<CDocument> created;

    if (m_pOnlyDoc) {
        // The one document is reused; what it holds may be saved first.
        pDocument = m_pOnlyDoc;
        // FALSE means the user cancelled or the save failed; the open stops with document and
        // frame untouched.
        if (!pDocument->SaveModified())
            return nullptr;
        // A document without views yields a null position and a null view, so pFrame stays null
        // and a frame is made below.
        POSITION pos = pDocument->GetFirstViewPosition();
        if (CView* pView = pDocument->GetNextView(pos))
            pFrame = pView->GetParentFrame();
    } else {
        pDocument = CreateNewDocument();
        created.reset(pDocument);
    }
    if (!pDocument) {
        AfxMessageBox(kFailedToCreateDoc, MB_OK | MB_ICONERROR);
        return nullptr;
    }

    if (!pFrame) {
        // The document would be deleted with a frame that fails half-way;
        // keep it until the template has decided.
        BOOL bAutoDelete = pDocument->m_bAutoDelete;
        pDocument->m_bAutoDelete = FALSE;
        pFrame = CreateNewFrame(pDocument, nullptr);
        pDocument->m_bAutoDelete = bAutoDelete;
        if (!pFrame) {
            AfxMessageBox(kFailedToCreateDoc, MB_OK | MB_ICONERROR);
            return nullptr;
        }
    }

    if (!lpszPathName) {
        SetDefaultTitle(pDocument);
        if (!pDocument->OnNewDocument()) {
            // Only a frame made for a new document is taken down; a reused document keeps its
            // window.
            if (created)
                pFrame->DestroyWindow();
            return nullptr;
        }
    } else {
        // The flag is cleared so that after a failure it shows how far the open got:
        // OnOpenDocument sets it only once the old contents are gone. If a changed document meets
        // a file that cannot be opened, the flag is still FALSE and the old TRUE is put back.
        const BOOL bWasModified = pDocument->IsModified();
        pDocument->SetModifiedFlag(FALSE);
        // The lambda ends the wait cursor's life with the load, before the result is acted on.
        const BOOL bOpened = [pDocument, lpszPathName] {
            CWaitCursor waitCursor;
            return pDocument->OnOpenDocument(lpszPathName);
        }();
        if (!bOpened) {
            if (created) {
                pFrame->DestroyWindow();
            } else if (!pDocument->IsModified()) {
                // Nothing was loaded: the document is what it was.
                pDocument->SetModifiedFlag(bWasModified);
            } else {
                // Half loaded: start afresh rather than show a mixture.
                SetDefaultTitle(pDocument);
                pDocument->OnNewDocument();
            }
            return nullptr;
        }
        pDocument->SetPathName(lpszPathName);
    }

    CWinApp* pApp = AfxGetApp();
    // Only a frame made with a new document can become the main window, and only while there is
    // none. It is set before the initial update, so code run from there finds it.
    if (created && pApp && !pApp->m_pMainWnd)
        pApp->m_pMainWnd = pFrame;
    // From here on the document lives with its frame.
    created.release();
    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}
