#include "platform/updates/update_checker.h"
