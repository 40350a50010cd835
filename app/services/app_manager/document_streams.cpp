#include "app/services/app_manager/document_streams.h"
