// Fuzz target for the Controls dialog's data exchange: the input, cut at its
// first two line feeds, is typed into the detail, smoothness and centre
// weight edits of the real dialog on the offscreen platform, and the dialog's
// own OnOK runs UpdateData(TRUE). Whatever the texts, the dialog either stays
// open with a message, or ends with values inside the ranges that Apply
// stores. Built for libFuzzer with clang (see CMakeLists.txt in this folder),
// or with CorpusDriver.cpp as a plain program that runs a corpus once.

#include "FuzzInput.h"
#include "app/ControlsDialog.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"

#include "platform/3-window/private/WndQt.h"

#include <QApplication>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Long texts find nothing that shorter ones do not.
constexpr std::size_t kLongestText = 64;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "corvane-fuzz-controls";
    static char* argv[] = {name, nullptr};
    static QApplication* pApp = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* pApplication = new QApplication(argc, argv);
        AfxSetResourceTable(GetCorvaneResources());
        return pApplication;
    }();
    return *pApp;
}

// The dialog with its OnOK reachable, as the Enter key reaches it.
class CTypedControls : public CControlsDialog {
public:
    void PressOk() { OnOK(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    SilenceMessageBoxes();
    Application();

    std::string texts[3];
    std::size_t field = 0;
    for (std::size_t i = 0; i < nSize && field < 3; ++i) {
        if (pData[i] == '\n')
            ++field;
        else if (texts[field].size() < kLongestText)
            texts[field].push_back(static_cast<char>(pData[i]));
    }

    CTypedControls dialog;
    dialog.m_nDetailVariation = 5;
    dialog.m_nSmoothness = 2;
    dialog.m_nCenterWeightPercent = 40;
    QTimer::singleShot(0, [&] {
        dialog.SetDlgItemText(IDC_DETAIL_VARIATION, texts[0].c_str());
        dialog.SetDlgItemText(IDC_SMOOTHNESS, texts[1].c_str());
        dialog.SetDlgItemText(IDC_CENTER_WEIGHT, texts[2].c_str());
        dialog.PressOk();
        // A text that fails its check keeps the dialog open after the
        // message, as Cancel would leave it.
        if (AfxGetWidget(&dialog))
            dialog.EndDialog(IDCANCEL);
    });
    const int nResult = dialog.DoModal();
    if (nResult == IDOK &&
        (dialog.m_nDetailVariation < 1 || dialog.m_nDetailVariation > 20 || dialog.m_nSmoothness < 0 ||
         dialog.m_nSmoothness > 9 || dialog.m_nCenterWeightPercent < 1 || dialog.m_nCenterWeightPercent > 100))
        std::abort();  // values that Apply would store outside their ranges
    if (nResult != IDOK && nResult != IDCANCEL)
        std::abort();  // the dialog ended some other way
    // The dialog's widgets go once the toolkit gets to them, as they do when
    // the program's own loop resumes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
