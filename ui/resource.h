// Resource and control ids of the program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_SCANNER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_MISSING_LOGO 129
#define IDB_TREVASCO_LOGO 130
#define IDC_RESULTS 1000
#define IDC_STATUS 1001
#define IDC_LINK 1002
#define IDM_ABOUTBOX 0x0010
