#pragma once
// The fixture of the document's tests: the small program of DocTestProgram.h
// driven through the real command route on the offscreen platform, with file
// dialogs and message boxes answered by the tests.

#include "DocTestProgram.h"

#include "tests/support/BmpBuilder.h"
#include "tests/support/DibImage.h"
#include "tests/support/DiskLimits.h"
#include "tests/support/DrivenProgram.h"

#include "platform/1-core/GlobalMemory.h"
#include "platform/5-clipboard/OleDataSource.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The clipboard's picture as a packed DIB: the BMP file it offers without
// its 14-byte file header.
inline Bytes ClipboardBlock()
{
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    if (!pData || !pData->hasFormat("image/bmp"))
        return {};
    const QByteArray bmp = pData->data("image/bmp");
    if (bmp.size() < 14)
        return {};
    return Bytes(bmp.begin() + 14, bmp.end());
}

// Only questions take an answer from the queue; one that finds it empty is
// cancelled.
class DocTest : public CDrivenProgramTest<CDocTestApp, CFrameWnd, CCorvaneDoc, CDocTestView> {
protected:
    DocTest() : CDrivenProgramTest("doc-test", CBoxAnswering{false, IDCANCEL}) {}

    void SetUp() override
    {
        CDrivenProgramTest::SetUp();
        AfxSetResourceTable(DocTestResources());
    }

    CString WriteBmp(const char* pszName, const BmpRecipe& recipe) { return WriteFile(pszName, BuildBmp(recipe)); }

    // File>Open with the dialog answered.
    void OpenThroughDialog(const CString& path)
    {
        m_fileAnswers.push_back(path);
        ASSERT_TRUE(Run(ID_FILE_OPEN));
    }

    Bytes Bits() const
    {
        const CDib* pDib = Doc()->m_pDib;
        if (!pDib || !pDib->m_pBits)
            return {};
        return BitsOf(*pDib);
    }

    // What the Apply command does to the document: a snapshot, a change to
    // every byte of the bits, and the modified flag.
    Bytes Apply(BYTE nChange)
    {
        Doc()->SaveUndoSnapshot();
        CDib* pDib = Doc()->m_pDib;
        for (DWORD i = 0; i < pDib->m_dwImageBytes; ++i)
            pDib->m_pBits[i] = static_cast<BYTE>(pDib->m_pBits[i] ^ nChange);
        Doc()->SetModifiedFlag();
        return Bits();
    }

    // The bits that a BMP file written by the document holds, behind its
    // plain header and colour table.
    static Bytes FileBits(const CString& path)
    {
        Bytes bytes = ReadFileBytes(path);
        if (bytes.size() < 14)
            return {};
        DWORD nOffBits = 0;
        std::memcpy(&nOffBits, &bytes[10], 4);
        if (nOffBits > bytes.size())
            return {};
        return Bytes(bytes.begin() + nOffBits, bytes.end());
    }

    // Closing asks whether to save: File>Exit, answered Cancel, leaves the
    // frame open after the framework's prompt.
    bool ClosingAsks()
    {
        const std::size_t nBefore = m_boxes.size();
        m_boxAnswers = {IDCANCEL};
        Run(ID_APP_EXIT);
        m_boxAnswers.clear();
        bool bAsked = false;
        for (std::size_t i = nBefore; i < m_boxes.size(); ++i)
            bAsked = bAsked || (m_boxes[i].type & MB_TYPEMASK) == MB_YESNOCANCEL;
        return bAsked && Frame() != nullptr;
    }
};
