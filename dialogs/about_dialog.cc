/*
 * Fills the About box's model from fixed texts, in member order.
 */
#include "dialogs/about_dialog.h"

#include "dialogs/dialog_texts.h"

namespace mivo {

AboutDialogModel OpenAboutDialog() {
  return {texts::kAboutCaption, texts::kAboutVersion, texts::kAboutWarning, texts::kAboutBeta};
}

}  // namespace mivo
