#include "ui/scanner_dlg.h"

#include "ui/about_dlg.h"
#include "ui/resource.h"

using namespace win;

BEGIN_MESSAGE_MAP(CScannerDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CScannerDlg::CScannerDlg(CWnd* pParent) : CDialog(IDD_SCANNER_DIALOG, pParent), m_scan(*this)
{
    m_strCurrentFile = "";
    m_hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    m_nRow = 0;
}

// The worker is waited for first: it may still be finishing the file in
// hand after the user chose to exit, and it uses the dialog and the engine.
CScannerDlg::~CScannerDlg()
{
    WaitForScanToEnd();
    ReleaseSignatureEngine();
    if (m_hIcon != nullptr)
        DestroyIcon(m_hIcon);
}

void CScannerDlg::WaitForScanToEnd()
{
    if (m_pScanThread != nullptr)
        m_pScanThread->WaitForExit();
}

void CScannerDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_LINK, m_wndLink);
    DDX_Control(pDX, IDC_STATUS, m_ctlStatus);
    DDX_Control(pDX, IDCANCEL, m_btnExit);
    DDX_Control(pDX, IDOK, m_btnScan);
    DDX_Control(pDX, IDC_RESULTS, m_lstResults);
    DDX_Text(pDX, IDC_STATUS, m_strCurrentFile);
}

BOOL CScannerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != nullptr) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, FALSE);
    SetIcon(m_hIcon, TRUE);

    m_lstResults.InsertColumn(0, "Files", LVCFMT_LEFT, 300);
    m_lstResults.InsertColumn(1, "Status", LVCFMT_LEFT, 140);
    // Screen readers name the list, which shows no title, and find the status line as the status bar.
    SetAccessibleName(m_lstResults.m_hWnd, "Results");
    SetAccessibleRole(m_ctlStatus.m_hWnd, ROLE_SYSTEM_STATUSBAR);

    m_scan.m_nPlatform = CScan::PlatformKind();

    // The status line shows paths as they are: an "&" in one is no mnemonic.
    m_ctlStatus.ModifyStyle(0, SS_NOPREFIX);
    m_ctlStatus.SetWindowText("Press Scan button to start scan");

    return CreateSignatureEngine() == 0;
}

// Opens the About box for its system-menu entry; everything else is the
// system menu's own.
void CScannerDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

// Asks before closing; a confirmed exit stops a running sweep.
void CScannerDlg::OnCancel()
{
    if (MessageBox("Are you sure you want to exit ?", "Information", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        m_scan.m_bCancel = 1;
        CDialog::OnCancel();
    }
}

// Paints the icon centred in the client area while the dialog is minimised.
void CScannerDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

// The icon shown while the minimised dialog is dragged.
HCURSOR CScannerDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CScannerDlg::SetStatusText(LPCSTR lpszText)
{
    m_ctlStatus.SetWindowText(lpszText);
}

void CScannerDlg::EnableScanButton(BOOL bEnable)
{
    m_btnScan.EnableWindow(bEnable);
}

void CScannerDlg::InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus)
{
    m_lstResults.InsertItem(LVIF_TEXT, nRow, lpszFile, 0, 0, 0, 0);
    m_lstResults.SetItemText(nRow, 1, lpszStatus);
}

int CScannerDlg::ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    return MessageBox(lpszText, lpszCaption, nType);
}
