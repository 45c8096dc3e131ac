#pragma once

// Templates of the class-library tests; far from the program's own ids.
#define IDD_LAYER_PAGE 900
#define IDD_LAYER_SECOND 901
#define IDD_LAYER_MISSING 902

#define IDC_LAYER_EDIT1 1001
#define IDC_LAYER_EDIT2 1002
#define IDC_LAYER_LINK 1003
#define IDC_LAYER_IMAGEBUTTON 1010
#define IDC_LAYER_TREE 1042
#define IDC_LAYER_PROGRESS 1050
#define IDC_LAYER_STATUS 1051
#define IDC_LAYER_LIST 1268
#define IDC_LAYER_HELP 1326
