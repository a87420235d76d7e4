/*
 * Runs real modal dialogs built from a template that SetUpTestSuite registers once. Logging
 * subclasses check the framework's dialog behaviour: data exchange binding a control before it
 * sees messages, Enter and Escape reaching OnOK and OnCancel, and the modal loop's
 * PreTranslateMessage step. Other tests cover ownership and disabling of the main window,
 * centring, routing commands to the application, string resources, start-up naming and message-box
 * ownership. Input is simulated by posting messages from OnInitDialog, to dialog items or as
 * private WM_APP messages that run once the loop starts. Several tests set theApp.m_pMainWnd
 * before DoModal and reset it after, because it is shared state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework.h"
#include "platform/user32/resources.h"
#include "platform/user32/thread_call.h"
#include "tests/support/dialog_templates.h"

using namespace win;

namespace {

constexpr UINT PROBE_DIALOG = 200;
constexpr int STATUS_ID = 1001;
constexpr UINT MENU_TEXT = 101;

// Counts ID_HELP commands that reach the application. The test that reads it resets it first.
int g_helpCommands = 0;

class CProbeApp : public CWinApp {
public:
    void OnProbeHelp() { ++g_helpCommands; }
    // Returning FALSE makes AfxWinMain end after one start, with 0 as the test expects. The
    // counter shows the call ran.
    BOOL InitInstance() override
    {
        ++m_instancesStarted;
        return FALSE;
    }
    int m_instancesStarted = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

// Only the application maps ID_HELP, so a dialog that doesn't take the command has to pass it on
// for the count to rise.
BEGIN_MESSAGE_MAP(CProbeApp, CWinApp)
    ON_COMMAND(ID_HELP, &CProbeApp::OnProbeHelp)
END_MESSAGE_MAP()

CProbeApp theApp;

void RegisterProbeResources()
{
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // OK is the default button, Cancel sits beside it, and the static STATUS_ID starts with the
    // text "Static". Registering under AfxGetResourceHandle is what lets CDialog(PROBE_DIALOG) and
    // LoadString(MENU_TEXT) find them.
    DialogTemplate dialog = CaptionedDialog("Probe", 200, 80,
                                            {
                                                PushButton(IDOK, "&OK", 140, 7, true),
                                                PushButton(IDCANCEL, "Cancel", 140, 24),
                                                {"Static", STATUS_ID, "Static", 0, 7, 7, 120, 8, child | SS_LEFT, 0},
                                            });
    ResourceSet resources;
    resources.dialogs[PROBE_DIALOG] = dialog;
    resources.strings[MENU_TEXT] = "&About Probe...";
    RegisterModuleResources(AfxGetResourceHandle(), resources);
}

// Logs what happens to it, in order, to the log it is given.
class CLoggingStatic : public CStatic {
public:
    // The log is held by reference and owned by the dialog.
    explicit CLoggingStatic(std::vector<std::string>& log) : m_log(log) {}

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_MOUSEMOVE)
            m_log.push_back("pretranslate move");
        return CStatic::PreTranslateMessage(pMsg);
    }

protected:
    void PreSubclassWindow() override
    {
        // Runs when DDX_Control binds the control, while it still shows the template's text. That
        // is why the log's first line is "presubclass Static".
        CString text;
        GetWindowText(text);
        m_log.push_back("presubclass " + std::string(text));
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // For WM_SETTEXT, lParam is the new text. Logging it shows when DDX_Text writes the member
        // into the control.
        if (message == WM_SETTEXT)
            m_log.push_back("settext " + std::string(reinterpret_cast<LPCSTR>(lParam)));
        if (message == WM_MOUSEMOVE)
            m_log.push_back("dispatch move");
        return CStatic::WindowProc(message, wParam, lParam);
    }

private:
    std::vector<std::string>& m_log;
};

class CProbeDlg : public CDialog {
public:
    // m_log is declared before m_ctlStatus, so it already exists when the static is given a
    // reference to it.
    CProbeDlg() : CDialog(PROBE_DIALOG), m_ctlStatus(m_log) {}

    std::vector<std::string> m_log;
    CLoggingStatic m_ctlStatus;
    CString m_strStatus = "from member";
    struct Input {
        int itemId;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Messages to post to dialog items once the dialog is open, as a person's input would arrive.
    std::vector<Input> m_input;
    std::string m_textAfterInit;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Read just after the base OnInitDialog. The tests expect the member's text to be in the
        // control by then.
        m_textAfterInit = Text();
        // The messages are posted, not sent. They wait in the queue until DoModal's loop runs, and
        // so pass through PreTranslateMessage as real input would.
        for (const Input& in : m_input)
            PostMessageA(GetDlgItem(in.itemId)->m_hWnd, in.message, in.wParam, in.lParam);
        return TRUE;
    }
    void OnOK() override
    {
        m_log.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        m_log.push_back("OnCancel");
        CDialog::OnCancel();
    }

    std::string Text()
    {
        CString text;
        GetDlgItem(STATUS_ID)->GetWindowText(text);
        return std::string(text);
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Binding comes first, so the subclass already receives the WM_SETTEXT that DDX_Text sends
        // next.
        DDX_Control(pDX, STATUS_ID, m_ctlStatus);
        DDX_Text(pDX, STATUS_ID, m_strStatus);
    }
};

// Changes the status text as a person would before the input arrives.
class CTypingDlg : public CProbeDlg {
public:
    BOOL OnInitDialog() override
    {
        // The text changes after the data exchange into the controls. Only an exchange back, which
        // OnOK does and OnCancel doesn't, carries "typed" into m_strStatus.
        const BOOL result = CProbeDlg::OnInitDialog();
        GetDlgItem(STATUS_ID)->SetWindowText("typed");
        return result;
    }
};

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterProbeResources(); }
};

CProbeDlg::Input KeyTo(int itemId, UINT key)
{
    // lParam 1 is a key-down with a repeat count of one.
    return {itemId, WM_KEYDOWN, key, 1};
}

TEST_F(DialogTest, DataExchangeBindsTheControlBeforeItSeesAnyMessageThenSetsItsText)
{
    CProbeDlg dlg;
    // Escape is the only input, and it ends the dialog so that DoModal returns.
    dlg.m_input = {KeyTo(IDCANCEL, VK_ESCAPE)};
    dlg.DoModal();
    ASSERT_GE(dlg.m_log.size(), 2u);
    // Presubclass comes before any settext, so the control is bound before it sees a message. Once
    // DoModal returns, m_ctlStatus must have let go of its window.
    EXPECT_EQ(dlg.m_log[0], "presubclass Static");
    EXPECT_EQ(dlg.m_log[1], "settext from member");
    EXPECT_EQ(dlg.m_textAfterInit, "from member");
    EXPECT_EQ(dlg.m_ctlStatus.m_hWnd, nullptr) << "the control is unbound once the dialog is gone";
}

TEST_F(DialogTest, EnterAndEscapeEndTheDialogThroughOnOKAndOnCancel)
{
    struct Case {
        const char* name;
        UINT key;
        int focusItem;
        INT_PTR result;
        const char* handler;
        const char* memberAfter;
    };
    const Case cases[] = {
        // OnOK reads the controls back into the members; OnCancel leaves them.
        {"Enter presses the default button", VK_RETURN, IDOK, IDOK, "OnOK", "typed"},
        {"Escape cancels", VK_ESCAPE, IDCANCEL, IDCANCEL, "OnCancel", "from member"},
    };
    for (const Case& c : cases) {
        CTypingDlg typing;
        typing.m_input = {KeyTo(c.focusItem, c.key)};
        // Enter must return IDOK and end in OnOK, and Escape must return IDCANCEL and end in
        // OnCancel. m_strStatus then shows whether the controls were read back.
        EXPECT_EQ(typing.DoModal(), c.result) << c.name;
        ASSERT_FALSE(typing.m_log.empty()) << c.name;
        EXPECT_EQ(typing.m_log.back(), c.handler) << c.name;
        EXPECT_EQ(std::string(typing.m_strStatus), c.memberAfter) << c.name;
    }
}

TEST_F(DialogTest, ModalLoopOffersInputToTheControlsObjectBeforeDispatching)
{
    CProbeDlg dlg;
    // The move is posted to the static ahead of the Escape. Its log must show pretranslate before
    // dispatch, so the loop offers each message to the target window's object before dispatching
    // it.
    dlg.m_input = {{STATUS_ID, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2)}, KeyTo(IDCANCEL, VK_ESCAPE)};
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    std::vector<std::string> moves;
    for (const std::string& line : dlg.m_log) {
        if (line.find("move") != std::string::npos)
            moves.push_back(line);
    }
    EXPECT_EQ(moves, (std::vector<std::string>{"pretranslate move", "dispatch move"}));
}

TEST_F(DialogTest, DialogWithoutParentIsOwnedByTheMainWindowWhichItDisables)
{
    class CInnerDlg : public CDialog {
    public:
        CInnerDlg() : CDialog(PROBE_DIALOG) {}
        HWND m_owner = nullptr;
        BOOL m_ownerEnabled = TRUE;
        BOOL OnInitDialog() override
        {
            // The inner dialog has no parent, so its owner must be the main window, which is
            // disabled while it runs. EndDialog inside OnInitDialog ends it before its loop waits
            // for input.
            m_owner = GetWindow(m_hWnd, GW_OWNER);
            m_ownerEnabled = IsWindowEnabled(m_owner);
            EndDialog(IDOK);
            return TRUE;
        }
    };
    class COuterDlg : public CDialog {
    public:
        COuterDlg() : CDialog(PROBE_DIALOG) {}
        CInnerDlg m_inner;
        INT_PTR m_innerResult = 0;
        BOOL m_enabledAfter = FALSE;
        BOOL OnInitDialog() override
        {
            m_innerResult = m_inner.DoModal();
            // Checked after the inner DoModal returns: the main window must be enabled again.
            m_enabledAfter = IsWindowEnabled(m_hWnd);
            EndDialog(IDCANCEL);
            return TRUE;
        }
    };
    COuterDlg outer;
    // Makes the outer dialog the main window for the inner one, and clears it afterwards so later
    // tests start with none.
    theApp.m_pMainWnd = &outer;
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    theApp.m_pMainWnd = nullptr;
    EXPECT_EQ(outer.m_innerResult, IDOK);
    EXPECT_NE(outer.m_inner.m_owner, nullptr);
    EXPECT_FALSE(outer.m_inner.m_ownerEnabled);
    EXPECT_TRUE(outer.m_enabledAfter);
}

// Records where it stands once open, then opens inner (if any) and ends.
class CPlacedDlg : public CDialog {
public:
    CPlacedDlg() : CDialog(PROBE_DIALOG) {}
    CDialog* m_inner = nullptr;
    CRect m_placed;
    CRect m_moved;  // where it stood when inner opened

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Posted so that the measurement runs from the modal loop, after the dialog has been
        // placed, not during initialisation.
        PostMessage(MEASURE);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != MEASURE)
            return CDialog::WindowProc(message, wParam, lParam);
        GetWindowRect(&m_placed);
        if (m_inner != nullptr) {
            // Moves the main dialog to x 10, so that centring over it differs from centring on the
            // screen.
            MoveWindow(10, 20, m_placed.Width(), m_placed.Height());
            GetWindowRect(&m_moved);
            m_inner->DoModal();
        }
        EndDialog(IDOK);
        return 0;
    }

private:
    static constexpr UINT MEASURE = WM_APP + 8;
};

TEST_F(DialogTest, DialogOpensCentredOnTheScreenOrOverItsOwner)
{
    CPlacedDlg inner;
    CPlacedDlg main;
    main.m_inner = &inner;
    theApp.m_pMainWnd = &main;
    main.DoModal();
    theApp.m_pMainWnd = nullptr;

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(main.m_placed.Width(), 0);
    // Centred on the screen: for example, a 1024-pixel screen and a 300-pixel dialog give a left
    // edge of 362. The inner dialog is centred on the main one's moved rectangle instead.
    EXPECT_EQ(main.m_placed.left, (screenWidth - main.m_placed.Width()) / 2);
    EXPECT_EQ(main.m_placed.top, (screenHeight - main.m_placed.Height()) / 2);
    ASSERT_EQ(main.m_moved.left, 10);
    EXPECT_EQ(inner.m_placed.left, (main.m_moved.left + main.m_moved.right - inner.m_placed.Width()) / 2);
    EXPECT_EQ(inner.m_placed.top, (main.m_moved.top + main.m_moved.bottom - inner.m_placed.Height()) / 2);
}

TEST_F(DialogTest, CommandsTheDialogDoesNotTakeGoToTheApplication)
{
    class CHelpDlg : public CDialog {
    public:
        CHelpDlg() : CDialog(PROBE_DIALOG) {}
        BOOL OnInitDialog() override
        {
            // The dialog has no handler for ID_HELP, so the command must reach CProbeApp and raise
            // the count to exactly 1.
            SendMessage(WM_COMMAND, ID_HELP, 0);
            EndDialog(IDOK);
            return TRUE;
        }
    } dlg;
    g_helpCommands = 0;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(g_helpCommands, 1);
}

TEST_F(DialogTest, MissingTemplateFailsWithMinusOne)
{
    // No template is registered under 999, so DoModal fails and returns -1.
    CDialog dlg(999);
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST_F(DialogTest, StringsComeFromTheProgramsStringTable)
{
    CString text;
    // A registered string loads and returns TRUE. A missing ID returns FALSE and leaves the string
    // empty.
    EXPECT_TRUE(text.LoadString(MENU_TEXT));
    EXPECT_EQ(text, "&About Probe...");
    EXPECT_FALSE(text.LoadString(4321));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(DialogTest, StartUpNamesTheApplicationAfterItsProgramFileAndEndsWhenInitInstanceRefuses)
{
    // The name is the program file's base name: the directory and the extension are dropped, so
    // this path gives Probe.
    char path[] = "/opt/probe/Probe.exe";
    char* argv[] = {path, nullptr};
    theApp.m_instancesStarted = 0;
    EXPECT_EQ(AfxWinMain(1, argv), 0);
    EXPECT_EQ(theApp.m_instancesStarted, 1);
    EXPECT_STREQ(AfxGetApp()->m_pszAppName, "Probe");
    EXPECT_STREQ(AfxGetAppName(), "Probe");
}

// Once open, shows an application message box and records who owned it and how it was captioned.
class CBoxDlg : public CDialog {
public:
    CBoxDlg() : CDialog(PROBE_DIALOG) {}
    CDialog* m_inner = nullptr;  // opened first, when set; the box is shown from there
    HWND m_opened = nullptr;
    HWND m_boxOwner = nullptr;
    std::string m_boxCaption;
    int m_answer = 0;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_opened = m_hWnd;
        // Posted so the box is shown from the running modal loop, after the dialog is open.
        PostMessage(SHOW_BOX);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != SHOW_BOX)
            return CDialog::WindowProc(message, wParam, lParam);
        if (m_inner != nullptr) {
            m_inner->DoModal();
        } else {
            // Queued before AfxMessageBox starts its own loop, and that loop then runs the posted
            // call.
            DismissBoxWhenShown();
            m_answer = AfxMessageBox("Can't open link:\n\nThe specified file was not found.", MB_ICONEXCLAMATION);
        }
        EndDialog(IDOK);
        return 0;
    }

private:
    static constexpr UINT SHOW_BOX = WM_APP + 7;

    // Runs in the box's own loop: presses OK once the box is the active window.
    void DismissBoxWhenShown()
    {
        // Posts itself again until the active window is neither null nor this dialog, which means
        // the box has come up. It then records the box's owner and caption, and presses OK by
        // sending WM_COMMAND with IDOK.
        PostCall(m_hWnd, [this] {
            HWND active = GetActiveWindow();
            if (active == nullptr || active == m_hWnd) {
                DismissBoxWhenShown();
                return;
            }
            m_boxOwner = GetWindow(active, GW_OWNER);
            CString caption;
            CWnd::FromHandle(active)->GetWindowText(caption);
            m_boxCaption = caption;
            SendMessageA(active, WM_COMMAND, IDOK, 0);
        });
    }
};

TEST_F(DialogTest, ApplicationMessageBoxIsCaptionedWithTheAppNameAndOwnedByTheWindowInFront)
{
    // The program path sets the application name, and the box must use it as its caption. The
    // upper-case extension is dropped as well.
    theApp.SetProgramPath("/opt/probe/Orvane.EXE");

    CBoxDlg main;
    theApp.m_pMainWnd = &main;
    EXPECT_EQ(main.DoModal(), IDOK);
    EXPECT_EQ(main.m_answer, IDOK);
    EXPECT_EQ(main.m_boxCaption, "Orvane");
    // Shown from the main dialog, the box must be owned by that dialog's window.
    EXPECT_EQ(main.m_boxOwner, main.m_opened);

    // A box shown from a dialog over the main window belongs to that dialog.
    CBoxDlg inner;
    CBoxDlg outer;
    outer.m_inner = &inner;
    theApp.m_pMainWnd = &outer;
    EXPECT_EQ(outer.DoModal(), IDOK);
    theApp.m_pMainWnd = nullptr;
    EXPECT_EQ(inner.m_boxCaption, "Orvane");
    EXPECT_EQ(inner.m_boxOwner, inner.m_opened);
    // Shown from a dialog opened over the main window, the box belongs to that dialog and not to
    // the main one.
    EXPECT_NE(inner.m_opened, outer.m_opened);
}

}  // namespace
