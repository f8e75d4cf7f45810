/*
 * Gives the save file's constructor and destructor default bodies, out of line.
 */
#include "platform/6-docview/SaveFile.h"

CSaveFile::CSaveFile() = default;

CSaveFile::~CSaveFile() = default;
