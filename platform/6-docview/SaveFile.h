#pragma once
// The file that the framework's save and the document's own saves write.
// It is a temporary file beside the target, put in the target's place by
// Commit only when every write succeeded, so that a failed save leaves the
// old file as it was. Links are followed as CAtomicFile describes; a FIFO, a
// socket or a device is refused (notRegularFile) before anything is opened
// for writing, so that a save can neither wait for a reader nor leave the
// document's bytes where it cannot be opened from.
//
//   Open    prepares the temporary file (modeCreate | modeWrite implied);
//           FALSE with pError filled when it cannot
//   Write   throws CFileException like CFile::Write; a failure is
//           remembered even when the caller catches it, so Commit refuses
//   Flush   nothing is buffered
//   Close   without Commit, throws the temporary file away
//   Commit  puts the file in place; false with the target untouched, the
//           temporary file removed and pError filled when any write failed
//           or the flush or the rename fails

#include "platform/1-core/AtomicFile.h"

class CSaveFile : public CAtomicFile {
public:
    CSaveFile() { SetSpecialFilesRefused(true); }
};
