#pragma once
// The file that the framework's save and the document's own saves write.
// It is a temporary file beside the target, put in the target's place by
// Commit only when every write succeeded, so that a failed save leaves the
// old file as it was. Links, FIFOs and devices are treated as CAtomicFile
// describes.
//
//   Open    prepares the temporary file (modeCreate | modeWrite implied);
//           FALSE with pError filled when it cannot
//   Write   throws CFileException like CFile::Write; a failure is
//           remembered even when the caller catches it, so Commit refuses
//   Flush   nothing is buffered
//   Close   without Commit, throws the temporary file away
//   Commit  puts the file in place; FALSE with the target untouched, the
//           temporary file removed and pError filled when any write failed
//           or the flush or the rename fails

#include "platform/1-core/AtomicFile.h"

using CSaveFile = CAtomicFile;
