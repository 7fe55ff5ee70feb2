#pragma once

// The wizard's designer form: Ui::InstallBaseClass, generated from
// InstallBase.ui. Apply it with setupUi on the wizard window.
#include "ui_InstallBase.h"
