/*
 * Replaces the program's sinks for message boxes and file dialogs with lambdas that record each
 * request and then answer it from the front of a queue. The destructor puts the former sinks back,
 * so nested objects must end in reverse order.
 */
#include "AnsweredDialogs.h"

CAnsweredDialogs::CAnsweredDialogs(CBoxAnswering answering)
{
    // The lambda keeps this, so the object must stay at its address while the sink is set.
    m_oldBoxSink = SetMessageBoxSink([this, answering](const CMessageBoxRequest& request) {
        m_boxes.push_back(request);
        m_events.push_back("box: " + request.text);
        // The mask strips icon and other flags, leaving the button set to compare.
        if (!answering.bEveryBoxTakesAnAnswer && (request.type & MB_TYPEMASK) == MB_OK)
            return IDOK;
        if (m_boxAnswers.empty())
            return answering.nAnswerWhenEmpty;
        const int nAnswer = m_boxAnswers.front();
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

CAnsweredDialogs::~CAnsweredDialogs()
{
    SetMessageBoxSink(m_oldBoxSink);
    SetFileDialogSink(m_oldFileSink);
}

int CAnsweredDialogs::CountBoxes(const char* pszText) const
{
    int nCount = 0;
    for (const CMessageBoxRequest& box : m_boxes)
        nCount += box.text == pszText ? 1 : 0;
    return nCount;
}
