#pragma once
// Message boxes and file dialogs answered by the test: while an object of
// CAnsweredDialogs lives, every box and dialog the program shows is recorded
// and answered at once from queues that the test fills beforehand.

#include "platform/1-core/MessageBox.h"
#include "platform/4-dialogs/FileDialog.h"

#include <deque>
#include <optional>
#include <vector>

// Which boxes take their answer from the queue, and what a box gets when
// the queue has run dry.
struct CBoxAnswering {
    // FALSE: plain MB_OK boxes are answered IDOK and leave the queue alone,
    // so that the queue holds only the answers to questions.
    bool bEveryBoxTakesAnAnswer = true;
    int nAnswerWhenEmpty = IDOK;
};

class CAnsweredDialogs {
public:
    explicit CAnsweredDialogs(CBoxAnswering answering = {});
    ~CAnsweredDialogs();
    CAnsweredDialogs(const CAnsweredDialogs&) = delete;
    CAnsweredDialogs& operator=(const CAnsweredDialogs&) = delete;

    // How many boxes said exactly this.
    int CountBoxes(const char* pszText) const;

    std::vector<CMessageBoxRequest> m_boxes;
    std::deque<int> m_boxAnswers;
    // A dialog answered with no path was cancelled; an empty queue cancels.
    std::vector<CFileDialogRequest> m_fileDialogs;
    std::deque<std::optional<CString>> m_fileAnswers;
    // Boxes ("box: " and their text) and dialogs ("open dialog", "save
    // dialog") in the order they came.
    std::vector<CString> m_events;

private:
    MessageBoxSink m_oldBoxSink;
    FileDialogSink m_oldFileSink;
};
