#pragma once
// The message box window on FLTK; window thread only.
#include "platform/MessageBox.h"

namespace pvpad::platform {

class UiThread;

// Shows the box modally and gives the answer of the button pressed (the
// close answer when the window is closed, CloseWindows ran or the thread stops).
MessageAnswer ShowFltkMessageBox(UiThread& thread, const MessageRequest& request, const MessageButtonTexts& texts);
// The toolkit's message sound.
void BeepFltk();

}  // namespace pvpad::platform
