#pragma once
// The program's resource ids: the frame's shared resources, the two dialogs
// and their controls, the About box's icon and the Controls command.

#include "platform/3-window/AfxRes.h"

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDI_ABOUTBOX = 129;
constexpr UINT IDD_CONTROLS = 130;

constexpr UINT ID_EDIT_CONTROLS = 32774;

// Controls of the Controls dialog.
constexpr int IDC_DETAIL_GROUP = 1002;
constexpr int IDC_SMOOTHNESS_GROUP = 1005;
constexpr int IDC_CENTER_WEIGHT = 1008;
constexpr int IDC_DETAIL_SPIN = 1010;
constexpr int IDC_DETAIL_VARIATION = 1011;
constexpr int IDC_SMOOTHNESS = 1012;
constexpr int IDC_SMOOTHNESS_SPIN = 1013;
