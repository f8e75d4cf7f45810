#include "platform/docview/SaveFile.h"

CSaveFile::CSaveFile() = default;

CSaveFile::~CSaveFile() = default;
