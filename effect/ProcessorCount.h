#pragma once
// FIXME: the processor count lives in the core layer now; this forward goes
// once corvane-apply's file treatment includes it from there.
#include "platform/1-core/ProcessorCount.h"
