#pragma once
// Objects that receive commands. Each class lists the commands and window
// messages it answers in a static message map, chained to its base class's
// map; a command is offered to a chain of such objects (view, document,
// frame, application) and the first map that lists its id runs it.
//
// A map is written in the class's .cpp file:
//
//   BEGIN_MESSAGE_MAP(CMyView, CView)
//       ON_COMMAND(ID_EDIT_CONTROLS, OnEditControls)
//       ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
//       ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
//   END_MESSAGE_MAP()
//
// Handlers are named without '&'; a qualified name calls that class's
// version. Each entry becomes a small function that calls the handler with
// its own signature, so a handler of the wrong type does not compile.

#include "platform/1-core/Object.h"
#include "platform/3-window/AfxRes.h"

class CCmdTarget;
class CCmdUI;

// Notification codes of WM_COMMAND that the framework itself sends. Control
// notifications (BN_CLICKED, EN_CHANGE, ...) use the codes of AfxRes.h;
// BN_CLICKED equals CN_COMMAND, so a button click is an ordinary command.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// Calls one handler. nID is the command or control id the entry matched;
// wParam and lParam are those of the message, or for an update handler the
// CCmdUI in lParam.
using AFX_PMSGTHUNK = LRESULT (*)(CCmdTarget* pTarget, UINT nID, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;      // WM_COMMAND for commands, update handlers and control notifications
    UINT nCode;         // notification code; (UINT)CN_UPDATE_COMMAND_UI for update handlers
    UINT nID;           // first id the entry answers (0 for window messages)
    UINT nLastID;       // last id of a range; equal to nID for one id
    AFX_PMSGTHUNK pfn;  // null marks the end of the map
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled by OnCmdMsg when it is asked only whether some map has a handler.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

// The map macros open and close braces across one another, which the
// formatter cannot follow.
// clang-format off
// Leaves the class in its protected section, as the map's accessors are.
#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass [[maybe_unused]] = baseClass;                              \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                         \
        {0, 0, 0, 0, nullptr}};                                                                   \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
        return &messageMap;                                                                       \
    }

#define ON_COMMAND(id, memberFxn)                                                         \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* pTarget, UINT, WPARAM, LPARAM) -> LRESULT {                           \
         static_cast<ThisClass*>(pTarget)->memberFxn();                                   \
         return 0;                                                                        \
     }},

// The handler receives the id: void OnFileMru(UINT nID).
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                             \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(idLast), \
     [](CCmdTarget* pTarget, UINT nID, WPARAM, LPARAM) -> LRESULT {                         \
         static_cast<ThisClass*>(pTarget)->memberFxn(nID);                                  \
         return 0;                                                                          \
     }},

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                         \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* pTarget, UINT, WPARAM, LPARAM lParam) -> LRESULT {                              \
         static_cast<ThisClass*>(pTarget)->memberFxn(reinterpret_cast<CCmdUI*>(lParam));            \
         return 0;                                                                                  \
     }},

#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                               \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(idLast), \
     [](CCmdTarget* pTarget, UINT, WPARAM, LPARAM lParam) -> LRESULT {                                  \
         static_cast<ThisClass*>(pTarget)->memberFxn(reinterpret_cast<CCmdUI*>(lParam));                \
         return 0;                                                                                      \
     }},

// A control notification: void OnSomething().
#define ON_CONTROL(code, id, memberFxn)                                                \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* pTarget, UINT, WPARAM, LPARAM) -> LRESULT {                        \
         static_cast<ThisClass*>(pTarget)->memberFxn();                                \
         return 0;                                                                     \
     }},

#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)

// int OnCreate(LPCREATESTRUCT): 0 to go on, -1 to make creation fail.
#define ON_WM_CREATE()                                                            \
    {WM_CREATE, 0, 0, 0, [](CCmdTarget* pTarget, UINT, WPARAM, LPARAM lParam) -> LRESULT { \
         return static_cast<ThisClass*>(pTarget)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); \
     }},

// void OnDestroy().
#define ON_WM_DESTROY()                                                           \
    {WM_DESTROY, 0, 0, 0, [](CCmdTarget* pTarget, UINT, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(pTarget)->OnDestroy();                           \
         return 0;                                                                \
     }},

// void OnClose().
#define ON_WM_CLOSE()                                                             \
    {WM_CLOSE, 0, 0, 0, [](CCmdTarget* pTarget, UINT, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(pTarget)->OnClose();                             \
         return 0;                                                                \
     }},

// LRESULT OnMyMessage(WPARAM, LPARAM) for any window message.
#define ON_MESSAGE(message, memberFxn)                                                  \
    {static_cast<UINT>(message), 0, 0, 0,                                               \
     [](CCmdTarget* pTarget, UINT, WPARAM wParam, LPARAM lParam) -> LRESULT {           \
         return static_cast<ThisClass*>(pTarget)->memberFxn(wParam, lParam);            \
     }},
// clang-format on

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // Offers a command (nCode CN_COMMAND or a control notification) or an
    // update request (CN_UPDATE_COMMAND_UI, pExtra the CCmdUI*) to this
    // object's map chain. With pHandlerInfo set it only says whether a
    // handler exists and fills pHandlerInfo->pTarget, running nothing.
    // Returns TRUE when an entry was found. Frames, views and documents
    // override it to pass what they do not handle along the route.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The wait cursor is counted: it shows until every Begin has its End.
    void BeginWaitCursor();
    void EndWaitCursor();

    // Finds the first entry for a window message in this object's map chain.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state of one user-interface element (a menu item, a toolbar button, a
// status-bar pane) while the command route is asked about it. The base class
// records what the handlers said; the framework's subclasses also apply it to
// the element.
class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetText(LPCTSTR lpszText);

    // Asks pTarget's route. When no update handler answers and
    // bDisableIfNoHndler is set, the element is enabled exactly when some map
    // on the route has a command handler for the id.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;

    // What the handlers said during the last DoUpdate.
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bCheckChanged = FALSE;
};

// The wait cursor for as long as the object lives: a BeginWaitCursor and
// its EndWaitCursor, the End also when an exception leaves the scope. It
// counts with them, so scopes and pairs nest in any mix.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// True while BeginWaitCursor calls or CWaitCursor scopes are unmatched.
bool AfxIsWaitCursorShown();
