#pragma once
// The real application driven from its own idle time, for the programs of
// this folder: at each idle moment, once the repaints that the last step
// caused have run, the next step runs, until the run finishes or fails.

#include "app/CorvaneApp.h"
#include "doc/CorvaneDoc.h"
#include "platform/1-core/MessageBox.h"
#include "platform/6-docview/FrameWnd.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

class CDrivenApp : public CCorvaneApp {
public:
    // strProgram starts every complaint on standard error.
    explicit CDrivenApp(std::string strProgram) : m_strProgram(std::move(strProgram)) {}

    BOOL OnIdle(LONG lCount) override
    {
        CCorvaneApp::OnIdle(lCount);
        if (lCount > 0 || m_bDone)
            return FALSE;
        Step();
        // The loop sleeps until an event comes; this one brings it back to
        // the next step once the repaints have run.
        if (!m_bDone && m_pMainWnd)
            m_pMainWnd->PostMessage(WM_NULL);
        return FALSE;
    }

    bool Failed() const { return m_bFailed; }

protected:
    virtual void Step() = 0;

    CFrameWnd* Frame() const { return dynamic_cast<CFrameWnd*>(m_pMainWnd); }
    CCorvaneDoc* Doc() const { return Frame() ? dynamic_cast<CCorvaneDoc*>(Frame()->GetActiveDocument()) : nullptr; }

    // A message box that the run did not ask for fails it.
    int AnswerUnexpectedMessage(const CMessageBoxRequest& request)
    {
        std::fprintf(stderr, "unexpected message: %s: %s\n", request.caption.c_str(), request.text.c_str());
        m_bFailed = true;
        return IDOK;
    }

    void Fail(const char* pszWhat)
    {
        std::fprintf(stderr, "%s: %s\n", m_strProgram.c_str(), pszWhat);
        m_bFailed = true;
        Finish();
    }

    // Closes the program without a question about the changes.
    void Finish()
    {
        m_bDone = true;
        if (CCorvaneDoc* pDoc = Doc())
            pDoc->SetModifiedFlag(FALSE);
        if (m_pMainWnd)
            m_pMainWnd->PostMessage(WM_CLOSE);
    }

private:
    std::string m_strProgram;
    bool m_bDone = false;
    bool m_bFailed = false;
};
