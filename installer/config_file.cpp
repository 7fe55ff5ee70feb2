#include "installer/config_file.h"
