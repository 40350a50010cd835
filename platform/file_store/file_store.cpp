#include "platform/file_store/file_store.h"
