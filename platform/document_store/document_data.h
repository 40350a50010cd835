#pragma once

// Kept where the app includes it from; the rules are shared with the cloud server.
#include "platform/cloud_rules/document_data.h"
