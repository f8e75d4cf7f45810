// Fuzz target for Edit>Copy: whatever the reader loads from the input goes
// through the document's clipboard copy (its CF_DIB block) and the data
// source, and is read back as the image/bmp file that a pasting program
// gets, which the reader then opens again as such a program would. The block
// and the file must have exactly the lengths their headers give, and nothing
// may read or write outside a block. The image/png form is asked for too,
// which waits for the worker that makes it, so that no worker is left
// running on the input once the next one comes or the fuzzer exits. Built
// for libFuzzer with clang (see CMakeLists.txt in this folder), or with
// CorpusDriver.cpp as a plain program that runs a corpus once.

#include "FuzzInput.h"
#include "dib/Dib.h"
#include "doc/CorvaneDoc.h"
#include "platform/1-core/GlobalMemory.h"
#include "platform/2-gdi/MemoryDC.h"
#include "platform/5-clipboard/DibClipboardFormat.h"
#include "platform/5-clipboard/OleDataSource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Blocks larger than this take long enough per input to slow the fuzzer
// down, and show the same faults as the smaller ones. The pixels are bounded
// too, to what 24-bit bits of that size hold: 4 MB of 1-bit bits are 32
// million pixels, whose PNG takes the sanitized writer minutes.
constexpr DWORD kLargestBits = 4u << 20;
constexpr std::uint64_t kLargestPixels = kLargestBits / 3;

QGuiApplication& Application()
{
    static int argc = 1;
    static char name[] = "corvane-fuzz-clipboard";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* pApp = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *pApp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    SilenceMessageBoxes();
    Application();

    CMemoryInputFile input(pData, nSize);
    auto pDib = std::make_unique<CDibSkin>();
    if (!pDib->Read(&input) || pDib->m_dwImageBytes > kLargestBits || pDib->m_dwHeaderBytes > kLargestBits)
        return 0;
    const CSize size = pDib->GetSizeInPixels();
    if (static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cx))) *
            static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cy))) >
        kLargestPixels)
        return 0;
    CCorvaneDoc doc;
    doc.m_pDib = pDib.release();
    COleDataSource* pSource = doc.CreateClipboardSource();
    if (!pSource)
        return 0;
    const HGLOBAL hBlock = pSource->GetCachedData(CF_DIB);
    const std::size_t nBlock = GlobalSize(hBlock);
    if (!hBlock || nBlock != GetDibHeaderBytesToWrite(*doc.m_pDib) + doc.m_pDib->m_dwImageBytes)
        std::abort();  // a block of another length than its header and bits
    pSource->SetClipboard();

    const QMimeData* pPasted = QGuiApplication::clipboard()->mimeData();
    const QByteArray file = pPasted ? pPasted->data("image/bmp") : QByteArray();
    if (static_cast<std::size_t>(file.size()) != sizeof(BITMAPFILEHEADER) + nBlock)
        std::abort();  // the pasted file is not the block behind a file header
    BITMAPFILEHEADER fileHeader;
    std::memcpy(&fileHeader, file.constData(), sizeof fileHeader);
    if (fileHeader.bfOffBits > static_cast<std::size_t>(file.size()) || fileHeader.bfSize != file.size())
        std::abort();  // a file header that points outside the file

    // The pasting program's view: the file opens and draws, or is refused.
    CMemoryInputFile pasted(reinterpret_cast<const std::uint8_t*>(file.constData()),
                            static_cast<std::size_t>(file.size()));
    CDibSkin again;
    if (again.Read(&pasted)) {
        CMemoryDC dc(24, 20);
        again.Draw(&dc, CPoint(0, 0), again.GetSizeInPixels());
    }
    // What Qt decodes of the file, the PNG writer encodes; a form it cannot
    // decode gives an empty PNG.
    const QByteArray png = pPasted ? pPasted->data("image/png") : QByteArray();
    if (!png.isEmpty() && !png.startsWith("\x89PNG\r\n\x1a\n"))
        std::abort();  // a PNG form that is no PNG file
    QGuiApplication::clipboard()->clear();
    return 0;
}
