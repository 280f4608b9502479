#include "ui/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitImages() { Q_INIT_RESOURCE(images); }

void InitUiResources() {
    static const bool done = (InitImages(), true);
    (void)done;
}
