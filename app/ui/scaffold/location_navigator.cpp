#include "app/ui/scaffold/location_navigator.h"
