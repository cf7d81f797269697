// The commands that open a dialog.
#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
#include "dialogs/about_dialog.h"
#include "dialogs/align_dialog.h"
#include "dialogs/free_test_dialog.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/serial_port_dialog.h"
#include "shell/commands.h"
#include "shell/menu.h"

namespace mivo {

void RunDialogCommand(CommandContext& c, int identifier) {
  switch (identifier) {
    case kCommandAbout: {
      const AboutDialogModel model = OpenAboutDialog();
      c.ui.RunAboutDialog(model);
      break;
    }
    case kCommandProperties: {
      // No probe first: the dialog says that OK asks the Amiga, and the
      // negotiation's rows tell how that went.
      PropertiesDialogModel model = OpenPropertiesDialog(c.state, c.ui);
      c.ui.RunPropertiesDialog(model);
      break;
    }
    case kCommandSerial: {
      SerialPortDialogModel model = OpenSerialPortDialog(c.state, c.ui);
      c.ui.RunSerialPortDialog(model);
      break;
    }
    case kCommandAlign: {
      AlignDialogModel model = OpenAlignDialog();
      c.ui.RunAlignDialog(model);
      break;
    }
    case kCommandFreeTest: {
      FreeTestDialogModel model = OpenFreeTestDialog(c.state);
      c.ui.RunFreeTestDialog(model);
      CloseFreeTestDialog(model);
      break;
    }
    default:
      break;
  }
}

}  // namespace mivo
