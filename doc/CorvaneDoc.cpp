#include "doc/CorvaneDoc.h"

#include "platform/1-core/GlobalMemory.h"
#include "platform/1-core/MessageBox.h"
#include "platform/4-dialogs/FileDialog.h"
#include "platform/5-clipboard/OleDataSource.h"
#include "platform/6-docview/SaveFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

IMPLEMENT_DYNCREATE(CCorvaneDoc, CDocument)

BEGIN_MESSAGE_MAP(CCorvaneDoc, CDocument)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
    ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
END_MESSAGE_MAP()

namespace {

BYTE* AllocateFixedBlock(DWORD nBytes) { return reinterpret_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, nBytes)); }

void FreeFixedBlock(BYTE* pBlock)
{
    if (pBlock)
        GlobalFree(reinterpret_cast<HGLOBAL>(pBlock));
}

void CopyBytes(BYTE* pTarget, const BYTE* pSource, DWORD nBytes)
{
    if (nBytes > 0 && pTarget && pSource)
        std::memcpy(pTarget, pSource, nBytes);
}

}  // namespace

CCorvaneDoc::CCorvaneDoc() : m_pDib(nullptr), m_pUndoBits(nullptr), m_nImageBytes(0), m_bUndoAvailable(FALSE) {}

CCorvaneDoc::~CCorvaneDoc()
{
    m_undoWarmUp.Stop();
    if (m_pDib) {
        delete m_pDib;
        m_pDib = nullptr;
    }
    if (m_pUndoBits) {
        FreeFixedBlock(m_pUndoBits);
        m_pUndoBits = nullptr;
    }
}

bool CCorvaneDoc::HoldsPixels() const { return m_pDib && m_pDib->m_pInfoHeader; }

bool CCorvaneDoc::LoadFile(const CString& strPath)
{
    // A FIFO would hold the window until some other program wrote to it, and
    // no special file holds a picture to keep; it is refused before anything
    // changes. A file that cannot be opened for another reason is handed on
    // all the same: Read then fails with its own message and leaves the
    // image empty.
    CFile file;
    CFileException error;
    if (!file.Open(strPath, CFile::modeRead | CFile::modeRegularFileOnly, &error) &&
        error.m_cause == CFileException::notRegularFile) {
        ReportSaveLoadException(strPath, &error, FALSE);
        return false;
    }
    m_undoWarmUp.Stop();
    if (m_pUndoBits) {
        FreeFixedBlock(m_pUndoBits);
        m_pUndoBits = nullptr;
    }
    delete m_pDib;
    m_pDib = nullptr;
    m_pDib = new CDibSkin;
    m_pDib->Read(&file);
    file.Close();
    m_nImageBytes = m_pDib->m_dwImageBytes;
    m_pUndoBits = AllocateFixedBlock(m_nImageBytes);
    m_undoWarmUp.Start(m_pUndoBits, m_nImageBytes);
    m_bUndoAvailable = FALSE;
    return true;
}

bool CCorvaneDoc::CheckSomethingToSave() const
{
    if (m_strPath.IsEmpty() || !HoldsPixels()) {
        MessageBox(nullptr, "There is no file to save", "File Save Error", MB_OK);
        return false;
    }
    return true;
}

bool CCorvaneDoc::OpenImageFile(CSaveFile& file, const CString& strPath)
{
    // A file that cannot be created is handed to Write all the same, which
    // then reports its "Write error". A special file is refused instead: the
    // document's bytes would be gone into it, and a FIFO would hold the
    // window until some other program read from it.
    CFileException error;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite, &error) &&
        error.m_cause == CFileException::notRegularFile) {
        ReportSaveLoadException(strPath, &error, TRUE);
        return false;
    }
    return true;
}

bool CCorvaneDoc::WriteImageFile(CSaveFile& file)
{
    CFileException error;
    if (!m_pDib->Write(&file)) {
        // Write has said why; closing throws the temporary file away.
        file.Close();
        return false;
    }
    if (!file.Commit(&error)) {
        // Every write went through, but the last flush or the rename did
        // not: the old file is still there, and the user must hear of it.
        ReportDibWriteFailure(error.m_cause);
        return false;
    }
    return true;
}

void CCorvaneDoc::OnFileOpen()
{
    auto* pDialog = new CFileDialog(TRUE, "*.bmp", "*.bmp", 0, "BMP Files (*.bmp)|*.bmp||", nullptr);
    const int nResult = pDialog->DoModal();
    CString strPathName;
    CString strFileName;
    if (nResult != IDCANCEL) {
        strPathName = pDialog->GetPathName();
        strFileName = pDialog->GetFileName();
    }
    delete pDialog;
    if (nResult == IDCANCEL)
        return;

    // Loading drops the image on screen; a change not yet saved is offered
    // for saving first, as before every other open.
    if (!SaveModified())
        return;

    if (!LoadFile(strPathName))
        return;
    m_strFileName = strFileName;
    // Also the framework's path, its title and the recent-file list: left on
    // the file opened before, the question before closing would name that
    // file, and a Yes to it write this picture over it.
    SetPathName(strPathName);
    UpdateAllViews(nullptr, kHintPictureOpened, nullptr);
    SetModifiedFlag(FALSE);
}

BOOL CCorvaneDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    // The caller's string may be one the document is about to replace.
    const CString strPath = lpszPathName ? lpszPathName : "";
    if (!CDocument::OnOpenDocument(strPath) || !LoadFile(strPath))
        return FALSE;
    // The framework names the file once more when this returns, and adds it
    // to the recent-file list then.
    SetPathName(strPath, FALSE);
    UpdateAllViews(nullptr, kHintPictureOpened, nullptr);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CCorvaneDoc::OnFileSave()
{
    if (!CheckSomethingToSave())
        return;
    // Only a file written completely makes the document clean again.
    CSaveFile file;
    if (OpenImageFile(file, m_strPath) && WriteImageFile(file))
        SetModifiedFlag(FALSE);
}

