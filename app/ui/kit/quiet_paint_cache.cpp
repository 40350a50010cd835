#include "app/ui/kit/quiet_paint_cache.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace meridale {

void returnFreedPictures() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace meridale
