/*
 * Keeps a document's path, title, changed flag and list of views, and moves its contents to and
 * from files through Serialize. Saving runs from the command handlers or SaveModified through
 * DoFileSave and DoSave to OnSaveDocument, and the path changes only after the file is committed.
 * Opening empties the document before loading, and the changed flag and m_bHoldsContents record
 * how far it came, for the error text here and for the template's recovery. Views and document
 * point at each other, so links are made and cut on both sides at once.
 */
#include "platform/6-docview/Document.h"

#include "platform/1-core/MessageBox.h"
#include "platform/4-dialogs/FileDialog.h"
#include "platform/6-docview/DocTemplate.h"
#include "platform/6-docview/FrameWnd.h"
#include "platform/6-docview/SaveFile.h"
#include "platform/6-docview/View.h"
#include "platform/6-docview/WinApp.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

CString FileNameOf(LPCTSTR lpszPathName)
{
    return CString(std::filesystem::path(lpszPathName ? lpszPathName : "").filename().string());
}

// The most specific reason wins: a non-regular file first, then the system's text for a positive
// error number, then lack of memory. Everything else gets the general sentence.
CString ReasonOf(CException* e)
{
    auto* pFileError = dynamic_cast<CFileException*>(e);
    if (pFileError && pFileError->m_cause == CFileException::notRegularFile)
        return "It is not a regular file";
    if (pFileError && pFileError->m_lOsError > 0)
        return CString(std::strerror(static_cast<int>(pFileError->m_lOsError)));
    if (dynamic_cast<CMemoryException*>(e))
        return "Out of memory";
    return "The data could not be transferred";
}

}  // namespace

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // Views outlive their document only while their windows are being torn
    // down; they must not reach it any more.
    for (CView* pView : m_viewList)
        pView->m_pDocument = nullptr;
    m_viewList.clear();
    // Lets the template drop its pointer to this document, which would otherwise dangle.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    // The full path is stored and the title becomes its last part: "/tmp/plan.dat" gives the title
    // "plan.dat".
    m_strPathName = AfxGetFullPath(lpszPathName);
    SetTitle(FileNameOf(m_strPathName));
    if (bAddToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView)
{
    // A view is listed at most once, so RemoveView's single erase is enough to take it out.
    if (!pView || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const
{
    // A position is the index of the next view plus one, so that null ends
    // the walk.
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    auto nIndex = reinterpret_cast<std::uintptr_t>(rPosition);
    if (nIndex == 0 || nIndex > m_viewList.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    CView* pView = m_viewList[nIndex - 1];
    // With two views the walk starts at 1, returns entry 0 and moves to 2; it then returns entry 1
    // and, as 2 is not below the size, ends with null.
    rPosition = nIndex < m_viewList.size() ? reinterpret_cast<POSITION>(nIndex + 1) : nullptr;
    return pView;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A view's OnUpdate may not change the list, but copy it all the same.
    const std::vector<CView*> views = m_viewList;
    for (CView* pView : views) {
        // The sender is skipped because it started the change; a null sender updates every view.
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::UpdateFrameCounts()
{
    for (CView* pView : m_viewList) {
        if (CFrameWnd* pFrame = pView->GetParentFrame())
            pFrame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    // Without a path the next File Save asks for a name.
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    m_bHoldsContents = true;
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFile file;
    CFileException fileError;
    // A failure here leaves contents and changed flag as they were, which the template relies on
    // to tell an untouched document from a half-loaded one.
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::modeRegularFileOnly, &fileError)) {
        ReportSaveLoadException(lpszPathName, &fileError, FALSE);
        return FALSE;
    }
    DeleteContents();
    m_bHoldsContents = false;
    // Until loading is through the document counts as changed, so that a
    // failure half-way does not pass for a clean document.
    SetModifiedFlag(TRUE);
    try {
        CArchive loadArchive(&file, CArchive::load);
        Serialize(loadArchive);
        loadArchive.Close();
    } catch (CException* e) {
        // The archive was already destroyed when the exception left the try block, so nothing uses
        // the file any more when it is closed.
        file.Close();
        // Drops whatever was loaded before the failure. m_bHoldsContents is still false, so the
        // report does not claim that the document was kept.
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE);
        e->Delete();
        return FALSE;
    }
    file.Close();
    SetModifiedFlag(FALSE);
    m_bHoldsContents = true;
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    CSaveFile file;
    CFileException fileError;
    if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeWrite, &fileError)) {
        ReportSaveLoadException(lpszPathName, &fileError, TRUE);
        return FALSE;
    }
    try {
        CArchive saveArchive(&file, CArchive::store);
        Serialize(saveArchive);
        // Closed inside the try, so that an exception raised on closing is reported as well and
        // Commit is never reached.
        saveArchive.Close();
    } catch (CException* e) {
        file.Close();
        ReportSaveLoadException(lpszPathName, e, TRUE);
        e->Delete();
        return FALSE;
    }
    // Serialize may have caught a failed write itself; the file remembers it
    // and refuses to replace the target.
    if (!file.Commit(&fileError)) {
        ReportSaveLoadException(lpszPathName, &fileError, TRUE);
        return FALSE;
    }
    // Reached only after the commit; any earlier failure leaves the document marked as changed.
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving)
{
    CString text = bSaving ? "Cannot save \"" : "Cannot open \"";
    text += lpszPathName ? lpszPathName : "";
    text += "\": ";
    text += ReasonOf(e);
    text += ".";
    // What was kept is said only where there is something: a save never
    // touches the old file before it replaces it whole, but there may be
    // no old file; an open that failed before emptying the document keeps
    // it, but at start-up there is none yet, and a half-way failure has
    // emptied it.
    std::error_code error;
    // The error_code form reports a failed check as false instead of throwing, and the sentence is
    // then left out.
    if (bSaving && std::filesystem::is_regular_file(lpszPathName ? lpszPathName : "", error))
        text += "\nThe file was not changed.";
    else if (!bSaving && m_bHoldsContents)
        text += "\nThe document was not changed.";
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

void CDocument::OnCloseDocument()
{
    // The document's frames go first; with them its views.
    BOOL bAutoDelete = m_bAutoDelete;
    // Keeps the document from being deleted along with a frame while this method still uses it;
    // the saved setting decides at the end.
    m_bAutoDelete = FALSE;
    // Destroying a frame removes its views from m_viewList, so the frames are gathered from a copy
    // before the first one goes.
    const std::vector<CView*> views = m_viewList;
    std::vector<CFrameWnd*> frames;
    for (CView* pView : views) {
        CFrameWnd* pFrame = pView->GetParentFrame();
        // Several views can share a frame, which must be destroyed only once.
        if (pFrame && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    for (CFrameWnd* pFrame : frames)
        pFrame->DestroyWindow();
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

// TRUE tells the caller that it may discard the contents: nothing had changed, the user declined
// to save, or the save succeeded. Answering Yes and then cancelling the file dialog gives FALSE,
// so the close or open that asked is stopped too.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    if (name.IsEmpty())
        name = "Untitled";
    CString prompt = "Save changes to " + name + "?";
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    case IDNO:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.c_str()); }

// A null or empty path brings up the file dialog; otherwise the file is written without asking.
// FALSE covers both a cancelled dialog and a failed save.
BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        CString strExt;
        CString strFilterName;
        if (m_pDocTemplate) {
            m_pDocTemplate->GetDocString(strExt, CDocTemplate::filterExt);
            m_pDocTemplate->GetDocString(strFilterName, CDocTemplate::filterName);
        }
        CString initialName = m_strTitle;
        // With the extension ".dat" the title "Plan" is offered as "Plan.dat", while "Plan.old"
        // already has a dot and stays as it is.
        if (!strExt.IsEmpty() && initialName.find('.') == std::string::npos)
            initialName += strExt;
        CString filter;
        // The filter is built only when both parts are known: "Plans" and ".dat" give
        // "Plans|*.dat||".
        if (!strFilterName.IsEmpty() && !strExt.IsEmpty())
            filter = strFilterName + "|*" + strExt + "||";
        // The dialog gets its default extension without the leading dot, so ".dat" is passed as
        // "dat".
        CString defExt = strExt.IsEmpty() || strExt[0] != '.' ? strExt : CString(strExt.substr(1));
        CFileDialog dialog(FALSE, defExt.IsEmpty() ? nullptr : defExt.c_str(), initialName,
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.IsEmpty() ? nullptr : filter.c_str(),
                           AfxGetMainWnd());
        if (dialog.DoModal() != IDOK)
            return FALSE;
        newName = dialog.GetPathName();
    }
    // Path and title change only after a successful save; without bReplace the document keeps its
    // old ones even then.
    if (!OnSaveDocument(newName))
        return FALSE;
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

void CDocument::OnFileSave() { DoFileSave(); }

// The null path forces the dialog even when the document already has a file.
void CDocument::OnFileSaveAs() { DoSave(nullptr); }

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The document's own handlers come first; what they leave goes to the template, if there is
    // one.
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate ? m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}
