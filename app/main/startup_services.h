#pragma once

// The service types start-up creates and registers.

#include "app/main/reminders_setup.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/notifications/notifications_service.h"
#include "app/services/notifications/push_registry_setup.h"
#include "app/services/onboarding/onboarding_manager.h"
#include "app/services/place_search/location_manager.h"
#include "app/services/update/update_service.h"
#include "app/tray/system_manager.h"
