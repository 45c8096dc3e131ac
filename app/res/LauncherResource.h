// Resource ids of the launcher, shared by VanterraLauncher.rc and the launcher's code.
#pragma once

#define IDD_LAUNCHER 102
#define IDI_LAUNCHER 128
#define IDC_RADIO_32BIT 1000
#define IDC_RADIO_64BIT 1001
