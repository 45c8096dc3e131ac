// Control ids of the About box (template 100).
#pragma once
#define IDD_ABOUT_BOX 100
#define IDC_ABOUT_BANNER 1300
#define IDC_ABOUT_WEB 1229
#define IDC_ABOUT_SUPPORT 1003
#define IDC_ABOUT_SALES 1010
#define IDC_ABOUT_NOTICE 1026
#define IDC_ABOUT_TITLE 1027
