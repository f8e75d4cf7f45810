#pragma once
// The fixture of the document's tests: the small program of DocTestProgram.h
// driven through the real command route on the offscreen platform, with file
// dialogs and message boxes answered by the tests.

#include "DocTestProgram.h"

#include "tests/support/BmpBuilder.h"
#include "tests/support/QtTestApp.h"

#include "platform/1-core/GlobalMemory.h"
#include "platform/4-dialogs/FileDialog.h"
#include "platform/5-clipboard/OleDataSource.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

inline void Flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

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

class DocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dibtest::TestApplication();
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        AfxSetResourceTable(DocTestResources());
        m_oldBoxSink = SetMessageBoxSink([this](const CMessageBoxRequest& request) {
            m_boxes.push_back(request);
            m_events.push_back("box: " + request.text);
            // Only questions take an answer from the queue.
            if ((request.type & MB_TYPEMASK) == MB_OK)
                return IDOK;
            if (m_boxAnswers.empty())
                return IDCANCEL;
            int nAnswer = m_boxAnswers.front();
            m_boxAnswers.pop_front();
            return nAnswer;
        });
        m_oldFileSink = SetFileDialogSink([this](const CFileDialogRequest& request) -> std::optional<CString> {
            m_fileDialogs.push_back(request);
            m_events.push_back(request.bOpenFileDialog ? "open dialog" : "save dialog");
            if (m_fileAnswers.empty())
                return std::nullopt;
            std::optional<CString> answer = m_fileAnswers.front();
            m_fileAnswers.pop_front();
            return answer;
        });
    }

    void TearDown() override
    {
        StopApp();
        SetMessageBoxSink(m_oldBoxSink);
        SetFileDialogSink(m_oldFileSink);
        AfxSetResourceTable(nullptr);
        AfxSetCommandLine(0, nullptr);
    }

    BOOL StartApp(std::vector<std::string> arguments = {})
    {
        std::vector<char*> argv;
        static char name[] = "doc-test";
        argv.push_back(name);
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        AfxSetCommandLine(static_cast<int>(argv.size()), argv.data());
        m_pApp = std::make_unique<CDocTestApp>();
        m_pApp->InitApplication();
        BOOL bStarted = m_pApp->InitInstance();
        Flush();
        return bStarted;
    }

    void StopApp()
    {
        if (!m_pApp)
            return;
        if (m_pApp->m_pMainWnd)
            m_pApp->m_pMainWnd->DestroyWindow();
        Flush();
        m_pApp->ExitInstance();
        m_pApp.reset();
        Flush();
    }

    CFrameWnd* Frame() const { return m_pApp ? dynamic_cast<CFrameWnd*>(m_pApp->m_pMainWnd) : nullptr; }
    CCorvaneDoc* Doc() const { return Frame() ? dynamic_cast<CCorvaneDoc*>(Frame()->GetActiveDocument()) : nullptr; }
    CDocTestView* View() const { return Frame() ? dynamic_cast<CDocTestView*>(Frame()->GetActiveView()) : nullptr; }

    // Runs a command as its menu item does: the route is asked first, and a
    // disabled command does not run. TRUE when it ran.
    BOOL Run(UINT nID)
    {
        BOOL bRan = Frame()->RunCommandFromUI(nID);
        Flush();
        return bRan;
    }

    CString PathOf(const char* pszName) const { return CString(m_dir.filePath(pszName).toStdString()); }

    CString WriteBmp(const char* pszName, const BmpRecipe& recipe)
    {
        CString path = PathOf(pszName);
        EXPECT_TRUE(WriteFileBytes(path, BuildBmp(recipe)));
        return path;
    }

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
        return Bytes(pDib->m_pBits, pDib->m_pBits + pDib->m_dwImageBytes);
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

    int CountBoxes(const char* pszText) const
    {
        int nCount = 0;
        for (const CMessageBoxRequest& box : m_boxes)
            nCount += box.text == pszText ? 1 : 0;
        return nCount;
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

    QTemporaryDir m_dir;
    std::unique_ptr<CDocTestApp> m_pApp;
    std::vector<CMessageBoxRequest> m_boxes;
    std::deque<int> m_boxAnswers;
    std::vector<CFileDialogRequest> m_fileDialogs;
    std::deque<std::optional<CString>> m_fileAnswers;
    std::vector<CString> m_events;
    MessageBoxSink m_oldBoxSink;
    FileDialogSink m_oldFileSink;
};
