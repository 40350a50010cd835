// The error types are header-only; this unit keeps the library non-empty.
#include "packages/tamsel/errors.h"
