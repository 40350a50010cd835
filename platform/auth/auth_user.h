#pragma once

// Kept where the app includes it from; the type is shared with the cloud server.
#include "platform/cloud_rules/auth_user.h"
