/*
 * Gives CSaveFile its constructor and destructor, both with default behaviour.
 */
#include "platform/docview/private/SaveFile.h"

CSaveFile::CSaveFile() = default;

CSaveFile::~CSaveFile() = default;
