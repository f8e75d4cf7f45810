#pragma once
// The document: the data of one file, its path name and title, and the
// modified flag. The framework opens and saves it through the virtual
// operations below; the program's document overrides them and Serialize.

#include "platform/1-core/File.h"
#include "platform/3-window/CmdTarget.h"

#include <vector>

class CDocTemplate;
class CFrameWnd;
class CView;

// Iterates the views of a document: GetFirstViewPosition, then GetNextView
// until the position is null.
struct CPositionTag;
using POSITION = CPositionTag*;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Records the path the document was opened from or saved to, takes the
    // title from its file name and, with bAddToMRU, adds it to the
    // application's recent-file list.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified != FALSE; }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    // Calls OnUpdate of every view except pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

    // Empties the document's data before a new or opened one replaces it.
    virtual void DeleteContents();
    // File New: DeleteContents, no path name, not modified.
    virtual BOOL OnNewDocument();
    // Opens the file for reading (the framework's message and FALSE when it
    // cannot), DeleteContents, Serialize with a loading archive, closes the
    // file and clears the modified flag.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    // Writes a temporary file beside the target through Serialize with a
    // storing archive and renames it over the target only when everything
    // was written; any failure leaves the old file as it was, shows the
    // framework's message and returns FALSE. Clears the modified flag on
    // success.
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    // Closes the document's frames and, unless the template keeps it,
    // deletes the document.
    virtual void OnCloseDocument();

    // The save-changes prompt when the document is modified: Yes saves (and
    // FALSE when that fails), No goes on, Cancel returns FALSE.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Saves to lpszPathName, or asks for a name in a save dialog when it is
    // null; with bReplace the document takes the new name.
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    // Saves to the path name, or asks for one when there is none.
    virtual BOOL DoFileSave();

    // File>Save and File>Save As of the framework, for documents that do not
    // handle them themselves.
    void OnFileSave();
    void OnFileSaveAs();

    // Commands go to the document's own map, then to its template.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Deleted by the framework when its last frame closes.
    BOOL m_bAutoDelete = TRUE;

protected:
    // Tells the frames of the views that the title changed.
    virtual void UpdateFrameCounts();
    // Shows the framework's message for a failed open or save.
    virtual void ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving);

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;
    // True while the document holds what File New or the last open gave
    // it; false before the first and after an open emptied it half-way.
    bool m_bHoldsContents = false;

    friend class CDocTemplate;

    DECLARE_MESSAGE_MAP()
};
