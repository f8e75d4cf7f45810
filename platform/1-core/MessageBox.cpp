/*
 * Both box functions pack their arguments into a request and return whatever the one process-wide
 * sink answers.
 */
#include "platform/1-core/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

int AnswerOnStderr(const CMessageBoxRequest& request)
{
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    // The mask drops the icon bits: 0x0024, yes/no with a question icon, becomes 0x0004 and
    // answers IDYES.
    switch (request.type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

MessageBoxSink& CurrentSink()
{
    static MessageBoxSink sink = AnswerOnStderr;
    return sink;
}

CString& AppName()
{
    static CString name = "Corvane";
    return name;
}

}  // namespace

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    // Calling an empty std::function throws, so the slot must always hold a callable.
    if (!sink)
        sink = AnswerOnStderr;
    return std::exchange(CurrentSink(), std::move(sink));
}

void AfxSetAppName(LPCTSTR lpszAppName) { AppName() = lpszAppName; }

// The pointer refers to the stored name's own buffer, so it may dangle after the next
// AfxSetAppName.
LPCTSTR AfxGetAppName() { return AppName(); }

int MessageBox(HWND, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    return CurrentSink()(CMessageBoxRequest{lpText, lpCaption ? lpCaption : "Error", uType});
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType)
{
    return CurrentSink()(CMessageBoxRequest{lpszText, AfxGetAppName(), nType});
}
