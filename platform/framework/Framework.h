#pragma once
// Everything the program's classes derive from or call in the windowed
// framework, in one include.

#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/MessageBox.h"
#include "platform/framework/AfxRes.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/ControlBar.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/Resource.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
