/*
 * Defines the default constructor and destructor of CSaveFile out of line.
 */
#include "platform/framework/SaveFile.h"

CSaveFile::CSaveFile() = default;

CSaveFile::~CSaveFile() = default;
