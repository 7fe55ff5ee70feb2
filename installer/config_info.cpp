#include "installer/config_info.h"
