#include "doc/CorvaneDoc.h"

#include "doc/DocMessages.h"

#include "codecs/FileByteSource.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFile.h"
#include "platform/1-core/GlobalMemory.h"
#include "platform/1-core/MessageBox.h"
#include "platform/1-core/PeekedFile.h"
#include "platform/4-dialogs/FileDialog.h"
#include "platform/5-clipboard/OleDataSource.h"
#include "platform/6-docview/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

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

// The largest piece handed to one CFile call, whose counts are 32 bits.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// The format a file's content shows; nothing for a file that starts no known
// one, or whose first bytes cannot be read (the BMP reader then says why).
// The bytes are handed out again to the reader that follows.
std::optional<PictureFormat> PeekFormat(CPeekedFile& file)
{
    try {
        file.Peek(kFormatSignatureBytes);
    } catch (CFileException* pException) {
        pException->Delete();
        return std::nullopt;
    }
    return FormatOfContent(file.GetPeeked().data(), file.GetPeeked().size());
}

}  // namespace

CCorvaneDoc::CCorvaneDoc()
    : m_pDib(nullptr), m_pUndoBits(nullptr), m_nImageBytes(0), m_bUndoAvailable(FALSE), m_eFormat(PictureFormat::Bmp),
      m_eWriteFormat(PictureFormat::Bmp)
{
}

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
    CPeekedFile file;
    CFileException error;
    const bool bOpened = file.Open(strPath, CFile::modeRead | CFile::modeRegularFileOnly, &error);
    if (!bOpened && error.m_cause == CFileException::notRegularFile) {
        ReportSaveLoadException(strPath, &error, FALSE);
        return false;
    }
    // A file that is neither PNG, JPEG nor TIFF goes to the BMP reader, which says
    // why it is not a BMP image either, as it always has.
    const PictureFormat format = bOpened ? PeekFormat(file).value_or(PictureFormat::Bmp) : PictureFormat::Bmp;
    m_undoWarmUp.Stop();
    if (m_pUndoBits) {
        FreeFixedBlock(m_pUndoBits);
        m_pUndoBits = nullptr;
    }
    delete m_pDib;
    m_pDib = nullptr;
    m_pDib = new CDibSkin;
    m_extras = CPictureExtras();
    if (IsPictureFileFormat(format)) {
        m_eFormat = format;
        ReadCodecFile(file, format, file.GetRegularLength(), strPath);
    } else {
        m_eFormat = PictureFormat::Bmp;
        m_pDib->Read(&file);
    }
    file.Close();
    m_nImageBytes = m_pDib->m_dwImageBytes;
    m_pUndoBits = AllocateFixedBlock(m_nImageBytes);
    m_undoWarmUp.Start(m_pUndoBits, m_nImageBytes);
    m_bUndoAvailable = FALSE;
    return true;
}

void CCorvaneDoc::ReadCodecFile(CFile& file, PictureFormat format, std::uint64_t nFileBytes, const CString& strPath)
{
    // The bounds that corvane-apply reads with: never a picture far larger
    // than the file's bytes can hold. The window program always keeps them;
    // only corvane-apply --no-size-limits lifts them.
    CDecodeLimits limits;
    limits.nInputBytes = nFileBytes;
    limits.bBounded = true;
    CFileByteSource source(file);
    const CCodecOutcome outcome = DecodePictureFile(format, source, limits, *m_pDib, m_extras);
    if (outcome.Succeeded())
        return;
    AfxMessageBox(OpenFailureMessage(strPath.c_str(), format, outcome).c_str(), MB_OK | MB_ICONERROR);
}

PictureFormat CCorvaneDoc::FormatToWrite(const CString& strPath) const
{
    if (!m_strPath.IsEmpty() && AfxGetFullPath(strPath) == m_strPath)
        return m_eFormat;
    // BMP, PNG, JPEG and TIFF by their names; a name the program does not
    // know gets a BMP file, as every save wrote before.
    const std::optional<PictureFormat> format = FormatOfExtension(strPath.c_str());
    return format && IsPictureFileFormat(*format) ? *format : PictureFormat::Bmp;
}

int CCorvaneDoc::JpegQualityToWrite() const
{
    return m_extras.nJpegQuality >= 1 && m_extras.nJpegQuality <= 100 ? m_extras.nJpegQuality : kDefaultJpegQuality;
}

