#include "platform/share/share_service.h"
