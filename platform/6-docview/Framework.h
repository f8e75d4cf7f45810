#pragma once
// Everything the program's classes derive from or call in the windowed
// framework, in one include.

#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/MessageBox.h"
#include "platform/window/AfxRes.h"
#include "platform/window/CmdTarget.h"
#include "platform/docview/ControlBar.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/FrameWnd.h"
#include "platform/window/Resource.h"
#include "platform/docview/View.h"
#include "platform/docview/WinApp.h"
#include "platform/window/Wnd.h"
