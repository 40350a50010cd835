#pragma once

// Kept where the app includes it from; the logic is shared with the cloud server.
#include "platform/cloud_rules/auth_error.h"