bool CCorvaneDoc::PrepareWrite(PictureFormat format, const CString& strPath)
{
    m_eWriteFormat = format;
    m_encoded.clear();
    auto refuse = [&](const std::string& text) {
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
        return false;
    };
    if (const CCodecOutcome refusal = RefusalOfFormatFor(format, m_extras); !refusal.Succeeded())
        return refuse(SaveFailureMessage(strPath.c_str(), format, refusal));
    if (!IsPictureFileFormat(format))
        return true;
    CCodecOutcome outcome;
    try {
        outcome = EncodePictureFile(format, *m_pDib, m_extras, JpegQualityToWrite(), m_encoded);
    } catch (const std::bad_alloc&) {
        m_encoded = std::vector<std::uint8_t>();
        return refuse(SaveWithoutMemoryMessage(strPath.c_str(), format));
    }
    if (!outcome.Succeeded()) {
        m_encoded = std::vector<std::uint8_t>();
        return refuse(SaveFailureMessage(strPath.c_str(), format, outcome));
    }
    return true;
}

bool CCorvaneDoc::WritePicture(CFile& file)
{
    if (!IsPictureFileFormat(m_eWriteFormat))
        return m_pDib->Write(&file);
    // Failed writes are told in the words the BMP writer uses for them.
    bool bWritten = true;
    try {
        for (std::size_t nDone = 0; nDone < m_encoded.size();) {
            const std::size_t nPiece = std::min(m_encoded.size() - nDone, kLargestPiece);
            file.Write(m_encoded.data() + nDone, static_cast<UINT>(nPiece));
            nDone += nPiece;
        }
    } catch (CFileException* pException) {
        const int nCause = pException->m_cause;
        pException->Delete();
        ReportDibWriteFailure(nCause);
        bWritten = false;
    }
    m_encoded = std::vector<std::uint8_t>();
    return bWritten;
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
    if (!WritePicture(file)) {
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
    auto* pDialog = new CFileDialog(TRUE, "*.bmp", "*.bmp", 0,
                                    "BMP Files (*.bmp)|*.bmp|All Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff)|"
                                    "*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff||",
                                    nullptr);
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
    const bool bWritten = PrepareWrite(m_eFormat, m_strPath) && OpenImageFile(file, m_strPath) && WriteImageFile(file);
    // A refused target leaves the encoded file unwritten; it is not kept.
    m_encoded = std::vector<std::uint8_t>();
    if (bWritten)
        SetModifiedFlag(FALSE);
}

void CCorvaneDoc::OnFileSaveAs()
{
    if (!CheckSomethingToSave())
        return;
    auto* pDialog =
        new CFileDialog(FALSE, "bmp", m_strFileName, OFN_OVERWRITEPROMPT,
                        "BMP File (*.bmp)|*.bmp|PNG File (*.png)|*.png|JPEG File (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                        "TIFF File (*.tif;*.tiff)|*.tif;*.tiff||",
                        nullptr);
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
    const PictureFormat format = FormatToWrite(strPathName);
    CSaveFile file;
    const bool bWritten = PrepareWrite(format, strPathName) && OpenImageFile(file, strPathName) && WriteImageFile(file);
    m_encoded = std::vector<std::uint8_t>();
    if (!bWritten)
        return;
    m_eFormat = format;
    m_strFileName = CString(std::filesystem::path(strPathName.c_str()).filename().string());
    SetPathName(strPathName);
    SetModifiedFlag(FALSE);
}

void CCorvaneDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring() && HoldsPixels()) {
        ar.Flush();
        WritePicture(*ar.GetFile());
    }
}

BOOL CCorvaneDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (!HoldsPixels()) {
        MessageBox(nullptr, "There is no file to save", "File Save Error", MB_OK);
        return FALSE;
    }
    const CString strPath = lpszPathName ? lpszPathName : "";
    const PictureFormat format = FormatToWrite(strPath);
    if (!PrepareWrite(format, strPath))
        return FALSE;
    if (!CDocument::OnSaveDocument(strPath)) {
        m_encoded = std::vector<std::uint8_t>();
        return FALSE;
    }
    // The framework names the saved file the document's own next.
    m_eFormat = format;
    return TRUE;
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
