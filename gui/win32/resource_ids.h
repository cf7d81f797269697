// Identifiers of the resource script (mivo_win.rc) and of the dialogs'
// controls; included by the script and by the C++ code.
#pragma once

#define IDR_MAIN_MENU 101
#define IDD_PROGRESS 102
#define IDD_PROPERTIES 103
#define IDD_ABOUT 107
#define IDD_SERIAL_PORT 109
#define IDD_ALIGN 110
#define IDD_FREE_TEST 111
#define IDR_ACCELERATORS 120

// Enter in the main window: opens or receives the selected entry, the
// shell's Open command (no menu item has it).
#define IDA_OPEN_SELECTED 40021

// The progress dialog's bar and its two lines of figures.
#define IDC_PROGRESS_BAR 1020
#define IDC_PROGRESS_FIGURES 1021
#define IDC_PROGRESS_RATE 1022

#define IDC_BUFFER_LENGTHS 1004
#define IDC_BAUD_RATES 1005
#define IDC_WAIT_TIME 1006
#define IDC_MAX_ERRORS 1009

#define IDC_PORTS 1004

#define IDC_FREE_SENT 3
#define IDC_FREE_RECEIVE 4
#define IDC_FREE_TEXT 1007
#define IDC_FREE_REPLY 1010
#define IDC_FREE_STATUS 1011

#define IDC_ALIGN_SOURCE_CHOOSE 1008
#define IDC_ALIGN_SOURCE 1009
#define IDC_ALIGN_DEST 1010
#define IDC_ALIGN_DEST_CHOOSE 1011
#define IDC_ALIGN_ALIGNMENT 1012

#define IDC_NONE -1