void CCorvaneDoc::OnFileSaveAs()
{
    if (!CheckSomethingToSave())
        return;
    auto* pDialog =
        new CFileDialog(FALSE, "bmp", m_strFileName, OFN_OVERWRITEPROMPT, "BMP File (*.bmp)|*.bmp||", nullptr);
    const int nResult = pDialog->DoModal();
    CString strPathName;
    if (nResult != IDCANCEL)
        strPathName = pDialog->GetPathName();
    delete pDialog;
    if (nResult == IDCANCEL)
        return;

    // A refused target is no new name for the document. Only a file written
    // completely becomes the document's own; until then every save, and the
    // prompt before closing, still mean the old file.
    CSaveFile file;
    if (!OpenImageFile(file, strPathName) || !WriteImageFile(file))
        return;
    m_strFileName = CString(std::filesystem::path(strPathName.c_str()).filename().string());
    SetPathName(strPathName);
    SetModifiedFlag(FALSE);
}

void CCorvaneDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring() && HoldsPixels()) {
        ar.Flush();
        m_pDib->Write(ar.GetFile());
    }
}

BOOL CCorvaneDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (!HoldsPixels()) {
        MessageBox(nullptr, "There is no file to save", "File Save Error", MB_OK);
        return FALSE;
    }
    return CDocument::OnSaveDocument(lpszPathName);
}

BOOL CCorvaneDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

void CCorvaneDoc::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    CDocument::SetPathName(lpszPathName, bAddToMRU);
    // The framework's absolute form, so that a later change of the working
    // folder cannot send File>Save elsewhere.
    m_strPath = GetPathName();
}

bool CCorvaneDoc::SaveUndoSnapshot()
{
    // Without a buffer Undo could not give the picture back, and Apply would
    // lose it; it is allocated now, or the snapshot fails.
    if (!m_pUndoBits)
        m_pUndoBits = AllocateFixedBlock(m_nImageBytes);
    if (!m_pUndoBits)
        return false;
    if (m_pDib)
        CopyBytes(m_pUndoBits, m_pDib->m_pBits, m_nImageBytes);
    m_bUndoAvailable = TRUE;
    return true;
}

void CCorvaneDoc::SwapUndo()
{
    if (!m_pUndoBits || !m_pDib || !m_pDib->m_pBits)
        return;
    // The two blocks trade their bytes in place, a piece at a time, so that
    // Undo needs no third image-sized block and cannot fail for want of one.
    BYTE piece[64 * 1024];
    for (DWORD nDone = 0; nDone < m_nImageBytes;) {
        const DWORD nBytes = std::min<DWORD>(sizeof piece, m_nImageBytes - nDone);
        std::memcpy(piece, m_pDib->m_pBits + nDone, nBytes);
        std::memcpy(m_pDib->m_pBits + nDone, m_pUndoBits + nDone, nBytes);
        std::memcpy(m_pUndoBits + nDone, piece, nBytes);
        nDone += nBytes;
    }
}

void CCorvaneDoc::OnEditUndo()
{
    SwapUndo();
    UpdateAllViews(nullptr, kHintImageChanged, nullptr);
    // The image on screen now differs from what was last saved: after Apply
    // and Save, the picture before the effect may exist nowhere else.
    SetModifiedFlag(TRUE);
}

void CCorvaneDoc::OnUpdateEditUndo(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bUndoAvailable); }

bool CCorvaneDoc::HoldsSomethingToCopy() const
{
    if (!m_pDib || static_cast<LONG>(m_pDib->m_dwImageBytes) <= 0 || !m_pDib->m_pInfoHeader || !m_pDib->m_pBits)
        return false;
    // Read keeps the colour table inside the header block; never copy from
    // beyond its end.
    return GetDibHeaderBytesToWrite(*m_pDib) <= m_pDib->m_dwHeaderBytes;
}

COleDataSource* CCorvaneDoc::CreateClipboardSource()
{
    if (!HoldsSomethingToCopy())
        return nullptr;
    const std::uint64_t nHeaderBytes = GetDibHeaderBytesToWrite(*m_pDib);
    const std::uint64_t nBitsBytes = m_pDib->m_dwImageBytes;

    auto* pSource = new COleDataSource;
    HGLOBAL hBlock = GlobalAlloc(GMEM_DDESHARE, nHeaderBytes + nBitsBytes);
    auto* pBlock = static_cast<BYTE*>(GlobalLock(hBlock));
    if (!pBlock) {
        if (hBlock)
            GlobalFree(hBlock);
        delete pSource;
        return nullptr;
    }
    std::memcpy(pBlock, m_pDib->m_pInfoHeader, nHeaderBytes);
    std::memcpy(pBlock + nHeaderBytes, m_pDib->m_pBits, nBitsBytes);
    GlobalUnlock(hBlock);
    pSource->CacheGlobalData(CF_DIB, hBlock, nullptr);
    return pSource;
}

void CCorvaneDoc::OnEditCopy()
{
    if (COleDataSource* pSource = CreateClipboardSource()) {
        pSource->SetClipboard();
        return;
    }
    // An image that has something to copy lacked the memory for its block;
    // the clipboard keeps what it held.
    if (HoldsSomethingToCopy())
        MessageBox(nullptr, "There is not enough memory to copy the image.", "Error", MB_OK);
}

void CCorvaneDoc::OnUpdateEditCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pDib != nullptr); }
