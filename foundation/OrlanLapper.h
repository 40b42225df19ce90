#pragma once
// The runtime helper module: paths and file items, binary file streams and
// big-endian words, texts, numbers and dates, log lines.
#include "foundation/OrlanLapperBinary.h"
#include "foundation/OrlanLapperLog.h"
#include "foundation/OrlanLapperPaths.h"
#include "foundation/OrlanLapperText.h"
