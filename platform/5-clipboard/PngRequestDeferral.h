#pragma once
// Qt answers a request for the clipboard's content on the interface thread
// and at once, by asking the content for its bytes. A PNG that a worker is
// still making would hold that thread until it is done. On X11 a request for
// it is therefore taken aside before Qt sees it, and sent to the program
// again once the PNG is done: the requesting program waits for its answer,
// as X11 allows, while this program goes on answering its user and every
// other request. Elsewhere these calls do nothing and Qt waits for the PNG.

#include <cstddef>

// Requests beyond this many are refused at once rather than kept: no honest
// program asks for the same picture this often while it is made.
constexpr std::size_t kMostWaitingPngRequests = 64;

// Requests for the clipboard's PNG wait from now on; pHolder names the
// content whose PNG is being made.
void HoldPngRequests(const void* pHolder);

// The PNG of pHolder is done, or the content is gone: the waiting requests
// go to Qt again. Releasing a holder that was since replaced only resends
// them, to be taken aside again for the new content's PNG.
void ReleasePngRequests(const void* pHolder);
