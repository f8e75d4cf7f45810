#pragma once
// The program's one document: the loaded image, the file it came from, and
// the one-level undo buffer that Apply fills and Undo exchanges.

#include "codecs/PictureExtras.h"
#include "codecs/PictureFormat.h"
#include "dib/Dib.h"
#include "platform/1-core/PageWarmUp.h"
#include "platform/6-docview/Document.h"

#include <cstdint>
#include <vector>

class CCmdUI;
class CFile;
class COleDataSource;
class CSaveFile;

class CCorvaneDoc : public CDocument {
    DECLARE_DYNCREATE(CCorvaneDoc)
public:
    CCorvaneDoc();
    ~CCorvaneDoc() override;

    // The hints that views are updated with; a view repaints on any. The
    // bits changed in place (Undo), or a file was opened: its picture or,
    // where the read failed, an empty one.
    static constexpr LPARAM kHintImageChanged = 1;
    static constexpr LPARAM kHintPictureOpened = 2;

    // Storing writes the image, in the format OnSaveDocument chose, while it
    // holds pixels; loading reads nothing, since OnOpenDocument reads the
    // file itself.
    void Serialize(CArchive& ar) override;
    // File New keeps the image, m_strPath and the undo state, and clears only
    // the framework's path name: the question before closing then names the
    // title, and a Yes to it asks for a file name instead of writing one.
    BOOL OnNewDocument() override;
    // The framework's open (recent-file list, command line).
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // The framework's save; refuses an image without pixels, and a format
    // that cannot hold what the picture has. The document's own file is
    // written in its own format, any other in the format its name names.
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    // The one place where the document's file is named, whichever way it
    // came (File>Open, the command line, the recent-file list, Save As, or
    // the framework's save under a name it asked for): the framework's path
    // name, which its question before closing names and its save writes,
    // and m_strPath, which File>Save writes, are set together, so that a Yes
    // to that question can never write this picture over an earlier file.
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;

    // Copies the bits into the undo buffer before an effect changes them,
    // allocating the buffer first where the open could not. False, with the
    // buffer and the undo state as they were, when there is no memory for it.
    bool SaveUndoSnapshot();
    // A new data source holding the image as one CF_DIB block, or null when
    // there is nothing to copy. The caller takes it over.
    COleDataSource* CreateClipboardSource();

    // Exchanges the image's bits with the undo buffer.
    void SwapUndo();

    // True when there is an image with a header block: neither before the
    // first open nor after a read that failed, which leaves it empty.
    bool HoldsPixels() const;

    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* pCmdUI);
    void OnEditCopy();
    void OnUpdateEditCopy(CCmdUI* pCmdUI);

    // The image, owned; null until the first open, a new object at every open.
    CDibSkin* m_pDib;
    // The file the image came from, and the one File>Save writes; the same
    // as the framework's path name, which only File New clears.
    CString m_strPath;
    // The file name of the last File>Open, or of the last Save As that wrote
    // its file; the next Save As offers it.
    CString m_strFileName;
    // The undo buffer, a fixed global block of m_nImageBytes bytes, owned;
    // null when the open could not allocate it.
    BYTE* m_pUndoBits;
    // The image's bit count taken at the last open.
    DWORD m_nImageBytes;
    BOOL m_bUndoAvailable;
    // The format of the document's file, told by its content when it was
    // opened, or the one it was last saved in under a new name.
    PictureFormat m_eFormat;
    // What the file held beside the pixels (EXIF marked upright, ICC
    // profile, a PNG's alpha, a JPEG's quality), written with the picture.
    // Empty for a BMP file. Apply and Undo change only the pixels.
    CPictureExtras m_extras;

private:
    // Brings the undo buffer's pages in after an open, so that the first
    // Apply's snapshot copies at the speed of the later ones; it is stopped
    // before the buffer is freed.
    CPageWarmUp m_undoWarmUp;

    // Replaces the image and the undo buffer with those of the file at the
    // path; a file that cannot be read leaves an empty image. A FIFO, a
    // socket or a device is refused with the framework's message, and
    // nothing changes: false.
    bool LoadFile(const CString& strPath);
    // True when the image has bits and a header block that a clipboard block
    // can be made of.
    bool HoldsSomethingToCopy() const;
    // True when there is something to save; otherwise says so.
    bool CheckSomethingToSave() const;
    // Reads a PNG, JPEG or TIFF file, upright, into the image and m_extras; a file
    // that cannot be read says why and leaves an empty image.
    void ReadCodecFile(CFile& file, PictureFormat format, std::uint64_t nFileBytes, const CString& strPath);
    // The format that a save to the path writes: the document's own for its
    // own file, otherwise the one the name's extension names, BMP for any
    // other name (as every save wrote before).
    PictureFormat FormatToWrite(const CString& strPath) const;
    // Makes ready what a save in the format writes, before any file is
    // touched: for PNG, JPEG and TIFF the whole file, into m_encoded. False after
    // saying why (a format that cannot hold the picture's transparency, an
    // encoder's refusal): nothing is to be written then.
    bool PrepareWrite(PictureFormat format, const CString& strPath);
    // Writes what PrepareWrite made ready (a BMP through CDib::Write); false
    // after saying why.
    bool WritePicture(CFile& file);
    // The quality a JPEG is written at: the file's own as its tables tell
    // it, else the default.
    int JpegQualityToWrite() const;
    // Prepares the writing of the path. A FIFO, a socket or a device is
    // refused with the framework's message: false, and nothing is written.
    bool OpenImageFile(CSaveFile& file, const CString& strPath);
    // Writes the image through the file that OpenImageFile prepared, a
    // temporary file renamed over the target only when every byte is
    // written; true when the file was replaced.
    bool WriteImageFile(CSaveFile& file);

    // What the save under way writes: its format, and for PNG, JPEG and TIFF
    // the    // file's bytes, made before the file was opened.
    PictureFormat m_eWriteFormat;
    std::vector<std::uint8_t> m_encoded;

    DECLARE_MESSAGE_MAP()
};
