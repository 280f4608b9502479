#pragma once

#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "platform/port_list.h"

// What the windows reach outside themselves: the message boxes, the archive
// file dialog, the list of serial ports and the clock of the exchange. The
// program passes the real ones; tests pass scripted ones.
struct UiServices {
    MessageBoxes& messages;
    FileDialog& fileDialog;
    PortList& ports;
    Clock& clock;
};
