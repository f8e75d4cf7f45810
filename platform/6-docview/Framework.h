#pragma once
// Everything the program's classes derive from or call in the windowed
// framework, in one include.

#include "platform/1-core/Exception.h"
#include "platform/1-core/File.h"
#include "platform/1-core/MessageBox.h"
#include "platform/3-window/AfxRes.h"
#include "platform/3-window/CmdTarget.h"
#include "platform/3-window/Resource.h"
#include "platform/3-window/Wnd.h"
#include "platform/6-docview/ControlBar.h"
#include "platform/6-docview/DocTemplate.h"
#include "platform/6-docview/Document.h"
#include "platform/6-docview/FrameWnd.h"
#include "platform/6-docview/View.h"
#include "platform/6-docview/WinApp.h"
