#include "installer/running_instance.h"
